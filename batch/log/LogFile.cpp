#include "batch/log/LogFile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "batch/output/OutputPath.h"
#include "batch/plan/FileList.h"
#include "batch/platform/Platform.h"
#include "batch/platform/SystemReason.h"
#include "batch/text/ShownText.h"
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

// What stands at a log path that no log may replace, in words; empty when nothing or a
// regular file is there. The path itself is looked at, not what a link there points to.
std::string ExistingLogKind(const std::string& path) {
    if (path.back() == '/') return "it names a folder";
    switch (platform::KindAt(path)) {
        case platform::FileKind::Missing:
        case platform::FileKind::Regular:
            return {};
        case platform::FileKind::Folder:
            return "it is a folder";
        case platform::FileKind::Link:
            return "it is a symbolic link; name the file itself";
        case platform::FileKind::Other:
            break;
    }
    return "it is not a regular file (a device, pipe or socket)";
}

// Whether path lies inside folder (both as PathKey spells them).
bool IsBelow(const std::string& path, const std::string& folder) {
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string LogFileProblem(const RunOptions& options, const std::vector<FileJob>& files,
                           const std::string& reportFolder) {
    const std::string& log = options.logFilePath;
    if (log.empty()) return {};
    const std::string key = PathKey(log);
    if (!reportFolder.empty()) {
        std::string folder = reportFolder;
        if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        const std::string reportKey = PathKey(folder);
        if (reportKey == key) return "it is the review report's folder";
        if (IsBelow(key, reportKey)) {
            return "it lies in the review report's folder " + reportFolder +
                   ", whose files (report.json, index.html, the pictures) the report writes";
        }
        if (IsBelow(reportKey, key)) return "it is a folder of the review report's folder";
    }
    std::string outputFolder = options.outputFolder;
    if (outputFolder.size() > 1 && outputFolder.back() == '/') outputFolder.pop_back();
    const std::string outputFolderKey = outputFolder.empty() ? PathKey(".") : PathKey(outputFolder);
    if (outputFolderKey == key) return "it is the output folder";
    if (IsBelow(outputFolderKey, key)) return "it is a folder of the output folder";
    std::string kind = ExistingLogKind(log);
    if (!kind.empty()) return kind;

    // A list may hold a million files: most are told apart from the log by a name or a file
    // identity, and only the rest have their whole path worked out.
    const fs::path name = platform::PathOf(key).filename();
    const std::optional<platform::FileId> logId = platform::IdOf(log);
    const auto isLog = [&](const std::string& path) {
        if (logId) {
            if (const std::optional<platform::FileId> id = platform::IdOf(path))
                return *id == *logId;
        }
        return platform::PathOf(path).filename() == name && PathKey(path) == key;
    };
    const bool logInOutputTree = IsBelow(key, outputFolderKey);

    for (const FileJob& file : files) {
        if (isLog(file.input)) return "it is one of the input files";
        if (isLog(file.output)) return "it is the output file of " + file.input;
        if (logInOutputTree && IsBelow(PathKey(file.output), key)) {
            return "it is a folder of the output file " + file.output;
        }
    }
    return {};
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
    bool regular = false;
    if (const int error = platform::CreateForWriting(path, &regular); error != 0) {
        if (reason) *reason = SystemReason(error);
        return false;
    }
    if (!regular) {
        if (reason) *reason = "it is not a regular file";
        return false;
    }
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

}  // namespace marvane
