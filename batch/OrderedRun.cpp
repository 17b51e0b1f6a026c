#include "batch/OrderedRun.h"

#include <tbb/info.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "batch/OutputFile.h"
#include "tiffio/PageFiles.h"
#include "tiffio/PreparedPage.h"
#include "tiffio/TiffMessages.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace marvane {

namespace fs = std::filesystem;

namespace {

// Pages in flight per thread: enough to keep every thread busy while the output waits for a
// slow page, few enough that a long file is not decoded far ahead. A page in flight holds its
// rasters only while a thread works on it; waiting, it holds its encoded strip.
constexpr size_t kPagesInFlightPerThread = 3;

// oneTBB passes the run's stages and pages from thread to thread through synchronization of
// its own, in a library that ThreadSanitizer does not see into. Each hand-over is therefore
// also told to the sanitizer: whoever gives something up releases it, whoever takes it over
// acquires it. Nothing happens in other builds.
void GiveUp(const void* what) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(what));
#else
    (void)what;
#endif
}

void TakeOver(const void* what) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(what));
#else
    (void)what;
#endif
}

// Keeps a function a frame of its own in reports even where the optimizer would fold it into
// its caller.
#if defined(__GNUC__)
#define MARVANE_OWN_FRAME __attribute__((noinline))
#else
#define MARVANE_OWN_FRAME
#endif

// A stage's work as oneTBB keeps it: copied into storage of its own on the thread that starts
// the run, then called on others. The copy is handed over like everything else. The work keeps
// a frame of its own, apart from oneTBB's, whose reports scripts/tsan.supp suppresses.
template <typename Work>
class Stage {
public:
    explicit Stage(Work work) : work_(std::move(work)) { GiveUp(this); }
    Stage(const Stage& other) : work_(other.work_) { GiveUp(this); }
    Stage(Stage&& other) noexcept : work_(std::move(other.work_)) { GiveUp(this); }
    Stage& operator=(const Stage&) = delete;
    Stage& operator=(Stage&&) = delete;
    ~Stage() = default;

    template <typename... Arguments>
    MARVANE_OWN_FRAME auto operator()(Arguments&&... arguments) const {
        TakeOver(this);
        return work_(std::forward<Arguments>(arguments)...);
    }

private:
    Work work_;
};

// One spelling for every path that names the same place, whether it exists yet or not.
std::string PathKey(const std::string& path) {
    std::error_code error;
    fs::path key = fs::weakly_canonical(path, error);
    if (error) key = fs::absolute(path, error).lexically_normal();
    return key.string();
}

struct FileWork {
    size_t index = 0;
    const FileJob* job = nullptr;
    TiffMessageLog openMessages;  // opening the input, which reads its first directory
};

enum class Step {
    Skip,        // the output exists and overwriting is off
    OpenFailed,  // the input cannot be opened
    Page,        // one page of an input that is open
    ReadLater,   // the input is an earlier file's output: read it once that is in place
};

// What travels through the run for one page, or for a file that has no pages to go through.
struct Token {
    Step step = Step::Page;
    std::shared_ptr<FileWork> file;
    bool firstOfFile = true;
    // Pages only.
    PageLocation where;
    bool lastPage = false;
    TiffMessageLog nextDirectoryMessages;  // reading the directory after this page
    bool ready = false;                    // the page was prepared; otherwise it is left out
    PreparedPage page;
    TiffMessageLog pageMessages;
    PageRecord record;  // for RunOptions::pages, once the page is prepared
};

using TokenPtr = std::unique_ptr<Token>;

// Walks one input's pages; their pixels are read elsewhere.
class PageWalk {
public:
    explicit PageWalk(std::shared_ptr<FileWork> file) : file_(std::move(file)) {}

    bool Open() {
        messages_.target = &file_->openMessages;
        const bool opened = pages_.Open(file_->job->input, &messages_);
        messages_.target = nullptr;
        return opened;
    }

    bool Done() const { return !pages_.IsOpen(); }

