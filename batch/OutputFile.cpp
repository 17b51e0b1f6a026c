#include "batch/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "batch/FileList.h"

namespace marvane {

namespace fs = std::filesystem;

namespace {

bool IsReadOnlyFile(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::is_regular_file(status)) return false;
    constexpr fs::perms kWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (status.permissions() & kWrite) == fs::perms::none;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

// The hidden file beside outputPath that its output is written to until it is complete.
std::string TemporaryPathFor(const std::string& outputPath) {
    const size_t cut = outputPath.find_last_of('/');
    const size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
    return outputPath.substr(0, nameStart) + TemporaryOutputName(outputPath.substr(nameStart));
}

void RemoveFile(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

// libtiff names the file it is writing; the user knows it by the output's name.
class OutputFile::OutputNameSink : public TiffMessageSwitch {
public:
    void Rename(std::string from, std::string to) {
        from_ = std::move(from);
        to_ = std::move(to);
    }

    void TiffError(const std::string& module, const std::string& text) override {
        TiffMessageSwitch::TiffError(Renamed(module), Renamed(text));
    }
    void TiffWarning(const std::string& module, const std::string& text) override {
        TiffMessageSwitch::TiffWarning(Renamed(module), Renamed(text));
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

// Opening for reading is the existence test, so an unreadable file does not count as an
// existing output. A folder opens on some systems but is no output.
bool OutputExists(const std::string& path) {
    // Without waiting: a FIFO at the output's path would block a plain open until a writer
    // came.
    const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) return false;
    close(file);
    std::error_code error;
    return !fs::is_directory(path, error);
}

OutputFile::OutputFile(TiffMessageSink* messages) : messages_(std::make_unique<OutputNameSink>()) {
    messages_->target = messages;
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Create(const std::string& outputPath) {
    Abandon();
    CreateFolderPath(outputPath, true);
    outputPath_ = outputPath;
    temporaryPath_ = TemporaryPathFor(outputPath);
    messages_->Rename(temporaryPath_, outputPath_);
    if (!IsReadOnlyFile(outputPath_) && pages_.Create(temporaryPath_, messages_.get())) return true;
    pages_.Close();
    RemoveFile(temporaryPath_);
    temporaryPath_.clear();
    return false;
}

bool OutputFile::Append(const PreparedPage& page) { return pages_.Append(page); }

FileOutcome OutputFile::Finish(const std::string& inputPath, bool complete) {
    const bool written = pages_.Finish();
    pages_.Close();
    FileOutcome outcome = FileOutcome::Processed;
    if (!written) {
        outcome = FileOutcome::CreateFailed;
    } else if (!complete && IsSameFile(inputPath, outputPath_)) {
        outcome = FileOutcome::InputKept;
    } else {
        std::error_code renameError;
        fs::rename(temporaryPath_, outputPath_, renameError);
        if (renameError) outcome = FileOutcome::CreateFailed;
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
