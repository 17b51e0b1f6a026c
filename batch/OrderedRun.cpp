#include "batch/OrderedRun.h"

#include <tbb/info.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <utility>

#include "batch/FileList.h"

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

// Opening for reading is the existence test, so an unreadable file does not count as an
// existing output. A folder opens on some systems but is no output.
bool OutputExists(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    std::error_code error;
    return !fs::is_directory(path, error);
}

// Writing a read-only output by replacing it would go round the protection its owner gave it.
bool IsReadOnlyFile(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::is_regular_file(status)) return false;
    constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write |
                                 fs::perms::others_write;
    return (status.permissions() & kWrite) == fs::perms::none;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

// One spelling for every path that names the same place, whether it exists yet or not.
std::string PathKey(const std::string& path) {
    std::error_code error;
    fs::path key = fs::weakly_canonical(path, error);
    if (error) key = fs::absolute(path, error).lexically_normal();
    return key.string();
}

std::string TemporaryPathFor(const std::string& outputPath) {
    const size_t cut = outputPath.find_last_of('/');
    const size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
    return outputPath.substr(0, nameStart) + TemporaryOutputName(outputPath.substr(nameStart));
}

void RemoveFile(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// libtiff names the file it is writing; the user knows it by the output's name.
class OutputNameSink : public TiffMessageSink {
public:
    OutputNameSink(TiffMessageSink* target, std::string temporaryPath, std::string outputPath)
        : target_(target),
          temporaryPath_(std::move(temporaryPath)),
          outputPath_(std::move(outputPath)) {}
    void TiffError(const std::string& module, const std::string& text) override {
        if (target_) target_->TiffError(Rename(module), Rename(text));
    }
    void TiffWarning(const std::string& module, const std::string& text) override {
        if (target_) target_->TiffWarning(Rename(module), Rename(text));
    }

private:
    std::string Rename(std::string text) const {
        for (size_t at = text.find(temporaryPath_); at != std::string::npos;
             at = text.find(temporaryPath_, at + outputPath_.size())) {
            text.replace(at, temporaryPath_.size(), outputPath_);
        }
        return text;
    }

    TiffMessageSink* target_;
    std::string temporaryPath_;
    std::string outputPath_;
};

// Passes reports on to whichever log is current: the reports of reading the input's next
// directory belong after the page before it.
class SwitchedSink : public TiffMessageSink {
public:
    void TiffError(const std::string& module, const std::string& text) override {
        if (target) target->TiffError(module, text);
    }
    void TiffWarning(const std::string& module, const std::string& text) override {
        if (target) target->TiffWarning(module, text);
    }
    TiffMessageSink* target = nullptr;
};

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
};

using TokenPtr = std::unique_ptr<Token>;

// Walks one input's directories, one page at a time; the page's pixels are read elsewhere.
class PageWalk {
public:
    explicit PageWalk(std::shared_ptr<FileWork> file) : file_(std::move(file)) {}

    bool Open() {
        sink_.target = &file_->openMessages;
        input_ = OpenTiff(file_->job->input, "r", &sink_);
        sink_.target = nullptr;
        return static_cast<bool>(input_);
    }

    bool Done() const { return !input_; }

    TokenPtr Next() {
        auto token = std::make_unique<Token>();
        token->file = file_;
        token->firstOfFile = index_ == 0;
        token->where = {file_->job->input, TIFFCurrentDirOffset(input_.get()), index_};
        sink_.target = &token->nextDirectoryMessages;
        if (TIFFReadDirectory(input_.get())) {
            ++index_;
        } else {
            token->lastPage = true;
            input_.reset();
        }
        sink_.target = nullptr;
        return token;
    }

private:
    std::shared_ptr<FileWork> file_;
    SwitchedSink sink_;
    TiffHandle input_;
    int32_t index_ = 0;
};