    TokenPtr Next() {
        auto token = std::make_unique<Token>();
        token->file = file_;
        token->where = pages_.Current();
        token->firstOfFile = token->where.index == 0;
        // The reports of reading the next page's directory belong after this page.
        messages_.target = &token->nextDirectoryMessages;
        token->lastPage = !pages_.Next();  // which closes the file after its last page
        messages_.target = nullptr;
        return token;
    }

private:
    std::shared_ptr<FileWork> file_;
    TiffMessageSwitch messages_;
    InputPages pages_;
};

// A page that runs out of memory is left out by PreparePage, which says so; out of memory
// anywhere else in a run stops it like any other exception (see RunFiles).
void Prepare(Token& token, const RunOptions& options) {
    PrepareOptions prepare;
    prepare.guard = options.guard;
    prepare.thumbnailWidth = options.pages ? options.thumbnailWidth : 0;
    prepare.measureOnly = options.dryRun;
    token.ready = PreparePage(token.where, options.settings, token.file->job->output, token.page,
                              token.pageMessages, DecodeRoute::Fastest, prepare);
    if (!token.ready || !options.pages) return;
    const PreparedPage& page = token.page;
    PageRecord& record = token.record;
    record.input = token.file->job->input;
    record.output = token.file->job->output;
    record.page = token.where.index;
    record.width = page.layout.width;
    record.height = page.layout.height;
    record.writtenWidth = page.width;
    record.writtenHeight = page.height;
    record.decision = page.decision;
    record.thumbnail = std::move(token.page.thumbnail);
    options.pages->PagePrepared(record);
}

// The run's first stage: the decisions for each file, in list order, and the walk through the
// directories of the file being read.
class Admission {
public:
    Admission(const std::vector<FileJob>& files, const RunOptions& options,
              const std::atomic<bool>& stop)
        : files_(files), options_(options), stop_(stop) {}

    TokenPtr Next() {
        if (stop_.load()) return nullptr;
        if (walk_) {
            TokenPtr token = walk_->Next();
            if (walk_->Done()) walk_.reset();
            return token;
        }
        if (ended_ || next_ == files_.size()) return nullptr;

        auto file = std::make_shared<FileWork>();
        file->index = next_;
        file->job = &files_[next_++];
        auto token = std::make_unique<Token>();
        token->file = file;
        const std::string outputKey = PathKey(file->job->output);
        if (!options_.overwrite &&
            (claimed_.count(outputKey) != 0 || OutputExists(file->job->output))) {
            token->step = Step::Skip;
            return token;
        }
        if (claimed_.count(PathKey(file->job->input)) != 0) {
            token->step = Step::ReadLater;
            claimed_.insert(outputKey);
            return token;
        }
        auto walk = std::make_unique<PageWalk>(file);
        if (!walk->Open()) {
            // Nothing after this file is looked at.
            token->step = Step::OpenFailed;
            ended_ = true;
            return token;
        }
        claimed_.insert(outputKey);
        token = walk->Next();
        if (!walk->Done()) walk_ = std::move(walk);
        return token;
    }

private:
    const std::vector<FileJob>& files_;
    const RunOptions& options_;
    const std::atomic<bool>& stop_;
    size_t next_ = 0;
    bool ended_ = false;
    std::unique_ptr<PageWalk> walk_;
    std::set<std::string> claimed_;  // outputs that files before the next one will write
};

// What the progress display hears: the list, then each file as it begins and is done.
class ProgressReport {
public:
    ProgressReport(const std::vector<FileJob>& files, RunProgress& progress)
        : files_(files), progress_(progress) {
        shown_.inputFileCount = static_cast<int>(files.size());
        shown_.progressUpper = shown_.inputFileCount;
    }

    void Start() { progress_.Update(shown_); }

    /// False when the user asked to stop before the file.
    bool BeginFile(size_t index) {
        if (progress_.CancelRequested()) return false;
        shown_.currentFile = files_[index].input;
        progress_.Update(shown_);
        progress_.Yield();
        return true;
    }

