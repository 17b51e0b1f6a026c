// What a run tells its progress display, and the count of the listed files' pages beside it.
// Inside the run only.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"
#include "tiffio/PageFiles.h"

namespace marvane {

// Counts the listed files' pages beside the run, from their directories alone, in list order,
// for a display that shows pages done of pages listed. Stops when it is destroyed.
class PageCounter {
public:
    PageCounter(const std::vector<FileJob>& files, bool enabled)
        : files_(files), counts_(std::make_unique<std::atomic<int>[]>(files.size())) {
        for (size_t i = 0; i < files.size(); ++i) counts_[i].store(-1);
        if (enabled) thread_ = std::thread([this] { Count(); });
    }
    ~PageCounter() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    PageCounter(const PageCounter&) = delete;
    PageCounter& operator=(const PageCounter&) = delete;

    int Listed() const { return listed_.load(); }
    bool Known() const { return counted_.load() == files_.size(); }
    /// The pages of file index; -1 while not counted.
    int PagesOf(size_t index) const { return counts_[index].load(); }

private:
    void Count() {
        for (size_t i = 0; i < files_.size() && !stop_.load(); ++i) {
            // A file that cannot be opened has no pages to go through.
            int pages = 0;
            InputPages walk;
            if (walk.Open(files_[i].input, nullptr)) {
                do {
                    ++pages;
                } while (!stop_.load() && walk.Next());
            }
            counts_[i].store(pages);
            listed_.fetch_add(pages);
            counted_.fetch_add(1);
        }
    }

    const std::vector<FileJob>& files_;
    std::unique_ptr<std::atomic<int>[]> counts_;
    std::atomic<int> listed_{0};
    std::atomic<size_t> counted_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// What the progress display hears: the list, then each file as it begins and is done, and with
// pageProgress each page.
class ProgressReport {
public:
    ProgressReport(const std::vector<FileJob>& files, RunListener& progress, bool pageProgress)
        : files_(files),
          progress_(progress),
          pageProgress_(pageProgress),
          counter_(files, pageProgress) {
        shown_.inputFileCount = static_cast<int>(files.size());
        shown_.progressUpper = shown_.inputFileCount;
    }

    void Start() { progress_.Update(shown_); }

    /// False when the user asked to stop before the file.
    bool BeginFile(size_t index) {
        if (progress_.CancelRequested()) return false;
        file_ = index;
        pagesBefore_ = shown_.pagesDone;
        shown_.currentFile = files_[index].input;
        Count();
        progress_.Update(shown_);
        return true;
    }

    /// Before the page's reports are passed on.
    void BeginPage(int page) {
        if (!pageProgress_) return;
        shown_.currentPage = page;
        Count();
        progress_.Update(shown_);
    }

    void PageDone() {
        if (!pageProgress_) return;
        ++shown_.pagesDone;
        shown_.currentPage = -1;
        Count();
        progress_.Update(shown_);
    }

    void FileDone() {
        ++shown_.filesProcessed;
        FileOver();
    }
    /// A file whose output was there already: done by an earlier run.
    void FileDoneBefore() {
        ++shown_.filesDoneBefore;
        FileDone();
    }
    /// True when the user asked to stop after the page in hand.
    bool StopAfterPage() { return progress_.StopAfterPage(); }

    /// A file that failed: told with its reason. In a run that goes on past failures the bar
    /// moves, the count not.
    void FileFailed(const FileJob& job, FileOutcome outcome, const std::string& reason) {
        progress_.FileFailed(job.input, job.output, outcome, reason);
    }
    void PassOver() { FileOver(); }

    void Finish() {
        shown_.currentFile.clear();
        shown_.currentPage = -1;
        shown_.finished = true;
        Count();
        // A run that went through every file has gone through every page, also those of the
        // files done before, whose pages the counter may not have reached.
        if (shown_.progressPosition == shown_.inputFileCount && shown_.pagesKnown)
            shown_.pagesDone = shown_.pagesListed;
        progress_.Update(shown_);
    }

    int FilesDone() const { return shown_.filesProcessed; }

private:
    void FileOver() {
        ++shown_.progressPosition;
        shown_.currentFile.clear();
        shown_.currentPage = -1;
        // The pages of a file skipped, failed or cut short count as gone through.
        const int pages = pageProgress_ ? counter_.PagesOf(file_) : -1;
        shown_.pagesDone = std::max(shown_.pagesDone, pagesBefore_ + pages);
        Count();
        progress_.Update(shown_);
    }

    void Count() {
        if (!pageProgress_) return;
        shown_.pagesListed = counter_.Listed();
        shown_.pagesKnown = counter_.Known();
        shown_.currentFilePages =
            shown_.currentFile.empty() ? 0 : std::max(counter_.PagesOf(file_), 0);
    }

    const std::vector<FileJob>& files_;
    RunListener& progress_;
    const bool pageProgress_;
    PageCounter counter_;
    RunSnapshot shown_;
    size_t file_ = 0;      // the file begun last
    int pagesBefore_ = 0;  // pages gone through before it
};

}  // namespace marvane
