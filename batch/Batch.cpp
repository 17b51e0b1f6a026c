#include "batch/Batch.h"

#include <algorithm>

#include "batch/FileList.h"
#include "batch/FileProcessor.h"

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

BatchResult RunBatch(const BatchOptions& options, BatchProgress& progress) {
    BatchResult result;
    const size_t baseLength = SplitSpec(options.inputSpec).folder.size();
    const FileList files =
        BuildFileList(options.inputSpec, options.recurse, [&progress] { progress.Yield(); });
    result.listed = static_cast<int>(files.size());

    progress.SetInputFileCount(result.listed);
    progress.SetProgressRange(0, result.listed);
    progress.SetProgressPosition(0);
    progress.SetFilesProcessed(0);

    FileProcessor processor(options.logFilePath, options.settings, options.messages, &progress);
    for (const FileListEntry& file : files) {
        if (progress.CancelRequested()) {
            result.cancelled = true;
            break;
        }
        const std::string outputPath = OutputPathFor(options.outputFolder, file.path, baseLength,
                                                     options.createSubFolders);
        progress.SetCurrentFile(file.path);
        progress.Yield();
        const FileOutcome outcome = processor.Process(file.path, outputPath, options.overwrite);
        if (!IsDone(outcome)) {
            result.stoppedOnFailure = true;
            result.failure = outcome;
            result.failedInput = file.path;
            result.failedOutput = outputPath;
            break;
        }
        ++result.succeeded;
        progress.SetFilesProcessed(result.succeeded);
        progress.SetProgressPosition(result.succeeded);
    }
    progress.SetCurrentFile("(Finished)");
    return result;
}

}  // namespace marvane
