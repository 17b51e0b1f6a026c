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

enum class FileOutcome;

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
    // Pages, for displays that show them (RunOptions::pageProgress).
    int pagesDone = 0;         ///< pages the run has been through, written or not
    int pagesListed = 0;       ///< pages of the listed files counted so far
    bool pagesKnown = false;   ///< pagesListed counts the pages of every listed file
    int currentFilePages = 0;  ///< pages of currentFile, once counted; 0 before
    int currentPage = -1;      ///< the page of currentFile in hand, from 0; -1 between pages
};

/// The run's view of a progress display. The command line and the dialog implement it.
/// All calls come in the order a one-thread run makes them, whatever the number of threads,
/// one at a time, but not always from the thread that started the run.
class RunProgress {
public:
    virtual ~RunProgress() = default;
    /// A run calls this once its list is known, as each file begins and is done (with
    /// RunOptions::pageProgress also as each page begins and is done), and once at the end
    /// (finished), also when it ends by an unexpected error.
    virtual void Update(const RunSnapshot& snapshot) = 0;
    /// Checked between files: true stops the run before the next file.
    virtual bool CancelRequested() { return false; }
    /// Called between steps, where a single-threaded UI would pump its messages.
    virtual void Yield() {}
    /// A file could not be opened, or its output not created (or put in place), in the words
    /// of RunResult::failureReason; in list order, before the Update that counts it.
    virtual void FileFailed(const std::string& input, const std::string& output,
                            FileOutcome outcome, const std::string& reason) {
        (void)input, (void)output, (void)outcome, (void)reason;
    }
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
    /// A JPEG page cropped on its compressed blocks, and the sides of decision.written moved
    /// out for the block grid (GuardSide bits).
    bool jpegBlocks = false;
    unsigned gridSides = 0;
    /// Why a JPEG page was decoded and encoded again instead; empty otherwise.
    std::string jpegReencoded;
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
    bool exact = false;      ///< the measuring rules' crops alone (no border model, no guard)
    bool dryRun = false;     ///< measure every page; write no output file and no log
    uint64_t maxMemory = 0;  ///< bytes the run's pages may hold at once; 0: a share of the machine
    int shard = 0;           ///< with shards > 0: process share shard (1..shards) of the list
    int shards = 0;          ///< (see ShareOfList); a shard outside 1..shards processes nothing
    PageObserver* pages = nullptr;  ///< hears of every page, in list order
    uint32_t thumbnailWidth = 0;    ///< with pages: each record's thumbnail width; 0 none
    /// The progress display hears of every page, and the listed files' pages are counted
    /// beside the run, for RunSnapshot's page fields (otherwise they stay 0).
    bool pageProgress = false;
};

/// How one file of a run ended.
enum class FileOutcome {
    Skipped,       ///< its output exists and overwriting is off
    Processed,     ///< every page of the input was visited and the output is in place
    OpenFailed,    ///< the input could not be opened as a TIFF file
    CreateFailed,  ///< the output could not be created (or put in place)
    InputKept,     ///< the output would replace its own input but lacks some of its pages
    NoPages,       ///< not one page of the input could be written: no output is made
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

    // What the end-of-run summary tells.
    int filesProcessed = 0;
    int filesSkipped = 0;  ///< outputs already there
    int filesFailed = 0;   ///< could not be opened or created (several with keepGoing)
    int pagesWritten = 0;
    int pagesWithProblems = 0;  ///< damaged data, left out, refused for size
    int pagesGuarded = 0;       ///< pages on which the content guard kept a side
    double seconds = 0.0;       ///< the run's wall-clock time
    bool logFailed = false;     ///< a log line could not be written
    /// The run ended early by an unexpected error (out of memory, say): what it was. The
    /// output in hand was let go; the files after it were not processed.
    std::string error;
    /// Folders and files that could not be listed (a path too long, no permission, an I/O
    /// error), each "PATH: reason", in list order: whatever they hold was not processed.
    std::vector<std::string> notListed;

    // With RunOptions::shards: the share run, files [shareBegin, shareEnd) of the listedTotal
    // files one run lists, and the ListDigest of that list. listed counts the share's files.
    size_t shareBegin = 0;
    size_t shareEnd = 0;
    size_t listedTotal = 0;
    uint64_t listDigest = 0;
};

/// Lists the files of options.inputSpec and processes them into options.outputFolder.
RunResult RunBatch(const RunOptions& options, RunProgress& progress);

/// Creates every missing folder along path. When endsWithFileName, the last component is a
/// file name and is not created. Folders that exist or cannot be made are passed over: a
/// folder that could not be made shows up later as a file that cannot be created.
void CreateFolderPath(const std::string& path, bool endsWithFileName);

/// Why options.logFilePath cannot be the run's log, in words that follow "log file PATH: ";
/// empty when it can (or is empty). A log is refused where it would destroy or mix with
/// something: a listed input, an output path of the run (or a folder of one), the output
/// folder, a folder, or anything but a regular file (a symbolic link, a device, a pipe).
/// Lists the run's files to know; the front ends call it before PrepareLogFile.
std::string LogFileProblem(const RunOptions& options);

/// Makes sure a run can write its log at path: creates the path's folders, creates the file
/// (emptying an old one) and deletes it again, so that the run's first line starts a fresh
/// log. False when the file cannot be created, or something other than a regular file is at
/// path (only a regular file is ever emptied or removed), with the reason in reason when given.
/// An empty path gives true.
bool PrepareLogFile(const std::string& path, std::string* reason = nullptr);

/// Appends one printf-formatted line to the log file at logFilePath, opening and closing the
/// file for the line. An empty path logs nothing and gives true; false when the line could not
/// be written whole (the log cannot be opened, the disk is full).
bool LogMessage(const std::string& logFilePath, const char* format, ...)
    MARVANE_PRINTF_FORMAT(2, 3);
bool LogMessageV(const std::string& logFilePath, const char* format, va_list args)
    MARVANE_PRINTF_FORMAT(2, 0);

/// The output path of a listed input: the output folder followed by the input's name, or
/// with createSubFolders by its path below the specification's folder (baseLength characters
/// of every listed path). A missing separator after the output folder is added.
std::string OutputPathFor(const std::string& outputFolder, const std::string& listedPath,
                          size_t baseLength, bool createSubFolders);

}  // namespace marvane
