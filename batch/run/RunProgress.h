// What a run tells its progress display.
// Inside the run only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "batch/run/ListSurvey.h"
#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"

namespace marvane {

// What the progress display hears: the list, then each file as it begins and is done, and with
// pageProgress each page.
class ProgressReport {
public:
    /// With pageProgress, the pages are those the survey counts.
    ProgressReport(const std::vector<FileJob>& files, RunListener& progress, bool pageProgress,
                   const ListSurvey& survey)
        : files_(files), progress_(progress), pageProgress_(pageProgress), counter_(survey) {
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
    const ListSurvey& counter_;
    RunSnapshot shown_;
    size_t file_ = 0;      // the file begun last
    int pagesBefore_ = 0;  // pages gone through before it
};

}  // namespace marvane
