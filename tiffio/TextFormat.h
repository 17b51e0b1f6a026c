// printf-style formatting into a std::string, for the library's reports and for log lines, and
// the case of a reason's first letter.
#pragma once

#include <cstdarg>
#include <string>

// Lets the compiler check the arguments of a printf-style function against its format.
#ifndef MARVANE_PRINTF_FORMAT
#if defined(__GNUC__) || defined(__clang__)
#define MARVANE_PRINTF_FORMAT(formatIndex, firstValue) \
    __attribute__((format(printf, formatIndex, firstValue)))
#else
#define MARVANE_PRINTF_FORMAT(formatIndex, firstValue)
#endif
#endif

namespace marvane {

/// The text that vsnprintf makes of format and args, however long; empty for a null format
/// or one that makes nothing (or cannot be formatted). args is used up, as by vsnprintf.
std::string FormatV(const char* format, va_list args);

/// The text with its first letter small, as a reason reads after a colon ("Permission
/// denied" from the system becomes "permission denied").
std::string FirstLowered(std::string text);

}  // namespace marvane