    void FileDone() {
        ++shown_.filesProcessed;
        shown_.progressPosition = shown_.filesProcessed;
        shown_.currentFile.clear();
        progress_.Update(shown_);
    }

    void Finish() {
        shown_.currentFile.clear();
        shown_.finished = true;
        progress_.Update(shown_);
    }

    void Yield() { progress_.Yield(); }

    int FilesDone() const { return shown_.filesProcessed; }

private:
    const std::vector<FileJob>& files_;
    RunProgress& progress_;
    RunSnapshot shown_;
};

// The run's last stage: outputs assembled and put in place, log lines, reports and progress,
// one file after another in list order.
class Assembly {
public:
    Assembly(const std::vector<FileJob>& files, const RunOptions& options, ProgressReport& progress,
             std::atomic<bool>& stop)
        : options_(options), progress_(progress), stop_(stop), output_(options.messages) {
        result_.listed = static_cast<int>(files.size());
    }

    void Take(Token& token) {
        if (stopped_) return;
        if (token.firstOfFile && !progress_.BeginFile(token.file->index)) {
            result_.cancelled = true;
            Stop();
            return;
        }
        const FileJob& job = *token.file->job;
        switch (token.step) {
            case Step::Skip:
                Log("Skipping file that exists: %s\n", job.output.c_str());
                progress_.FileDone();
                return;
            case Step::OpenFailed:
                OpenFailed(*token.file);
                return;
            case Step::ReadLater:
                ReadNow(token.file);
                return;
            case Step::Page:
                TakePage(token);
                return;
        }
    }

    RunResult Result() const {
        RunResult result = result_;
        result.succeeded = progress_.FilesDone();
        return result;
    }

    /// Lets the output in hand go, unfinished, and takes nothing more.
    void Abandon() {
        output_.Abandon();
        stopped_ = true;
    }

private:
    // Goes through the file here and now, page by page, as the run's first two stages would.
    void ReadNow(const std::shared_ptr<FileWork>& file) {
        PageWalk walk(file);
        if (!walk.Open()) {
            OpenFailed(*file);
            return;
        }
        while (!stopped_ && !walk.Done()) {
            const TokenPtr token = walk.Next();
            Prepare(*token, options_);
            TakePage(*token);
        }
    }

    void OpenFailed(const FileWork& file) {
        file.openMessages.ReplayTo(options_.messages);
        Log("Unable to open file: %s\n", file.job->input.c_str());
        Fail(file, FileOutcome::OpenFailed);
    }

    void TakePage(Token& token) {
        const FileJob& job = *token.file->job;
        if (token.firstOfFile) {
            token.file->openMessages.ReplayTo(options_.messages);
            if (!options_.dryRun && !output_.Create(job.output)) {
                Log("Unable to create file: %s\n", job.output.c_str());
                Fail(*token.file, FileOutcome::CreateFailed);
                return;
            }
            pagesVisited_ = 0;
            Log("Starting file: %s\n", job.input.c_str());
        }
        token.pageMessages.ReplayTo(options_.messages);
        if (token.ready) {
            if (!options_.dryRun) output_.Append(token.page);
            PageDone(token);
        }
        token.page = PreparedPage{};  // its memory is not needed any more
        progress_.Yield();
        token.nextDirectoryMessages.ReplayTo(options_.messages);
        ++pagesVisited_;
        if (!token.lastPage) return;
        if (options_.dryRun) {
            progress_.FileDone();
            return;
        }

        const FileOutcome outcome =
            output_.Finish(job.input, output_.PagesAppended() == pagesVisited_);
        if (outcome != FileOutcome::Processed) {
            Log("Unable to create file: %s\n", job.output.c_str());
            Fail(*token.file, outcome);
            return;
        }
        Log("Processed %d images in %s\n", pagesVisited_, job.input.c_str());
        progress_.FileDone();
    }

    void PageDone(const Token& token) {
        if (token.page.decision.guardedSides != 0) ++result_.pagesGuarded;
        if (options_.pages) options_.pages->PageDone(token.record);
    }

