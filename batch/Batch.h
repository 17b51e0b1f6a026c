// Batch processing: one file, a file list, a whole run, and the log file.
#pragma once

#include <string>

#include "engine/Engine.h"
#include "tiffio/TiffIO.h"

namespace marvane {

/// The run's view of a progress display. The command line and the dialog implement it.
/// All calls come in the order a one-thread run makes them.
class BatchProgress {
public:
    virtual ~BatchProgress() = default;
    virtual void SetInputFileCount(int count) = 0;               ///< "Input files"
    virtual void SetCurrentFile(const std::string& path) = 0;    ///< "Current file"; "(Finished)" last
    virtual void SetFilesProcessed(int count) = 0;               ///< "Files processed"
    virtual void SetProgressRange(int lower, int upper) = 0;
    virtual void SetProgressPosition(int position) = 0;
    /// Checked between files: true stops the run before the next file.
    virtual bool CancelRequested() { return false; }
    /// Called between steps, where a single-threaded UI would pump its messages.
    virtual void Yield() {}
};

struct BatchOptions {
    std::string inputSpec;     ///< folder followed by a wildcard pattern, e.g. "scans/*.tif"
    std::string outputFolder;  ///< ends with a separator
    std::string logFilePath;   ///< empty: nothing is logged
    bool recurse = false;            ///< "Process files in sub-folders"
    bool createSubFolders = false;   ///< "Create sub-folders for output files"
    bool overwrite = false;          ///< "Overwrite existing output files"
    int jobs = 1;                    ///< worker threads; 0 means all cores
    BorderSettings settings;
    TiffMessageSink* messages = nullptr;  ///< libtiff's reports, per file
};

struct BatchResult {
    int listed = 0;              ///< files in the list
    int succeeded = 0;           ///< files done (processed or skipped)
    bool stoppedOnFailure = false;  ///< a file could not be opened or created
    bool cancelled = false;
};

BatchResult RunBatch(const BatchOptions& options, BatchProgress& progress);

}  // namespace marvane
