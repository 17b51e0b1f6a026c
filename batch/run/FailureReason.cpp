#include "batch/run/FailureReason.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "batch/platform/Platform.h"
#include "batch/platform/SystemReason.h"

namespace marvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotTiff = "not a TIFF file that can be read";

std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    if (cut == 0) return "/";
    return path.substr(0, cut);
}

// Why an input could not be opened: the system's reason when it cannot be read at all.
std::string OpenReason(const std::string& input) {
    struct stat info {};
    if (platform::Stat(input, &info) != 0) return SystemReason(errno);
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    std::FILE* file = platform::OpenFile(input, "rb");
    if (!file) return SystemReason(errno);
    std::fclose(file);
    return kNotTiff;
}

// Why an output could not be made: the first folder of its path that is missing or not a
// folder, a folder that cannot be written to, a read-only file, or a full disk.
std::string CreateReason(const std::string& output) {
    struct stat info {};
    if (platform::Stat(output, &info) == 0) {
        if (S_ISDIR(info.st_mode)) return "a folder of that name is there";
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "the file is read-only";
    }
    // From the output's folder up to the first part of the path that exists.
    std::string folder = FolderOf(output);
    std::string missing;
    while (platform::Stat(folder, &info) != 0) {
        if (errno != ENOENT) return folder + ": " + SystemReason(errno);
        missing = folder;
        const std::string up = FolderOf(folder);
        if (up == folder) break;
        folder = up;
    }
    if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
    if (platform::Access(folder, W_OK) != 0) {
        return (missing.empty() ? folder : "folder " + missing + " could not be made") + ": " +
               SystemReason(errno);
    }
    if (!missing.empty()) return "folder " + missing + " could not be made";
    std::error_code error;
    const fs::space_info space = fs::space(platform::PathOf(folder), error);
    if (!error && space.available == 0) return SystemReason(ENOSPC);
    return "it could not be written";
}

}  // namespace

std::string FailureReason(FileOutcome outcome, const std::string& input, const std::string& output,
                          const OpenFailure* opened) {
    switch (outcome) {
        case FileOutcome::OpenFailed:
            if (opened) {
                switch (opened->kind) {
                    case OpenFailure::Kind::System:
                        return SystemReason(opened->error);
                    case OpenFailure::Kind::Folder:
                        return "it is a folder";
                    case OpenFailure::Kind::NotRegular:
                    case OpenFailure::Kind::NotTiff:
                        return kNotTiff;
                    case OpenFailure::Kind::Unknown:
                        break;
                }
            }
            return OpenReason(input);
        case FileOutcome::CreateFailed:
            return CreateReason(output);
        case FileOutcome::NoPages:
            return "not one of its pages could be written (see the messages above)";
        case FileOutcome::InputKept:
            return "some of its pages could not be read or cropped, so it was kept as it was "
                   "rather than replaced by its own output";
        case FileOutcome::Skipped:
        case FileOutcome::Processed:
            break;
    }
    return {};
}

}  // namespace marvane
