// Batch processing: a whole run over a file specification, its options, progress and result,
// and the log file.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Crop.h"
#include "engine/Engine.h"
#include "engine/Thumbnail.h"
#include "tiffio/TextFormat.h"
#include "tiffio/TiffMessages.h"

namespace marvane {

/// What a progress display shows of a run at one moment.
struct RunSnapshot {
    int inputFileCount = 0;  ///< files in the run's list
    int filesProcessed = 0;  ///< files done so far (processed or skipped)
    /// The file being worked on; empty before the first file, between files and at the end.
    std::string currentFile;
    int progressLower = 0;
    int progressUpper = 0;
    int progressPosition = 0;
    /// The run is over; the display shows that itself, currentFile is empty.
    bool finished = false;
};

/// The run's view of a progress display. The command line and the dialog implement it.
/// All calls come in the order a one-thread run makes them, whatever the number of threads,
/// one at a time, but not always from the thread that started the run.
class RunProgress {
public:
    virtual ~RunProgress() = default;
    /// A run calls this once its list is known, as each file begins and is done, and once at
    /// the end (finished), unless it ends by an exception.
    virtual void Update(const RunSnapshot& snapshot) = 0;
    /// Checked between files: true stops the run before the next file.
    virtual bool CancelRequested() { return false; }
    /// Called between steps, where a single-threaded UI would pump its messages.
    virtual void Yield() {}
};

/// One page of a run as its crop was decided.
struct PageRecord {
    std::string input;
    std::string output;
    int32_t page = 0;     ///< its index among the input's pages, from 0
    uint32_t width = 0;   ///< of the input page
    uint32_t height = 0;  ///< of the input page
    uint32_t writtenWidth = 0;
    uint32_t writtenHeight = 0;
    /// In the input page's coordinates; guardedSides are the sides the content guard kept.
    CropDecision decision;
    Thumbnail thumbnail;  ///< the input page, when RunOptions::thumbnailWidth asks for one
    std::vector<uint8_t> thumbnailPng;  ///< the review report's picture, made by PagePrepared
};

/// Hears of every page of a run whose crop was decided (pages left out, which are reported
/// through the run's messages, are not).
class PageObserver {
public:
    virtual ~PageObserver() = default;
    /// In list order, one at a time, on any thread.
    virtual void PageDone(const PageRecord& page) = 0;
    /// As soon as the page is prepared, on the thread that prepared it: several pages at once
    /// and in any order, before the page's PageDone. For work on a page that need not wait
    /// for its turn; what it puts into page, PageDone gets.
    virtual void PagePrepared(PageRecord& page) { (void)page; }
};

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
    TiffMessageSink* messages = nullptr;  ///< libtiff's reports, in list order, one at a time

    // Set by the front ends; each is filled in by the work that gives it meaning.
    bool keepGoing = false;  ///< a file that cannot be opened or created does not stop the run
    bool guard = true;       ///< the content guard: never cut through page content
    bool dryRun = false;     ///< measure every page; write no output file and no log
    uint64_t maxMemory = 0;  ///< bytes the run's pages may hold at once; 0: a share of the machine
    int shard = 0;           ///< with shards > 0: process share shard (1..shards) of the list
    int shards = 0;
    PageObserver* pages = nullptr;  ///< hears of every page, in list order
    uint32_t thumbnailWidth = 0;    ///< with pages: each record's thumbnail width; 0 none
};

/// How one file of a run ended.
enum class FileOutcome {
    Skipped,       ///< its output exists and overwriting is off
    Processed,     ///< every page of the input was visited and the output is in place
    OpenFailed,    ///< the input could not be opened as a TIFF file
    CreateFailed,  ///< the output could not be created (or put in place)
    InputKept,     ///< the output would replace its own input but lacks some of its pages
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

    // What the end-of-run summary tells.
    int filesProcessed = 0;
    int filesSkipped = 0;     ///< outputs already there
    int filesFailed = 0;      ///< could not be opened or created (several with keepGoing)
    int pagesWritten = 0;
    int pagesWithProblems = 0;  ///< damaged data, left out, refused for size
    int pagesGuarded = 0;       ///< pages on which the content guard kept a side
    double seconds = 0.0;       ///< the run's wall-clock time
    bool logFailed = false;     ///< a log line could not be written
};

/// Lists the files of options.inputSpec and processes them into options.outputFolder.
RunResult RunBatch(const RunOptions& options, RunProgress& progress);

/// Creates every missing folder along path. When endsWithFileName, the last component is a
/// file name and is not created. Folders that exist or cannot be made are passed over: a
/// folder that could not be made shows up later as a file that cannot be created.
void CreateFolderPath(const std::string& path, bool endsWithFileName);

/// Makes sure a run can write its log at path: creates the path's folders, creates the file
/// (emptying an old one) and deletes it again, so that the run's first line starts a fresh
/// log. False when the file cannot be created. An empty path means no log and gives true.
bool PrepareLogFile(const std::string& path);

/// Appends one printf-formatted line to the log file at logFilePath, opening and closing the
/// file for the line. An empty path logs nothing; a log that cannot be opened loses the line.
void LogMessage(const std::string& logFilePath, const char* format, ...)
    MARVANE_PRINTF_FORMAT(2, 3);
void LogMessageV(const std::string& logFilePath, const char* format, va_list args)
    MARVANE_PRINTF_FORMAT(2, 0);

/// The output path of a listed input: the output folder followed by the input's name, or
/// with createSubFolders by its path below the specification's folder (baseLength characters
/// of every listed path). A missing separator after the output folder is added.
std::string OutputPathFor(const std::string& outputFolder, const std::string& listedPath,
                          size_t baseLength, bool createSubFolders);

}  // namespace marvane