    MARVANE_PRINTF_FORMAT(2, 3) void Log(const char* format, ...) {
        if (options_.dryRun) return;
        va_list args;
        va_start(args, format);
        LogMessageV(options_.logFilePath, format, args);
        va_end(args);
        progress_.Yield();
    }

    void Fail(const FileWork& file, FileOutcome outcome) {
        result_.stoppedOnFailure = true;
        result_.failure = outcome;
        result_.failedInput = file.job->input;
        result_.failedOutput = file.job->output;
        Stop();
    }

    void Stop() {
        output_.Abandon();
        stopped_ = true;
        stop_.store(true);
    }

    const RunOptions& options_;
    ProgressReport& progress_;
    std::atomic<bool>& stop_;
    bool stopped_ = false;
    RunResult result_;
    OutputFile output_;  // the output being assembled
    int pagesVisited_ = 0;
};

// oneTBB runs no more threads than the machine has, whatever is asked; pages in flight are
// counted by the threads that really work on them.
int ThreadsFor(int jobs) {
    const int cores = std::max(1, tbb::info::default_concurrency());
    return jobs > 0 ? std::min(jobs, cores) : cores;
}

}  // namespace

RunResult RunFiles(const std::vector<FileJob>& files, const RunOptions& options,
                   RunProgress& progress) {
    ProgressReport report(files, progress);
    report.Start();
    // Set by the last stage when the run stops; the other stages then let their work go.
    std::atomic<bool> stop{false};
    Admission admission(files, options, stop);
    Assembly assembly(files, options, report, stop);

    // An exception in a stage stops the run; every page in flight still reaches the last stage,
    // which lets it go, and the exception goes on to the caller once the run is over.
    std::mutex failureLock;
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    const auto fail = [&] {
        const std::lock_guard<std::mutex> lock(failureLock);
        if (!failure) failure = std::current_exception();
        failed.store(true);
        stop.store(true);
    };

    // Pages travel between the stages as plain pointers: oneTBB keeps anything else in storage
    // of its own that ThreadSanitizer would see written on one thread and read on another.
    const int threads = ThreadsFor(options.jobs);
    tbb::task_arena arena(threads);
    GiveUp(&admission);
    GiveUp(&assembly);
    arena.execute([&] {
        tbb::parallel_pipeline(
            static_cast<size_t>(threads) * kPagesInFlightPerThread,
            tbb::make_filter<void, Token*>(tbb::filter_mode::serial_in_order,
                                           Stage([&](tbb::flow_control& control) -> Token* {
                                               TakeOver(&admission);
                                               Token* token = nullptr;
                                               try {
                                                   token = admission.Next().release();
                                               } catch (...) {
                                                   fail();
                                               }
                                               if (token) GiveUp(token);
                                               GiveUp(&admission);
                                               if (!token) control.stop();
                                               return token;
                                           })) &
                tbb::make_filter<Token*, Token*>(
                    tbb::filter_mode::parallel, Stage([&](Token* token) {
                        TakeOver(token);
                        try {
                            if (token->step == Step::Page && !stop.load()) {
                                Prepare(*token, options);
                            }
                        } catch (...) {
                            fail();
                        }
                        GiveUp(token);
                        return token;
                    })) &
                tbb::make_filter<Token*, void>(tbb::filter_mode::serial_in_order,
                                               Stage([&](Token* raw) {
                                                   const TokenPtr token(raw);
                                                   TakeOver(&assembly);
                                                   TakeOver(raw);
                                                   try {
                                                       if (failed.load()) {
                                                           assembly.Abandon();
                                                       } else {
                                                           assembly.Take(*token);
                                                       }
                                                   } catch (...) {
                                                       fail();
                                                       assembly.Abandon();
                                                   }
                                                   GiveUp(&assembly);
                                               })));
    });
    TakeOver(&admission);
    TakeOver(&assembly);
    if (failure) std::rethrow_exception(failure);
    report.Finish();
    return assembly.Result();
}

}  // namespace marvane
