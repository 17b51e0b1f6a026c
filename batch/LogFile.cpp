// The log file and the folders of output and log paths.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "batch/Batch.h"
#include "batch/RunSummary.h"
#include "tiffio/TextFormat.h"

namespace marvane {

namespace fs = std::filesystem;

namespace {

// Log formats are cut to this many characters before use, as the log always has been.
constexpr size_t kMaxLogFormat = 980;

std::string FormatLine(const char* format, va_list args) {
    // The line itself is sized to its text, so that long paths reach the log whole.
    return FormatV(std::string(format).substr(0, kMaxLogFormat).c_str(), args);
}

}  // namespace

void LogMessageV(const std::string& logFilePath, const char* format, va_list args) {
    if (logFilePath.empty()) return;
    // Opened and closed for every line, so that a log survives a run that is killed.
    std::FILE* file = std::fopen(logFilePath.c_str(), "a");
    if (!file) return;
    const std::string line = FormatLine(format, args);
    std::fputs(line.c_str(), file);
    std::fclose(file);
}

void LogMessage(const std::string& logFilePath, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogMessageV(logFilePath, format, args);
    va_end(args);
}

void CreateFolderPath(const std::string& path, bool endsWithFileName) {
    std::string folder = path;
    if (endsWithFileName) {
        const size_t cut = folder.find_last_of('/');
        folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
    } else if (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder.empty()) return;

    // Relative paths stay relative to the current folder, the folder their files open in.
    fs::path built;
    for (const fs::path& part : fs::path(folder)) {
        if (part.empty()) continue;
        built /= part;
        if (built == built.root_path()) continue;
        std::error_code ignored;
        fs::create_directory(built, ignored);
    }
}

bool PrepareLogFile(const std::string& path, std::string* reason) {
    if (path.empty()) return true;
    CreateFolderPath(path, true);
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        if (reason) *reason = SystemReason(errno);
        return false;
    }
    std::fclose(file);
    std::remove(path.c_str());
    return true;
}

}  // namespace marvane
