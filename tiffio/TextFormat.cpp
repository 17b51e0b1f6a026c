/*
 * Formats printf-style text in two passes, one to measure and one to write, and lowers first
 * letters.
 */
#include "tiffio/TextFormat.h"

#include <cctype>
#include <cstdio>

namespace marvane {

std::string FormatV(const char* format, va_list args) {
    if (!format) return {};
    va_list measure;
    // Measuring uses up a list, so it gets a copy and args stays whole for the writing pass.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return {};
    // Sized to the text, so that long paths come through whole.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    // Cuts the terminating null: "abc" is written into 4 bytes and returned as 3.
    text.resize(static_cast<size_t>(length));
    return text;
}

std::string FirstLowered(std::string text) {
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace marvane
