#include "batch/output/OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "batch/output/OutputNames.h"
#include "batch/output/OutputPath.h"
#include "batch/platform/Platform.h"

namespace marvane {

namespace fs = std::filesystem;

namespace {

// Whether an existing file may be replaced by this process, and why not. The system answers
// for this user, on this file system (read-only mounts, immutable files, other owners); a file
// its owner has made read-only for everyone stays so even for a user whom the system would let
// write it.
bool MayReplace(const std::string& path, CreateFailure& failure) {
    using Step = CreateFailure::Step;
    struct stat status {};
    if (platform::Stat(path, &status) != 0) {
        if (errno == ENOENT) return true;
        failure = {Step::Refused, path, errno};
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        failure = {Step::FolderThere, path, 0};
    } else if (!S_ISREG(status.st_mode)) {
        failure = {Step::Refused, path, 0};
    } else if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        failure = {Step::ReadOnly, path, 0};
    } else if (platform::Access(path, W_OK) != 0) {
        failure = {Step::Refused, path, errno};
    } else {
        return true;
    }
    return false;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(platform::PathOf(a), platform::PathOf(b), error) && !error;
}

// The file an output path stands for: a symbolic link's target, so that the output is written
// to what the link points at and the link stays.
std::string WrittenPath(const std::string& outputPath) {
    std::error_code error;
    if (!fs::is_symlink(platform::PathOf(outputPath), error)) return outputPath;
    const fs::path target = fs::weakly_canonical(platform::PathOf(outputPath), error);
    return error ? outputPath : platform::NameOf(target);
}

std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The hidden file beside outputPath that its output is written to until it is complete.
std::string TemporaryPathFor(const std::string& outputPath) {
    const std::string folder = FolderOf(outputPath);
    return folder + TemporaryOutputName(outputPath.substr(folder.size()));
}

// Puts from in place as to when nothing is there. Taken: something was there, and stays.
enum class Placed { Done, Taken, Failed };

// Failed: error is the system's error number.
Placed PlaceWithoutReplacing(const std::string& from, const std::string& to, int& error) {
    const int renamed = platform::RenameWithoutReplacing(from, to);
    if (renamed == 0) return Placed::Done;
    if (renamed == EEXIST) return Placed::Taken;
    error = renamed;
    if (renamed != EINVAL && renamed != ENOSYS && renamed != EOPNOTSUPP) return Placed::Failed;
    // A file system without the no-replace rename: a hard link cannot replace either.
    const int linked = platform::HardLink(from, to);
    if (linked == 0) {
        platform::RemoveFile(from);
        return Placed::Done;
    }
    error = linked;
    return linked == EEXIST ? Placed::Taken : Placed::Failed;
}

void RemoveFile(const std::string& path) {
    std::error_code ignored;
    fs::remove(platform::PathOf(path), ignored);
}

}  // namespace

// libtiff names the file it is writing; the user knows it by the output's name.
class OutputFile::OutputNameSink : public TiffMessageSwitch {
public:
    void Rename(std::string from, std::string to) {
        from_ = std::move(from);
        to_ = std::move(to);
    }

    void Report(const TiffReport& report) override {
        TiffReport renamed = report;
        for (std::string* words : {&renamed.module, &renamed.text, &renamed.reason})
            *words = Renamed(std::move(*words));
        TiffMessageSwitch::Report(renamed);
    }

private:
    std::string Renamed(std::string text) const {
        if (from_.empty()) return text;
        for (size_t at = text.find(from_); at != std::string::npos;
             at = text.find(from_, at + to_.size())) {
            text.replace(at, from_.size(), to_);
        }
        return text;
    }

    std::string from_;
    std::string to_;
};

void RemoveEndedRunsTemporaries(const std::string& folder) {
    const TemporaryWriter self = ThisWriter();
    std::error_code error;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : platform::PathOf(folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::optional<TemporaryWriter> writer =
            TemporaryWriterOf(platform::NameOf(it->path().filename()));
        // Another host's process ids say nothing here; this process's files are its own.
        if (!writer || writer->host != self.host || writer->pid == self.pid) continue;
        // A process that exists, even one this user may not signal, may still be writing.
        if (platform::ProcessMayBeRunning(writer->pid)) continue;
        std::error_code typeError;
        if (it->symlink_status(typeError).type() == fs::file_type::regular) {
            RemoveFile(platform::NameOf(it->path()));
        }
    }
}

