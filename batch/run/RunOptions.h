// What a run is asked to do, and what it did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "batch/output/FileOutcome.h"
#include "engine/Crop.h"
#include "engine/Engine.h"

namespace marvane {

struct PageRecord;

struct RunOptions {
    std::string inputSpec;          ///< folder followed by a wildcard pattern, e.g. "scans/*.tif"
    std::string outputFolder;       ///< ends with a separator
    std::string logFilePath;        ///< empty: nothing is logged
    bool recurse = false;           ///< "Process files in sub-folders"
    bool createSubFolders = false;  ///< "Create sub-folders for output files"
    bool overwrite = false;         ///< "Overwrite existing output files"
    int jobs = 1;                   ///< threads, at most the cores there are; 0 means all.
                                    ///< Outputs, log, progress and libtiff's reports are the
                                    ///< same for every count.
    BorderSettings settings;

    // Set by the front ends; each is filled in by the work that gives it meaning.
    bool keepGoing = false;  ///< a file that cannot be opened or created does not stop the run
    bool exact = false;      ///< the measuring rules' crops alone (no border model, no guard)
    bool dryRun = false;     ///< measure every page; write no output file and no log
    uint64_t maxMemory = 0;  ///< bytes the run's pages may hold at once; 0: a share of the machine
    int shard = 0;           ///< with shards > 0: process share shard (1..shards) of the list
    int shards = 0;          ///< (see ShareOfList); a shard outside 1..shards processes nothing
    uint32_t thumbnailWidth = 0;  ///< the longer side of each page record's thumbnail; 0 none
    /// The longer side of a larger picture (PageRecord::preview) made for the pages previewFor
    /// picks from their record (its facts but the pictures); 0 or no previewFor makes none.
    uint32_t previewSize = 0;
    std::function<bool(const PageRecord&)> previewFor;
    /// The progress display hears of every page, and the listed files' pages are counted
    /// beside the run, for RunSnapshot's page fields (otherwise they stay 0).
    bool pageProgress = false;
    /// The log is made anew by the run's first line, and an earlier log at logFilePath stays
    /// until then: a run that only skips files (or lists none) leaves it as it was (see
    /// CheckLogFile). Otherwise lines are appended to whatever the log holds.
    bool freshLog = false;
    /// Rectangles a person chose for some pages, by input (as listed) and page index from 0:
    /// those pages are cropped to exactly them (see PrepareOptions::written).
    std::shared_ptr<const std::map<std::pair<std::string, int32_t>, CropRect>> corrections;
};

/// One file of a run: its input and the output it is written to.
struct FileJob {
    std::string input;
    std::string output;
};

/// A file a run went past (RunOptions::keepGoing), and why.
struct PassedOver {
    std::string input;
    std::string output;
    FileOutcome outcome = FileOutcome::OpenFailed;
    std::string reason;
};

struct RunResult {
    int listed = 0;                 ///< files in the list
    int succeeded = 0;              ///< files done (processed or skipped)
    bool stoppedOnFailure = false;  ///< a file could not be opened or created
    bool cancelled = false;
    // Set when stoppedOnFailure: the file at which the run stopped, and why.
    FileOutcome failure = FileOutcome::OpenFailed;
    std::string failedInput;
    std::string failedOutput;
    /// Why, in the system's words: "permission denied", "not a TIFF file". With keepGoing,
    /// failedInput, failedOutput and failureReason tell of the first file that failed.
    std::string failureReason;
    /// The input of the last file the run was done with (processed, skipped or failed);
    /// empty when it finished none. An interrupted run stopped after it.
    std::string lastFile;
    /// Stopped between two pages: the file in hand, whose output was let go, and how many of
    /// its pages had been gone through.
    std::string stoppedIn;
    int stoppedAfterPage = 0;

    // What the end-of-run summary tells.
    int filesProcessed = 0;
    int filesSkipped = 0;  ///< outputs already there: done before
    int filesFailed = 0;   ///< could not be opened or created (several with keepGoing)
    std::vector<PassedOver> passedOver;  ///< with keepGoing: every file that failed, in order
    int pagesWritten = 0;
    int pagesWithProblems = 0;  ///< damaged data, left out, refused for size
    int pagesGuarded = 0;       ///< pages on which the content guard kept a side
    double seconds = 0.0;       ///< the run's wall-clock time
    bool logFailed = false;     ///< a log line could not be written
    /// The run only skipped files (or listed none), and the log of an earlier run at the log's
    /// path was left as it was.
    bool logKept = false;
    /// The run ended early by an unexpected error (out of memory, say): what it was. The
    /// output in hand was let go; the files after it were not processed.
    std::string error;
    /// Folders and files that could not be listed (a path too long, no permission, an I/O
    /// error), each "PATH: reason", in list order: whatever they hold was not processed.
    std::vector<std::string> notListed;
    /// The output folder, when it lies inside the input tree and the listing left it out.
    std::string leftOut;

    // With RunOptions::shards: the share run, files [shareBegin, shareEnd) of the listedTotal
    // files one run lists, and the ListDigest of that list. listed counts the share's files.
    size_t shareBegin = 0;
    size_t shareEnd = 0;
    size_t listedTotal = 0;
    uint64_t listDigest = 0;
};

}  // namespace marvane
