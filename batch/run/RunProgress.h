// What a run tells while it goes: snapshots of its progress, the files that failed and the
// pages whose crop was decided.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Crop.h"
#include "engine/Thumbnail.h"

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

}  // namespace marvane
