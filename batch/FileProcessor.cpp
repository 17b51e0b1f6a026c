/*
 * Runs a single file through RunFiles, as a list of one on one thread, and reduces what comes back
 * to one FileOutcome. Process builds the run's settings anew for each call, and SingleFileObserver
 * catches the file's outcome and passes yields on to the progress display, if there is one.
 */
#include "batch/FileProcessor.h"

#include <cstdarg>
#include <utility>

#include "batch/OrderedRun.h"

namespace marvane {

namespace {

class SingleFileObserver : public RunObserver {
public:
    explicit SingleFileObserver(BatchProgress* progress) : progress_(progress) {}
    bool BeginFile(size_t) override { return true; }
    void FileDone(size_t, FileOutcome done) override { outcome = done; }
    void Yield() override {
        if (progress_) progress_->Yield();
    }
    FileOutcome outcome = FileOutcome::Processed;

private:
    BatchProgress* progress_;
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
    // The file goes the way every file of a run goes, on one thread.
    RunSettings run;
    run.logFilePath = logFilePath_;
    run.settings = settings_;
    run.messages = messages_;
    run.overwrite = overwrite;
    run.jobs = 1;
    SingleFileObserver observer(progress_);
    const RunOutcome outcome = RunFiles({{inputPath, outputPath}}, run, observer);
    // A run stopped by a failure tells of it in its own result; otherwise the answer is what
    // FileDone stored, such as Skipped.
    return outcome.stoppedOnFailure ? outcome.failure : observer.outcome;
}

}  // namespace marvane
