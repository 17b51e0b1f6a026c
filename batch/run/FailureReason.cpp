/*
 * Picks the words for a failed file from its outcome and from what the failing step recorded. Open
 * failures are worded by their kind, and only an unknown kind has the input probed again. Create
 * failures go to CreateReason, which uses the system's words where the step left a usable error
 * number and a general phrase otherwise. Outcomes that are no failure give an empty string.
 */
#include "batch/run/FailureReason.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "batch/platform/Platform.h"
#include "batch/platform/SystemReason.h"

namespace marvane {

namespace {

constexpr const char* kNotTiff = "not a TIFF file that can be read";

// Splits at the last slash: "out/a.tif" gives "out", "a.tif" gives "." and "/a.tif" gives "/",
// where cutting at 0 would leave nothing.
std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    if (cut == 0) return "/";
    return path.substr(0, cut);
}

// Why an input could not be opened: the system's reason when it cannot be read at all.
std::string OpenReason(const std::string& input) {
    struct stat info {};
    // errno is read at once, before another call can change it.
    if (platform::Stat(input, &info) != 0) return SystemReason(errno);
    // Checked before opening, since some systems let a folder be opened for reading, and it would
    // then be called a bad TIFF.
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    std::FILE* file = platform::OpenFile(input, "rb");
    if (!file) return SystemReason(errno);
    std::fclose(file);
    // The system can open it, so what is left to blame is its content.
    return kNotTiff;
}

bool WriteError(int error) {
#ifdef EDQUOT
    // Not every platform defines EDQUOT, hence the guard around it.
    if (error == EDQUOT) return true;
#endif
    return error == ENOSPC || error == EIO || error == EFBIG;
}

// Why an output could not be created or put in place, as the step that failed found it.
std::string CreateReason(const std::string& output, const CreateFailure& created) {
    using Step = CreateFailure::Step;
    switch (created.step) {
        case Step::Folder:
            // EEXIST here means that something other than a folder holds the name, which the
            // system's own words would not make clear.
            if (created.error == EEXIST) return created.path + " is not a folder";
            return "folder " + created.path + " could not be made: " + SystemReason(created.error);
        case Step::FolderThere:
            return "a folder of that name is there";
        case Step::ReadOnly:
            return "the file is read-only";
        case Step::Refused:
            if (created.error != 0) return SystemReason(created.error);
            break;
        case Step::Begin:
            // A full disk is no fault of the folder, so it is told without the folder's name;
            // other errors name it, as "/data: " and the reason for the output "/data/a.tif".
            if (created.error == ENOSPC) return SystemReason(created.error);
            if (created.error != 0) return FolderOf(output) + ": " + SystemReason(created.error);
            break;
        case Step::Write:
            // The library writes on after some failures of its own, so the error number is
            // trusted only where it tells why writing itself failed.
            if (WriteError(created.error)) return SystemReason(created.error);
            break;
        case Step::Place:
            if (created.error != 0) return SystemReason(created.error);
            break;
        case Step::OtherInput:
            return "another of the run's inputs is there, which it would replace";
        case Step::None:
            break;
    }
    // Reached when the step left no error number, or when a failed write left one that WriteError
    // does not accept.
    return "it could not be written";
}

}  // namespace

std::string FailureReason(FileOutcome outcome, const std::string& input, const std::string& output,
                          const OpenFailure& opened, const CreateFailure& created) {
    switch (outcome) {
        case FileOutcome::OpenFailed:
            switch (opened.kind) {
                case OpenFailure::Kind::System:
                    return SystemReason(opened.error);
                case OpenFailure::Kind::Folder:
                    return "it is a folder";
                case OpenFailure::Kind::NotRegular:
                case OpenFailure::Kind::NotTiff:
                    return kNotTiff;
                case OpenFailure::Kind::Unknown:
                    break;
            }
            // Only the Unknown kind gets here; the answer describes the input as it is now, not as
            // it was when opening failed.
            return OpenReason(input);
        case FileOutcome::CreateFailed:
            return CreateReason(output, created);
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