// Opening for reading is the existence test, so an unreadable file does not count as an
// existing output. A folder opens on some systems but is no output.
bool OutputExists(const std::string& path) {
    // Without waiting: a FIFO at the output's path would block a plain open until a writer
    // came.
    if (!platform::OpensForReading(path)) return false;
    std::error_code error;
    return !fs::is_directory(platform::PathOf(path), error);
}

OutputFile::OutputFile(TiffMessageSink* messages) : messages_(std::make_unique<OutputNameSink>()) {
    messages_->target = messages;
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Create(const std::string& outputPath, bool replace) {
    Abandon();
    failure_ = {};
    FolderFailure folderFailure;
    CreateFolderPath(outputPath, true, &folderFailure);
    outputPath_ = outputPath;
    writtenPath_ = WrittenPath(outputPath);
    replace_ = replace;
    const std::string folder = FolderOf(writtenPath_);
    if (foldersCleaned_.insert(PathKey(folder.empty() ? "." : folder)).second) {
        RemoveEndedRunsTemporaries(folder);
    }
    temporaryPath_ = TemporaryPathFor(writtenPath_);
    messages_->Rename(temporaryPath_, outputPath_);
    if (MayReplace(writtenPath_, failure_)) {
        errno = 0;
        if (pages_.Create(temporaryPath_, messages_.get())) return true;
        failure_ = {CreateFailure::Step::Begin, temporaryPath_, errno};
    }
    // A folder that could not be made says more than the file that then could not be.
    if (folderFailure.error != 0)
        failure_ = {CreateFailure::Step::Folder, folderFailure.folder, folderFailure.error};
    pages_.Close();
    RemoveFile(temporaryPath_);
    temporaryPath_.clear();
    return false;
}

bool OutputFile::Append(const PreparedPage& page) { return pages_.Append(page); }

FileOutcome OutputFile::Finish(const std::string& inputPath, bool complete) {
    using Step = CreateFailure::Step;
    failure_ = {};
    errno = 0;
    const bool written = pages_.Finish();
    const int writeError = errno;
    pages_.Close();
    FileOutcome outcome = FileOutcome::Processed;
    if (!written) {
        outcome = FileOutcome::CreateFailed;
        failure_ = {Step::Write, outputPath_, writeError};
    } else if (!complete && IsSameFile(inputPath, writtenPath_)) {
        outcome = FileOutcome::InputKept;
    } else {
        // The output that is replaced keeps its permissions.
        struct stat old {};
        if (platform::Stat(writtenPath_, &old) == 0) {
            platform::Chmod(temporaryPath_, old.st_mode & 07777);
        }
        if (replace_) {
            std::error_code renameError;
            fs::rename(platform::PathOf(temporaryPath_), platform::PathOf(writtenPath_),
                       renameError);
            if (renameError) {
                outcome = FileOutcome::CreateFailed;
                failure_ = {Step::Place, outputPath_,
                            renameError.default_error_condition().value()};
            }
        } else {
            // A file that appeared at the output's place during the run is kept, as it would
            // have been skipped had it been there before.
            int placeError = 0;
            switch (PlaceWithoutReplacing(temporaryPath_, writtenPath_, placeError)) {
                case Placed::Done:
                    break;
                case Placed::Taken:
                    outcome = FileOutcome::Skipped;
                    break;
                case Placed::Failed:
                    outcome = FileOutcome::CreateFailed;
                    failure_ = {Step::Place, outputPath_, placeError};
                    break;
            }
        }
    }
    if (outcome != FileOutcome::Processed) RemoveFile(temporaryPath_);
    temporaryPath_.clear();
    return outcome;
}

void OutputFile::Abandon() {
    pages_.Close();
    if (!temporaryPath_.empty()) RemoveFile(temporaryPath_);
    temporaryPath_.clear();
}

}  // namespace marvane