void Prepare(Token& token, const RunSettings& settings) {
    try {
        token.ready = PreparePage(token.where, settings.settings, token.file->job->output,
                                  token.page, token.pageMessages);
    } catch (const std::bad_alloc&) {
        token.ready = false;
        token.page = PreparedPage{};
        token.pageMessages.TiffError(token.where.path,
                                     "Not enough memory to read page " +
                                         std::to_string(token.where.index + 1) +
                                         "; it is left out");
    }
}

// The run's first stage: the decisions for each file, in list order, and the walk through the
// directories of the file being read.
class Admission {
public:
    Admission(const std::vector<FileJob>& files, const RunSettings& settings,
              const std::atomic<bool>& stop)
        : files_(files), settings_(settings), stop_(stop) {}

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
        if (!settings_.overwrite &&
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
    const RunSettings& settings_;
    const std::atomic<bool>& stop_;
    size_t next_ = 0;
    bool ended_ = false;
    std::unique_ptr<PageWalk> walk_;
    std::set<std::string> claimed_;  // outputs that files before the next one will write
};

// The run's last stage: outputs assembled and put in place, log lines, reports and the
// observer's calls, one file after another in list order.
class Assembly {
public:
    Assembly(const RunSettings& settings, RunObserver& observer, std::atomic<bool>& stop)
        : settings_(settings), observer_(observer), stop_(stop) {}

    ~Assembly() { AbandonOutput(); }

