/*
 * Reads the listed inputs' directories on a background thread and queues one step per page, or one
 * for a file without pages to walk. Put and Next share one mutex and one condition variable: Put
 * waits for room, Next for a step, the end or a stop. Page counts go out through atomics, so the
 * progress reads them without the lock. The set of claimed outputs belongs to the survey thread
 * alone.
 */
#include "batch/run/ListSurvey.h"

#include <algorithm>
#include <utility>

#include "batch/output/OutputFile.h"
#include "batch/output/OutputNames.h"

namespace marvane {

namespace {

// Pages surveyed ahead of the run when the progress counts them: a few MiB of their places and
// layouts, outside the run's budget; a list longer than that is counted as the run nears its end.
constexpr size_t kCountedAhead = 16384;

}  // namespace

PageWalk::PageWalk(std::shared_ptr<FileWork> file, const RunOptions& options)
    : file_(std::move(file)),
      thumbnailWidth_(options.thumbnailWidth),
      previewSize_(options.previewFor ? options.previewSize : 0) {}

bool PageWalk::Open() {
    messages_.target = &file_->openMessages;
    const bool opened = pages_.Open(file_->job->input, &messages_);
    messages_.target = nullptr;
    if (!opened) file_->openFailure = pages_.Failure();
    return opened;
}

// Call only while Done() is false. The current page's place and memory are taken first, because
// moving on replaces the current page or closes the file.
SurveyedStep PageWalk::Next() {
    SurveyedStep step;
    step.file = file_;
    step.where = pages_.Current();
    step.firstOfFile = step.where.index == 0;
    step.workingBytes =
        pages_.CurrentWorkingBytes(DecodeRoute::Fastest, thumbnailWidth_, previewSize_);
    // The reports of reading the next page's directory belong after this page.
    messages_.target = &step.nextDirectoryMessages;
    step.lastPage = !pages_.Next();  // which closes the file after its last page
    step.chainBroken = step.lastPage && !pages_.BrokenChain().empty();
    messages_.target = nullptr;
    return step;
}

// The list and the options are kept by reference and must outlive the survey.
ListSurvey::ListSurvey(const std::vector<FileJob>& files, const RunOptions& options, size_t ahead)
    : files_(files),
      options_(options),
      ahead_(options.pageProgress ? std::max(ahead, kCountedAhead) : std::max<size_t>(ahead, 1)),
      counts_(std::make_unique<std::atomic<int>[]>(files.size())) {
    // Set before the thread starts, so that an uncounted file (-1) can be told from one with 0
    // pages.
    for (size_t i = 0; i < files.size(); ++i) counts_[i].store(-1);
    thread_ = std::thread([this] { Survey(); });
}

ListSurvey::~ListSurvey() {
    // The thread may be waiting in Put for room that nobody will make, so it is stopped before it
    // is joined.
    Stop();
    thread_.join();
}

void ListSurvey::Stop() {
    stopping_.store(true);
    const std::lock_guard<std::mutex> lock(lock_);
    // Set under the lock, so that a waiter between its check and its sleep cannot miss the
    // wake-up.
    stop_ = true;
    changed_.notify_all();
}

bool ListSurvey::Next(SurveyedStep& step) {
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [&] { return stop_ || ended_ || !steps_.empty(); });
    // A stop drops the steps still queued, while a normal end hands them all out first.
    if (stop_ || steps_.empty()) return false;
    step = std::move(steps_.front());
    steps_.pop_front();
    if (step.step == Step::Page) --pagesHeld_;
    changed_.notify_all();
    return true;
}

bool ListSurvey::Put(SurveyedStep step) {
    std::unique_lock<std::mutex> lock(lock_);
    // Steps that are no page take up no room, yet they too wait while the queue is full, which
    // keeps list order.
    changed_.wait(lock, [&] { return stop_ || pagesHeld_ < ahead_; });
    if (stop_) return false;
    step.sequence = sequence_++;
    if (step.step == Step::Page) ++pagesHeld_;
    steps_.push_back(std::move(step));
    changed_.notify_all();
    return true;
}

void ListSurvey::Survey() {
    // Unless the run goes on past failures, no file after one that cannot be opened is looked
    // at for the run; with page progress, its pages are still counted.
    bool ended = false;
    for (size_t i = 0; i < files_.size(); ++i) {
        if (stopping_.load()) break;
        if (ended) {
            if (!options_.pageProgress) break;
            Counted(i, CountPages(files_[i].input));
            continue;
        }
        auto file = std::make_shared<FileWork>();
        file->index = i;
        file->job = &files_[i];
        SurveyedStep step;
        step.file = file;
        const std::string outputKey = PathKey(file->job->output);
        if (!options_.overwrite &&
            (claimed_.count(outputKey) != 0 || OutputExists(file->job->output))) {
            step.step = Step::Skip;
            if (options_.pageProgress) Counted(i, CountPages(file->job->input));
            if (!Put(std::move(step))) break;
            continue;
        }
        // With a to b followed by b to c, the second file finds b claimed and is read later. Had
        // the first been skipped because b exists, b would not be claimed, and the second would be
        // opened right away.
        if (claimed_.count(PathKey(file->job->input)) != 0) {
            step.step = Step::ReadLater;
            claimed_.insert(outputKey);
            if (options_.pageProgress) Counted(i, CountPages(file->job->input));
            if (!Put(std::move(step))) break;
            continue;
        }
        PageWalk walk(file, options_);
        if (!walk.Open()) {
            step.step = Step::OpenFailed;
            ended = !options_.keepGoing;
            Counted(i, 0);
            if (!Put(std::move(step))) break;
            continue;
        }
        // Claimed only once the input is open: a file that fails to open writes no output for
        // later ones to wait for.
        claimed_.insert(outputKey);
        int pages = 0;
        bool stopped = false;
        while (!walk.Done() && !stopped) {
            ++pages;
            stopped = !Put(walk.Next());
        }
        // A walk cut short leaves its file uncounted rather than publishing a partial number.
        if (stopped) break;
        Counted(i, pages);
    }
    const std::lock_guard<std::mutex> lock(lock_);
    // Every way out of the loop comes here, so a waiting Next is woken even after an early break.
    ended_ = true;
    changed_.notify_all();
}

int ListSurvey::CountPages(const std::string& path) {
    int pages = 0;
    InputPages walk;
    if (walk.Open(path, nullptr)) {
        do {
            ++pages;
        } while (!stopping_.load() && walk.Next());
    }
    return pages;
}

void ListSurvey::Counted(size_t index, int pages) {
    counts_[index].store(pages);
    // The total is raised before the number of files counted, so whoever sees Known() true then
    // reads a complete Listed(). This relies on one call at most per file.
    listed_.fetch_add(pages);
    counted_.fetch_add(1);
}

}  // namespace marvane
