#include "batch/FileProcessor.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "batch/FileList.h"

namespace marvane {

namespace fs = std::filesystem;

namespace {

// Opening for reading is the existence test, so an unreadable file does not count as an
// existing output. A folder opens on some systems but is no output.
bool OutputExists(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    std::error_code error;
    return !fs::is_directory(path, error);
}

// Writing a read-only output by replacing it would go round the protection its owner gave it.
bool IsReadOnlyFile(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::is_regular_file(status)) return false;
    constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write |
                                 fs::perms::others_write;
    return (status.permissions() & kWrite) == fs::perms::none;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

std::string TemporaryPathFor(const std::string& outputPath) {
    const size_t cut = outputPath.find_last_of('/');
    const size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
    return outputPath.substr(0, nameStart) + TemporaryOutputName(outputPath.substr(nameStart));
}

void RemoveFile(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// libtiff names the file it is writing; the user knows it by the output's name.
class OutputNameSink : public TiffMessageSink {
public:
    OutputNameSink(TiffMessageSink* target, std::string temporaryPath, std::string outputPath)
        : target_(target),
          temporaryPath_(std::move(temporaryPath)),
          outputPath_(std::move(outputPath)) {}
    void TiffError(const std::string& module, const std::string& text) override {
        if (target_) target_->TiffError(Rename(module), Rename(text));
    }
    void TiffWarning(const std::string& module, const std::string& text) override {
        if (target_) target_->TiffWarning(Rename(module), Rename(text));
    }

private:
    std::string Rename(std::string text) const {
        for (size_t at = text.find(temporaryPath_); at != std::string::npos;
             at = text.find(temporaryPath_, at + outputPath_.size())) {
            text.replace(at, temporaryPath_.size(), outputPath_);
        }
        return text;
    }

    TiffMessageSink* target_;
    std::string temporaryPath_;
    std::string outputPath_;
};

}  // namespace

FileProcessor::FileProcessor(std::string logFilePath, const BorderSettings& settings,
                             TiffMessageSink* messages, BatchProgress* progress)
    : logFilePath_(std::move(logFilePath)),
      settings_(settings),
      messages_(messages),
      progress_(progress) {}

void FileProcessor::Yield() const {
    if (progress_) progress_->Yield();
}

void FileProcessor::LogMessage(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    LogMessageV(logFilePath_, format, args);
    va_end(args);
    Yield();
}

FileOutcome FileProcessor::Process(const std::string& inputPath, const std::string& outputPath,
                                   bool overwrite) {
    if (!overwrite && OutputExists(outputPath)) {
        LogMessage("Skipping file that exists: %s\n", outputPath.c_str());
        return FileOutcome::Skipped;
    }

    TiffHandle input = OpenTiff(inputPath, "r", messages_);
    if (!input) {
        LogMessage("Unable to open file: %s\n", inputPath.c_str());
        return FileOutcome::OpenFailed;
    }

    CreateFolderPath(outputPath, true);
    const std::string temporaryPath = TemporaryPathFor(outputPath);
    OutputNameSink outputMessages(messages_, temporaryPath, outputPath);
    TiffHandle output;
    if (!IsReadOnlyFile(outputPath)) {
        output = OpenTiff(temporaryPath, "w", messages_ ? &outputMessages : nullptr);
    }
    if (!output) {
        input.reset();
        RemoveFile(temporaryPath);
        LogMessage("Unable to create file: %s\n", outputPath.c_str());
        return FileOutcome::CreateFailed;
    }

    LogMessage("Starting file: %s\n", inputPath.c_str());
    const EngineYield pageYield = progress_ ? EngineYield([this] { Yield(); }) : EngineYield();
    OutputFileState state;
    int32_t pageIndex = 0;
    int32_t pagesWritten = 0;
    for (;;) {
        if (ProcessPage(input.get(), output.get(), pageIndex, settings_, state, pageYield)) {
            ++pagesWritten;
        }
        Yield();
        if (!TIFFReadDirectory(input.get())) break;
        ++pageIndex;
    }
    input.reset();
    // Closing writes the last directory; flushing first is the only way to hear that it failed.
    const bool written = TIFFFlush(output.get()) == 1;
    output.reset();

    FileOutcome outcome = FileOutcome::Processed;
    if (!written) {
        outcome = FileOutcome::CreateFailed;
    } else if (pagesWritten != pageIndex + 1 && IsSameFile(inputPath, outputPath)) {
        outcome = FileOutcome::InputKept;
    } else {
        std::error_code renameError;
        fs::rename(temporaryPath, outputPath, renameError);
        if (renameError) outcome = FileOutcome::CreateFailed;
    }
    if (outcome != FileOutcome::Processed) {
        RemoveFile(temporaryPath);
        LogMessage("Unable to create file: %s\n", outputPath.c_str());
        return outcome;
    }

    LogMessage("Processed %d images in %s\n", pageIndex + 1, inputPath.c_str());
    return FileOutcome::Processed;
}

}  // namespace marvane
