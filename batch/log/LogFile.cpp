#include "batch/log/LogFile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "batch/log/ShownText.h"
#include "batch/output/OutputNames.h"
#include "batch/output/OutputPath.h"
#include "batch/platform/Platform.h"
#include "batch/platform/SystemReason.h"
#include "tiffio/TextFormat.h"

namespace marvane {

namespace fs = std::filesystem;

namespace {

// Log formats are cut to this many characters before use, as the log always has been.
constexpr size_t kMaxLogFormat = 980;

std::string FormatLine(const char* format, va_list args) {
    // The line itself is sized to its text, so that long paths reach the log whole. A name
    // that holds a line break or another control character is written escaped, so that every
    // line of the log is one event of the run.
    return ShownLine(FormatV(std::string(format).substr(0, kMaxLogFormat).c_str(), args));
}

// Opens path for writing, creating it when it is not there, without following, waiting for or
// emptying anything; false, with the reason, when that fails or what opened is no regular file.
bool OpensAsRegularFile(const std::string& path, std::string* reason) {
    bool regular = false;
    if (const int error = platform::CreateForWriting(path, &regular); error != 0) {
        if (reason) *reason = SystemReason(error);
        return false;
    }
    if (!regular) {
        if (reason) *reason = "it is not a regular file";
        return false;
    }
    return true;
}

}  // namespace

std::string NotARegularFile(const std::string& path) {
    switch (platform::KindAt(path)) {
        case platform::FileKind::Missing:
        case platform::FileKind::Regular:
            return {};
        case platform::FileKind::Folder:
            return "it is a folder";
        case platform::FileKind::Link:
            return "it is a symbolic link";
        case platform::FileKind::Other:
            break;
    }
    return "it is not a regular file (a device, pipe or socket)";
}

std::string ExistingLogKind(const std::string& path) {
    if (path.back() == '/') return "it names a folder";
    std::string kind = NotARegularFile(path);
    if (platform::KindAt(path) == platform::FileKind::Link) kind += "; name the file itself";
    return kind;
}

bool LogMessageV(const std::string& logFilePath, const char* format, va_list args) {
    if (logFilePath.empty()) return true;
    // Opened and closed for every line, so that a log survives a run that is killed.
    std::FILE* file = platform::OpenFile(logFilePath, "ab");
    if (!file) return false;
    const std::string line = FormatLine(format, args);
    // A full disk may show only when the buffered line is flushed on closing.
    const bool written = std::fputs(line.c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
}

bool LogMessage(const std::string& logFilePath, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool written = LogMessageV(logFilePath, format, args);
    va_end(args);
    return written;
}

bool PrepareLogFile(const std::string& path, std::string* reason) {
    if (path.empty()) return true;
    const std::string kind = ExistingLogKind(path);
    if (!kind.empty()) {
        if (reason) *reason = kind;
        return false;
    }
    CreateFolderPath(path, true);
    // Nothing is followed, waited for or emptied: what opens must be a regular file, which is
    // then removed.
    if (!OpensAsRegularFile(path, reason)) return false;
    if (const int error = platform::RemoveFile(path); error != 0) {
        if (reason) *reason = SystemReason(error);
        return false;
    }
    return true;
}

bool CheckLogFile(const std::string& path, std::string* reason) {
    if (path.empty()) return true;
    if (platform::KindAt(path) == platform::FileKind::Missing) {
        return PrepareLogFile(path, reason);
    }
    const std::string kind = ExistingLogKind(path);
    if (!kind.empty()) {
        if (reason) *reason = kind;
        return false;
    }
    if (!OpensAsRegularFile(path, reason)) return false;
    return true;
}

}  // namespace marvane
