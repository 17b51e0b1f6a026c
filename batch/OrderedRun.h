// The work of a run over a list of files, on as many threads as it is given, with everything
// a user or a file can see exactly as one thread working through the list in order makes it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch/Batch.h"

namespace marvane {

/// One file of a run: its input and the output it is written to.
struct FileJob {
    std::string input;
    std::string output;
};

/// What a run says at the boundaries of its files: in list order, one call at a time (though
/// not always from the thread that started the run).
class RunObserver {
public:
    virtual ~RunObserver() = default;
    /// Before anything is done for the file at index; false stops the run there, before the
    /// file is touched.
    virtual bool BeginFile(size_t index) = 0;
    /// After the file at index is done: outcome is Processed or Skipped. Files that stop the
    /// run are not reported here.
    virtual void FileDone(size_t index, FileOutcome outcome) = 0;
    /// Between steps: after every page and every log line.
    virtual void Yield() {}
};

struct RunSettings {
    std::string logFilePath;  ///< empty: nothing is logged
    BorderSettings settings;
    TiffMessageSink* messages = nullptr;  ///< libtiff's reports, in list order
    bool overwrite = false;
    int jobs = 1;  ///< threads, at most the cores there are; 0 means all cores
};

struct RunOutcome {
    size_t done = 0;         ///< files processed or skipped
    bool cancelled = false;  ///< BeginFile said stop
    bool stoppedOnFailure = false;
    size_t failedIndex = 0;  ///< when stoppedOnFailure: the file at which the run stopped
    FileOutcome failure = FileOutcome::OpenFailed;
};

/// Processes the files in list order until the list ends, a file cannot be opened or its output
/// created (the files after it are never touched), or the observer stops the run.
///
/// Notes:
///  1. Pages of several files, and of one file, are decoded, cropped and encoded on worker
///     threads, a bounded number ahead; outputs are assembled and put in place, log lines
///     written and reports delivered by one file at a time, in list order. The outputs, the
///     log and the reports are the same for every number of threads.
///  2. Whether a file is skipped is decided in list order against the disk and the outputs of
///     the files before it, so two inputs that share an output behave as they do one by one.
///  3. A file whose input is the output of a file before it is read only after that output is
///     in place.
RunOutcome RunFiles(const std::vector<FileJob>& files, const RunSettings& settings,
                    RunObserver& observer);

}  // namespace marvane
