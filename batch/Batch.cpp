#include "batch/Batch.h"

#include <algorithm>

#include "batch/FileList.h"
#include "batch/OrderedRun.h"

namespace marvane {

std::string OutputPathFor(const std::string& outputFolder, const std::string& listedPath,
                          size_t baseLength, bool createSubFolders) {
    std::string path = outputFolder;
    if (!path.empty() && path.back() != '/') path += '/';
    if (createSubFolders) {
        path += listedPath.substr(std::min(baseLength, listedPath.size()));
    } else {
        const size_t cut = listedPath.find_last_of('/');
        path += cut == std::string::npos ? listedPath : listedPath.substr(cut + 1);
    }
    return path;
}

namespace {

// The progress display as the run's files begin and end.
class ProgressObserver : public RunObserver {
public:
    ProgressObserver(const std::vector<FileJob>& files, BatchProgress& progress)
        : files_(files), progress_(progress) {}

    bool BeginFile(size_t index) override {
        if (progress_.CancelRequested()) return false;
        progress_.SetCurrentFile(files_[index].input);
        progress_.Yield();
        return true;
    }
    void FileDone(size_t, FileOutcome) override {
        ++succeeded;
        progress_.SetFilesProcessed(succeeded);
        progress_.SetProgressPosition(succeeded);
    }
    void Yield() override { progress_.Yield(); }

    int succeeded = 0;

private:
    const std::vector<FileJob>& files_;
    BatchProgress& progress_;
};

}  // namespace

BatchResult RunBatch(const BatchOptions& options, BatchProgress& progress) {
    BatchResult result;
    const size_t baseLength = SplitSpec(options.inputSpec).folder.size();
    const FileList list =
        BuildFileList(options.inputSpec, options.recurse, [&progress] { progress.Yield(); });
    result.listed = static_cast<int>(list.size());

    progress.SetInputFileCount(result.listed);
    progress.SetProgressRange(0, result.listed);
    progress.SetProgressPosition(0);
    progress.SetFilesProcessed(0);

    std::vector<FileJob> files;
    files.reserve(list.size());
    for (const FileListEntry& entry : list) {
        files.push_back({entry.path, OutputPathFor(options.outputFolder, entry.path, baseLength,
                                                   options.createSubFolders)});
    }
    RunSettings run;
    run.logFilePath = options.logFilePath;
    run.settings = options.settings;
    run.messages = options.messages;
    run.overwrite = options.overwrite;
    run.jobs = options.jobs;
    ProgressObserver observer(files, progress);
    const RunOutcome outcome = RunFiles(files, run, observer);

    result.succeeded = observer.succeeded;
    result.cancelled = outcome.cancelled;
    if (outcome.stoppedOnFailure) {
        result.stoppedOnFailure = true;
        result.failure = outcome.failure;
        result.failedInput = files[outcome.failedIndex].input;
        result.failedOutput = files[outcome.failedIndex].output;
    }
    progress.SetCurrentFile("(Finished)");
    return result;
}

}  // namespace marvane
