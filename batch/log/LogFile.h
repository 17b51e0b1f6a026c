// The run's log file: whether a path may be the log, making it ready, and its lines.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "tiffio/TextFormat.h"

namespace marvane {

/// What stands at a log path that no log may replace, in words ("it is a folder"); empty when
/// nothing or a regular file is there. The path itself is looked at, not what a link there
/// points to.
/// What stands at path when it is not a regular file, in words; empty when it is one or nothing
/// is there. A link is not followed.
std::string NotARegularFile(const std::string& path);
std::string ExistingLogKind(const std::string& path);

/// Makes sure a run can write its log at path: creates the path's folders, creates the file
/// (emptying an old one) and deletes it again, so that the run's first line starts a fresh
/// log. False when the file cannot be created, or something other than a regular file is at
/// path (only a regular file is ever emptied or removed), with the reason in reason when given.
/// An empty path gives true.
bool PrepareLogFile(const std::string& path, std::string* reason = nullptr);

/// PrepareLogFile for a run that leaves an earlier log alone until its first line: checks that
/// the log at path can be created or written (creating the path's folders), and leaves a log
/// that is there as it is; the run's first line replaces it (RunFiles).
bool CheckLogFile(const std::string& path, std::string* reason = nullptr);

/// Appends one printf-formatted line to the log file at logFilePath, opening and closing the
/// file for the line. An empty path logs nothing and gives true; false when the line could not
/// be written whole (the log cannot be opened, the disk is full).
bool LogMessage(const std::string& logFilePath, const char* format, ...)
    MARVANE_PRINTF_FORMAT(2, 3);
bool LogMessageV(const std::string& logFilePath, const char* format, va_list args)
    MARVANE_PRINTF_FORMAT(2, 0);

}  // namespace marvane
