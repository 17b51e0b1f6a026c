// What a run tells while it goes, to one listener: snapshots of its progress (and whether to
// stop), the messages of the files and pages it works on, the files that failed, and the pages
// whose crop was decided.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Crop.h"
#include "engine/Thumbnail.h"
#include "tiffio/PreparedPage.h"
#include "tiffio/TiffMessages.h"

namespace marvane {

enum class FileOutcome;

/// What a progress display shows of a run at one moment.
struct RunSnapshot {
    int inputFileCount = 0;   ///< files in the run's list
    int filesProcessed = 0;   ///< files done so far (processed or skipped)
    int filesDoneBefore = 0;  ///< of those, files skipped because their output was there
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

/// One page of a run as its crop was decided: the facts its preparation recorded (sizes in
/// pixels, the crop in the input page's coordinates, how a JPEG page was written), with the
/// file and place it belongs to and its pictures.
struct PageRecord : PageFacts {
    std::string input;
    std::string output;
    int32_t page = 0;  ///< its index among the input's pages, from 0
    /// Decided by the measuring rules alone (no border model, no guard).
    bool exact = false;
    Thumbnail thumbnail;  ///< the input page, when RunOptions::thumbnailWidth asks for one
    Thumbnail preview;    ///< larger, when RunOptions::previewFor asks for one
    /// The review report's pictures of the page as files (JPEG), made by PagePrepared.
    std::vector<uint8_t> previewFile;
    std::vector<uint8_t> thumbnailFile;
    /// Where PagePrepared wrote them ahead, under temporary names; empty when it did not.
    std::string previewAside;
    std::string thumbnailAside;

    /// The record without its pictures.
    PageRecord Facts() const {
        PageRecord facts;
        static_cast<PageFacts&>(facts) = *this;
        facts.input = input;
        facts.output = output;
        facts.page = page;
        facts.exact = exact;
        return facts;
    }
};

/// Something that went wrong in a run that a person should hear of: the problems list and the
/// review list it.
struct RunProblem {
    std::string file;    ///< the input as listed
    int page = -1;       ///< from 0; -1 for the file as a whole
    std::string reason;  ///< in plain words
    std::string detail;  ///< the library's own words, when it gave any
    /// The file failed for it: its output was not made (or its input not replaced).
    bool fileStopped = false;
};

/// Whether the content guard kept a side of the page: the one test behind every count of
/// guarded pages.
inline bool IsGuarded(const PageRecord& page) { return page.decision.guardedSides != 0; }

/// Hears everything a run tells; each call does nothing unless a listener needs it. All calls
/// but PagePrepared come in the order a one-thread run makes them, whatever the number of
/// threads, one at a time, but not always from the thread that started the run.
class RunListener : public TiffMessageSink {
public:
    /// A run calls this once its list is known, as each file begins and is done (with
    /// RunOptions::pageProgress also as each page begins and is done), and once at the end
    /// (finished), also when it ends by an unexpected error.
    virtual void Update(const RunSnapshot& snapshot) { (void)snapshot; }
    /// Checked between files: true stops the run before the next file.
    virtual bool CancelRequested() { return false; }
    /// Checked after each page: true stops the run there, before the file in hand is done; its
    /// output is let go (a later run does that file again).
    virtual bool StopAfterPage() { return false; }

    /// The reports of the files and pages of the run, libtiff's and the run's own accounts
    /// (TiffReport::own), in list order: those of a page before the Update that ends it.
    void Report(const TiffReport& report) override { (void)report; }

    /// A file could not be opened, or its output not created (or put in place), in the words
    /// of RunResult::failureReason; in list order, before the Update that counts it.
    virtual void FileFailed(const std::string& input, const std::string& output,
                            FileOutcome outcome, const std::string& reason) {
        (void)input, (void)output, (void)outcome, (void)reason;
    }

    /// One of the run's problems, as soon as it is known, in the run's order (a run driven by
    /// a RunSession tells them).
    virtual void Problem(const RunProblem& problem) { (void)problem; }

    /// Every page whose crop was decided, in list order (pages left out, which are told
    /// through the messages, are not).
    virtual void PageDone(const PageRecord& page) { (void)page; }
    /// As soon as the page is prepared, on the thread that prepared it: several pages at once
    /// and in any order, before the page's PageDone. For work on a page that need not wait
    /// for its turn; what it puts into page, PageDone gets.
    virtual void PagePrepared(PageRecord& page) { (void)page; }
};

/// Passes everything on to each listener added, in the order they were added. The run stops
/// when any of them asks it to.
class RunListeners : public RunListener {
public:
    void Add(RunListener* listener) { listeners_.push_back(listener); }

    void Update(const RunSnapshot& snapshot) override {
        for (RunListener* listener : listeners_) listener->Update(snapshot);
    }
    bool CancelRequested() override {
        bool cancel = false;
        for (RunListener* listener : listeners_) cancel = listener->CancelRequested() || cancel;
        return cancel;
    }
    bool StopAfterPage() override {
        bool stop = false;
        for (RunListener* listener : listeners_) stop = listener->StopAfterPage() || stop;
        return stop;
    }
    void Report(const TiffReport& report) override {
        for (RunListener* listener : listeners_) listener->Report(report);
    }
    void FileFailed(const std::string& input, const std::string& output, FileOutcome outcome,
                    const std::string& reason) override {
        for (RunListener* listener : listeners_)
            listener->FileFailed(input, output, outcome, reason);
    }
    void Problem(const RunProblem& problem) override {
        for (RunListener* listener : listeners_) listener->Problem(problem);
    }
    void PageDone(const PageRecord& page) override {
        for (RunListener* listener : listeners_) listener->PageDone(page);
    }
    void PagePrepared(PageRecord& page) override {
        for (RunListener* listener : listeners_) listener->PagePrepared(page);
    }

private:
    std::vector<RunListener*> listeners_;
};

}  // namespace marvane