    void Take(Token& token) {
        if (stopped_) return;
        if (token.firstOfFile && !observer_.BeginFile(token.file->index)) {
            outcome_.cancelled = true;
            Stop();
            return;
        }
        const FileJob& job = *token.file->job;
        switch (token.step) {
            case Step::Skip:
                Log("Skipping file that exists: %s\n", job.output.c_str());
                FileDone(*token.file, FileOutcome::Skipped);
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

    const RunOutcome& Outcome() const { return outcome_; }

    /// Lets the output in hand go, unfinished, and takes nothing more.
    void Abandon() {
        AbandonOutput();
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
            Prepare(*token, settings_);
            TakePage(*token);
        }
    }

    void OpenFailed(const FileWork& file) {
        file.openMessages.ReplayTo(settings_.messages);
        Log("Unable to open file: %s\n", file.job->input.c_str());
        Fail(file, FileOutcome::OpenFailed);
    }

    void TakePage(Token& token) {
        const FileJob& job = *token.file->job;
        if (token.firstOfFile) {
            token.file->openMessages.ReplayTo(settings_.messages);
            if (!BeginOutput(job)) {
                Fail(*token.file, FileOutcome::CreateFailed);
                return;
            }
        }
        token.pageMessages.ReplayTo(settings_.messages);
        if (token.ready && WritePreparedPage(output_.get(), outputState_, token.page)) {
            ++pagesWritten_;
        }
        token.page = PreparedPage{};  // its memory is not needed any more
        observer_.Yield();
        token.nextDirectoryMessages.ReplayTo(settings_.messages);
        ++pagesVisited_;
        if (!token.lastPage) return;

        const FileOutcome outcome = FinishOutput(job);
        if (outcome != FileOutcome::Processed) {
            Fail(*token.file, outcome);
            return;
        }
        Log("Processed %d images in %s\n", pagesVisited_, job.input.c_str());
        FileDone(*token.file, FileOutcome::Processed);
    }

    bool BeginOutput(const FileJob& job) {
        CreateFolderPath(job.output, true);
        temporaryPath_ = TemporaryPathFor(job.output);
        outputMessages_ =
            std::make_unique<OutputNameSink>(settings_.messages, temporaryPath_, job.output);
        if (!IsReadOnlyFile(job.output)) {
            output_ = OpenTiff(temporaryPath_, "w",
                               settings_.messages ? outputMessages_.get() : nullptr);
        }
        if (!output_) {
            RemoveFile(temporaryPath_);
            temporaryPath_.clear();
            Log("Unable to create file: %s\n", job.output.c_str());
            return false;
        }
        outputState_ = OutputFileState{};
        pagesWritten_ = 0;
        pagesVisited_ = 0;
        Log("Starting file: %s\n", job.input.c_str());
        return true;
    }

    // Closes the output and, when it is complete, puts it in place under its own name.
    FileOutcome FinishOutput(const FileJob& job) {
        // Closing writes the last directory; flushing first is the only way to hear that it
        // failed.
        const bool written = TIFFFlush(output_.get()) == 1;
        output_.reset();
        FileOutcome outcome = FileOutcome::Processed;
        if (!written) {
            outcome = FileOutcome::CreateFailed;
        } else if (pagesWritten_ != pagesVisited_ && IsSameFile(job.input, job.output)) {
            outcome = FileOutcome::InputKept;
        } else {
            std::error_code renameError;
            fs::rename(temporaryPath_, job.output, renameError);
            if (renameError) outcome = FileOutcome::CreateFailed;
        }
        if (outcome != FileOutcome::Processed) {
            RemoveFile(temporaryPath_);
            Log("Unable to create file: %s\n", job.output.c_str());
        }
        temporaryPath_.clear();
        return outcome;
    }

    // An output that is not finished never appears, not even as its temporary file.
    void AbandonOutput() {
        output_.reset();
        if (!temporaryPath_.empty()) RemoveFile(temporaryPath_);
        temporaryPath_.clear();
    }

    MARVANE_PRINTF_FORMAT(2, 3) void Log(const char* format, ...) {
        va_list args;
        va_start(args, format);
        LogMessageV(settings_.logFilePath, format, args);
        va_end(args);
        observer_.Yield();
    }

    void FileDone(const FileWork& file, FileOutcome outcome) {
        ++outcome_.done;
        observer_.FileDone(file.index, outcome);
    }

    void Fail(const FileWork& file, FileOutcome outcome) {
        outcome_.stoppedOnFailure = true;
        outcome_.failedIndex = file.index;
        outcome_.failure = outcome;
        Stop();
    }

    void Stop() {
        AbandonOutput();
        stopped_ = true;
        stop_.store(true);
    }

    const RunSettings& settings_;
    RunObserver& observer_;
    std::atomic<bool>& stop_;
    bool stopped_ = false;
    RunOutcome outcome_;
    // The output being assembled.
    TiffHandle output_;
    std::unique_ptr<OutputNameSink> outputMessages_;
    std::string temporaryPath_;
    OutputFileState outputState_;
    int pagesWritten_ = 0;
    int pagesVisited_ = 0;
};

// oneTBB runs no more threads than the machine has, whatever is asked; pages in flight are
// counted by the threads that really work on them.
int ThreadsFor(int jobs) {
    const int cores = std::max(1, tbb::info::default_concurrency());
    return jobs > 0 ? std::min(jobs, cores) : cores;
}

}  // namespace

RunOutcome RunFiles(const std::vector<FileJob>& files, const RunSettings& settings,
                    RunObserver& observer) {
    // Set by the last stage when the run stops; the other stages then let their work go.
    std::atomic<bool> stop{false};
    Admission admission(files, settings, stop);
    Assembly assembly(settings, observer, stop);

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
    const int threads = ThreadsFor(settings.jobs);
    tbb::task_arena arena(threads);
    GiveUp(&admission);
    GiveUp(&assembly);
    arena.execute([&] {
        tbb::parallel_pipeline(
            static_cast<size_t>(threads) * kPagesInFlightPerThread,
            tbb::make_filter<void, Token*>(
                tbb::filter_mode::serial_in_order,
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
                tbb::make_filter<Token*, Token*>(tbb::filter_mode::parallel,
                                                 Stage([&](Token* token) {
                                                     TakeOver(token);
                                                     try {
                                                         if (token->step == Step::Page &&
                                                             !stop.load()) {
                                                             Prepare(*token, settings);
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
    return assembly.Outcome();
}

}  // namespace marvane
