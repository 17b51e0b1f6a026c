#include "batch/run/OrderedRun.h"

#include <tbb/info.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "batch/log/LogFile.h"
#include "batch/log/LogLines.h"
#include "batch/output/OutputFile.h"
#include "batch/output/OutputNames.h"
#include "batch/output/OutputPath.h"
#include "batch/platform/Platform.h"
#include "batch/run/Exceptions.h"
#include "batch/run/FailureReason.h"
#include "batch/run/HandOver.h"
#include "batch/run/ListSurvey.h"
#include "batch/run/MemoryGate.h"
#include "batch/run/PageOptions.h"
#include "batch/run/RunProgress.h"
#include "tiffio/PageFiles.h"
#include "tiffio/PreparedPage.h"
#include "tiffio/TiffMessages.h"

namespace marvane {

namespace fs = std::filesystem;

namespace {

// Pages in flight per thread: enough to keep every thread busy while the output waits for a
// slow page, few enough that a long file is not decoded far ahead. A page in flight holds its
// rasters only while a thread works on it; waiting, it holds its encoded strip.
constexpr size_t kPagesInFlightPerThread = 3;
// Pages per thread surveyed beyond those in flight, among which the largest may be started ahead
// of their turn.
constexpr size_t kPagesLookedAhead = 4;

// A page prepared ahead of its turn, by whichever comes to it first: the task started for it, or
// the run's own stage when the page's turn comes.
class EarlyStart {
public:
    /// True for the one caller that is to prepare the page.
    bool Claim() { return !claimed_.exchange(true); }
    /// The page is prepared (or failed with error).
    void Finish(std::exception_ptr error) {
        const std::lock_guard<std::mutex> lock(lock_);
        done_ = true;
        error_ = std::move(error);
        finished_.notify_all();
    }
    /// Waits until the one preparing the page is done; what it failed with, if anything.
    std::exception_ptr Wait() {
        std::unique_lock<std::mutex> lock(lock_);
        finished_.wait(lock, [&] { return done_; });
        return error_;
    }

private:
    std::atomic<bool> claimed_{false};
    std::mutex lock_;
    std::condition_variable finished_;
    bool done_ = false;
    std::exception_ptr error_;
};

// What travels through the run for one page, or for a file that has no pages to go through.
struct Token : SurveyedStep {
    // Its share of the run's memory, held until the page is written or dropped; declared
    // first, so that it is given back after the page is gone.
    MemoryShare memory;
    bool ready = false;  // the page was prepared; otherwise it is left out
    PreparedPage page;
    TiffMessageLog pageMessages;
    bool refused = false;  // it needs more memory than the run may hold: left out
    PageRecord record;     // for the listeners, once the page is prepared
    // A page started ahead of its turn (EarlyStart), while its share counts as taken ahead.
    std::shared_ptr<EarlyStart> early;
    uint64_t aheadBytes = 0;
};

using TokenPtr = std::unique_ptr<Token>;

TokenPtr TokenFor(SurveyedStep step) {
    auto token = std::make_unique<Token>();
    static_cast<SurveyedStep&>(*token) = std::move(step);
    return token;
}

// A page that needs more memory than the run may hold at all is left out before it is read.
// Whether that is so is known from its directory alone.
bool RefuseIfTooLarge(Token& token, const MemoryGate& gate) {
    if (token.workingBytes <= gate.Limit()) return false;
    token.refused = true;
    token.pageMessages.OwnReport(
        true, token.where.path, MemoryRefusal(token.where.index, token.workingBytes, gate.Limit()));
    return true;
}

// A page that runs out of memory is left out by PreparePage, which says so; out of memory
// anywhere else in a run stops it like any other exception (see RunFiles).
void Prepare(Token& token, const RunOptions& options, RunListener& listener) {
    if (token.refused) return;
    const PrepareOptions prepare =
        PrepareOptionsFor(options, token.file->job->input, token.where.index);
    token.ready = PreparePage(token.where, options.settings, token.file->job->output, token.page,
                              token.pageMessages, DecodeRoute::Fastest, prepare);
    if (!token.ready) return;
    PageRecord& record = token.record;
    static_cast<PageFacts&>(record) = token.page.facts;
    record.input = token.file->job->input;
    record.output = token.file->job->output;
    record.page = token.where.index;
    record.exact = options.exact;
    record.thumbnail = std::move(token.page.thumbnail);
    record.preview = std::move(token.page.preview);
    listener.PagePrepared(record);
}

// Prepares a page in its stage of the run, or ahead of its turn, and keeps of its share what
// the prepared page holds until it is written.
void PrepareAndKeep(Token& token, const RunOptions& options, RunListener& listener) {
    Prepare(token, options, listener);
    // Prepared, the page holds far less until it is written.
    token.memory.Keep(token.ready ? PreparedPageBytes(token.page) : 0);
}

// The run's first stage: the steps of the run in list order, as the survey found them, each
// page with its share of the run's memory. Pages much larger than the one in turn are started
// ahead of it on the threads' spare time, so that the largest pages of a list do not run alone
// at its end.
class Admission {
public:
    /// startEarly runs a token's EarlyStart on one of the run's threads.
    Admission(ListSurvey& survey, const std::atomic<bool>& stop, MemoryGate& memory, int threads,
              std::function<void(Token*)> startEarly)
        : survey_(survey),
          stop_(stop),
          memory_(memory),
          earlyAtOnce_(threads > 1 ? static_cast<size_t>(threads) : 0),
          startEarly_(std::move(startEarly)) {}

    TokenPtr Next() {
        if (stop_.load()) return nullptr;
        SurveyedStep step;
        if (!survey_.Next(step)) return nullptr;
        TokenPtr token;
        if (const auto started = early_.find(step.sequence); started != early_.end()) {
            token = std::move(started->second);
            early_.erase(started);
            memory_.Reached(token->aheadBytes);
        } else {
            token = Admit(TokenFor(std::move(step)));
        }
        if (earlyAtOnce_ > 0) StartEarly(token->step == Step::Page ? token->workingBytes : 0);
        return token;
    }

private:
    // A page waits here for its share of the run's memory. Shares are taken in list order, so
    // every page holding one comes before it and goes on without waiting for it, but for shares
    // taken ahead, which leave room for every page before them (MemoryGate::TakeAhead).
    TokenPtr Admit(TokenPtr token) {
        if (token->step == Step::ReadLater) {
            // Read page by page where the output is assembled, once every page before it has
            // gone: it holds the whole budget, one page at a time.
            token->memory = MemoryShare(memory_, memory_.Limit());
        } else if (token->step == Step::Page && !RefuseIfTooLarge(*token, memory_)) {
            token->memory = MemoryShare(memory_, token->workingBytes);
        }
        return token;
    }

    // Starts the pages surveyed beyond the one in turn that take at least twice its memory (a
    // measure of their work), a few at a time, where their memory can be held ahead.
    void StartEarly(uint64_t inTurn) {
        if (early_.size() >= earlyAtOnce_) return;
        std::vector<SurveyedStep> chosen;
        std::vector<uint64_t> needs;  // for each, the most a page before it still takes
        uint64_t need = 0;            // the most any page before the next one chosen takes
        survey_.LookAhead([&](const SurveyedStep& step) {
            if (step.step == Step::ReadLater) return false;  // it takes the whole budget
            if (step.step != Step::Page || step.workingBytes > memory_.Limit()) return true;
            const bool started = early_.count(step.sequence) != 0;
            if (!started && step.workingBytes >= 2 * std::max<uint64_t>(inTurn, 1) &&
                early_.size() + chosen.size() < earlyAtOnce_) {
                chosen.push_back(step);
                needs.push_back(need);
            }
            if (!started) need = std::max(need, step.workingBytes);
            return early_.size() + chosen.size() < earlyAtOnce_;
        });
        for (size_t i = 0; i < chosen.size(); ++i) {
            const uint64_t bytes = chosen[i].workingBytes;
            MemoryShare share = MemoryShare::Ahead(memory_, bytes, needs[i]);
            if (!share.Held()) break;  // nor would the ones after it
            TokenPtr token = TokenFor(std::move(chosen[i]));
            token->memory = std::move(share);
            token->aheadBytes = bytes;
            token->early = std::make_shared<EarlyStart>();
            Token* started = token.get();
            early_.emplace(token->sequence, std::move(token));
            startEarly_(started);
        }
    }

    ListSurvey& survey_;
    const std::atomic<bool>& stop_;
    MemoryGate& memory_;
    const size_t earlyAtOnce_;  // pages started ahead at most at once; 0: none
    std::function<void(Token*)> startEarly_;
    std::map<uint64_t, TokenPtr> early_;  // started ahead, by their place among the steps
};

// The run's last stage: outputs assembled and put in place, log lines, reports and progress,
// one file after another in list order.
class Assembly {
public:
    Assembly(const std::vector<FileJob>& files, const RunOptions& options, ProgressReport& progress,
             RunListener& listener, std::atomic<bool>& stop, const MemoryGate& memory)
        : files_(files),
          options_(options),
          progress_(progress),
          stop_(stop),
          memory_(memory),
          listener_(listener),
          output_(&listener) {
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
                Skip(job);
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

    RunResult Result() {
        EndLog();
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
        PageWalk walk(file, options_);
        if (!walk.Open()) {
            OpenFailed(*file);
            return;
        }
        while (!stopped_ && !file->failed && !walk.Done()) {
            const TokenPtr token = TokenFor(walk.Next());
            RefuseIfTooLarge(*token, memory_);  // the file's token holds the whole budget
            Prepare(*token, options_, listener_);
            TakePage(*token);
        }
    }

    void OpenFailed(FileWork& file) {
        file.openMessages.ReplayTo(&listener_);
        Log(loglines::kUnableToOpen, file.job->input.c_str());
        Fail(file, FileOutcome::OpenFailed);
    }

    void TakePage(Token& token) {
        const FileJob& job = *token.file->job;
        if (token.file->failed) return;
        if (!token.firstOfFile && progress_.StopAfterPage()) {
            // Stopped between two pages of a file: its output is not whole, so it goes.
            result_.cancelled = true;
            result_.stoppedIn = job.input;
            result_.stoppedAfterPage = token.where.index;
            Stop();
            return;
        }
        if (token.firstOfFile) {
            token.file->openMessages.ReplayTo(&listener_);
            if (!options_.dryRun && ReplacesAnotherInput(job)) {
                CreateFailed(*token.file, FileOutcome::CreateFailed,
                             {CreateFailure::Step::OtherInput, job.output, 0});
                return;
            }
            if (!options_.dryRun && !output_.Create(job.output, options_.overwrite)) {
                CreateFailed(*token.file, FileOutcome::CreateFailed, output_.Failure());
                return;
            }
            pagesVisited_ = 0;
            pagesKeptWhole_ = 0;
            pagesGuarded_ = 0;
            Log(loglines::kStarting, job.input.c_str());
        }
        progress_.BeginPage(token.where.index);
        token.pageMessages.ReplayTo(&listener_, token.where.index);
        const bool written = token.ready && (options_.dryRun || output_.Append(token.page));
        if (token.ready && !written) {
            // The library has said what went wrong with the output; this says which page.
            listener_.Report(OwnAccount(true, job.input,
                                        "Page " + std::to_string(token.where.index + 1) +
                                            " could not be written to " + job.output +
                                            "; it is left out",
                                        token.where.index));
        }
        // A page left out, or kept only as its input stores it, is a page with problems; an
        // input with a page kept whole (damaged, or in a layout that cannot be cropped) is never
        // replaced by its output.
        if (!written || token.page.damaged || token.page.keptWhole) ++result_.pagesWithProblems;
        if (written && (token.page.keptWhole || token.page.damaged)) ++pagesKeptWhole_;
        if (written && options_.dryRun) ++result_.pagesWritten;  // the pages it would write
        if (token.ready) PageDone(token);
        LetGoOfPreparedPage(token.page);  // its memory is not needed any more
        progress_.PageDone();
        token.nextDirectoryMessages.ReplayTo(&listener_);
        ++pagesVisited_;
        if (!token.lastPage) return;
        // The pages that could not be read count as one more page with problems, of which the
        // message above tells.
        if (token.chainBroken) ++result_.pagesWithProblems;
        if (options_.dryRun) {
            // What a real run would have done with the file.
            ++result_.filesProcessed;
            result_.pagesGuarded += pagesGuarded_;
            result_.lastFile = job.input;
            progress_.FileDone();
            return;
        }

        if (output_.PagesAppended() == 0) {
            // Not one page to write: no output at all, rather than an empty file that a later
            // run would take for one already done.
            output_.Abandon();
            CreateFailed(*token.file, FileOutcome::NoPages);
            return;
        }
        const FileOutcome outcome = output_.Finish(
            job.input,
            !token.chainBroken && output_.PagesAppended() == pagesVisited_ && pagesKeptWhole_ == 0);
        if (outcome == FileOutcome::Skipped) {
            Skip(job);  // a file appeared at the output's place during the run, and is kept
            return;
        }
        if (outcome != FileOutcome::Processed) {
            CreateFailed(*token.file, outcome, output_.Failure());
            return;
        }
        Log(loglines::kProcessed, pagesVisited_, job.input.c_str());
        ++result_.filesProcessed;
        result_.pagesWritten += output_.PagesAppended();
        result_.pagesGuarded += pagesGuarded_;
        result_.lastFile = job.input;
        progress_.FileDone();
    }

    void Skip(const FileJob& job) {
        if (options_.freshLog && !logStarted_ && !options_.dryRun) {
            skipsWaiting_.push_back(static_cast<size_t>(&job - files_.data()));
        } else {
            Log(loglines::kSkipping, job.output.c_str());
        }
        ++result_.filesSkipped;
        result_.lastFile = job.input;
        progress_.FileDoneBefore();
    }

    void CreateFailed(FileWork& file, FileOutcome outcome, const CreateFailure& failure = {}) {
        file.createFailure = failure;
        Log(loglines::kUnableToCreate, file.job->output.c_str());
        Fail(file, outcome);
    }

    void PageDone(const Token& token) {
        // Counted once the output is this run's: another run may put its own in place first.
        if (IsGuarded(token.record)) ++pagesGuarded_;
        listener_.PageDone(token.record);
    }

    /// At the end: the log of a run that only skipped files, unless an earlier log is there,
    /// which is then left as it was.
    void EndLog() {
        if (!options_.freshLog || logStarted_ || options_.dryRun || options_.logFilePath.empty())
            return;
        if (platform::KindAt(options_.logFilePath) != platform::FileKind::Missing) {
            result_.logKept = true;
            return;
        }
        if (!skipsWaiting_.empty()) StartLog();
    }

    MARVANE_PRINTF_FORMAT(2, 3) void Log(const char* format, ...) {
        if (options_.dryRun) return;
        if (options_.freshLog && !logStarted_) StartLog();
        va_list args;
        va_start(args, format);
        if (!LogMessageV(options_.logFilePath, format, args)) result_.logFailed = true;
        va_end(args);
    }

    // The run's first line replaces an earlier log, after the skipped files before it.
    void StartLog() {
        logStarted_ = true;
        if (options_.logFilePath.empty()) return;
        std::FILE* file = platform::OpenFile(options_.logFilePath, "wb");
        if (!file || std::fclose(file) != 0) result_.logFailed = true;
        for (const size_t index : skipsWaiting_)
            Log(loglines::kSkipping, files_[index].output.c_str());
        std::vector<size_t>().swap(skipsWaiting_);
    }

    // An output never replaces a listed input other than its own: that input would be read
    // afterwards as this output, or has been read already and would be lost. The inputs' places
    // are worked out only when an output finds a file in its way.
    bool ReplacesAnotherInput(const FileJob& job) {
        std::error_code error;
        if (!fs::exists(platform::PathOf(job.output), error) ||
            fs::equivalent(platform::PathOf(job.input), platform::PathOf(job.output), error)) {
            return false;
        }
        if (inputKeys_.empty()) {
            for (const FileJob& file : files_) inputKeys_.insert(PathKey(file.input));
        }
        return inputKeys_.count(PathKey(job.output)) != 0;
    }

    void Fail(FileWork& file, FileOutcome outcome) {
        if (result_.filesFailed++ == 0) {
            result_.failure = outcome;
            result_.failedInput = file.job->input;
            result_.failedOutput = file.job->output;
            result_.failureReason = FailureReason(outcome, file.job->input, file.job->output,
                                                  file.openFailure, file.createFailure);
        }
        result_.lastFile = file.job->input;
        const std::string reason = result_.filesFailed == 1
                                       ? result_.failureReason
                                       : FailureReason(outcome, file.job->input, file.job->output,
                                                       file.openFailure, file.createFailure);
        progress_.FileFailed(*file.job, outcome, reason);
        if (options_.keepGoing) {
            result_.passedOver.push_back({file.job->input, file.job->output, outcome, reason});
            file.failed = true;
            output_.Abandon();
            progress_.PassOver();
            return;
        }
        result_.stoppedOnFailure = true;
        Stop();
    }

    void Stop() {
        output_.Abandon();
        stopped_ = true;
        stop_.store(true);
    }

    const std::vector<FileJob>& files_;
    const RunOptions& options_;
    ProgressReport& progress_;
    std::atomic<bool>& stop_;
    std::set<std::string> inputKeys_;  // where the listed inputs are, once needed
    const MemoryGate& memory_;
    bool stopped_ = false;
    RunResult result_;
    RunListener& listener_;
    OutputFile output_;  // the output being assembled
    int pagesVisited_ = 0;
    int pagesKeptWhole_ = 0;  // of the file in hand: copied through, not cropped
    int pagesGuarded_ = 0;    // of the file in hand
    // Until the first line other than a skip, the log is not touched: the files skipped so
    // far wait here, by their place in the list.
    bool logStarted_ = false;
    std::vector<size_t> skipsWaiting_;
};

// oneTBB runs no more threads than the machine has, whatever is asked; pages in flight are
// counted by the threads that really work on them.
int ThreadsFor(int jobs) {
    const int cores = std::max(1, tbb::info::default_concurrency());
    return jobs > 0 ? std::min(jobs, cores) : cores;
}

}  // namespace

RunResult RunFiles(const std::vector<FileJob>& files, const RunOptions& options,
                   RunListener& listener) {
    const auto started = std::chrono::steady_clock::now();
    MemoryGate memory(options.maxMemory > 0 ? options.maxMemory : DefaultMaxMemory());
    const int threads = ThreadsFor(options.jobs);
    // The survey reads ahead the pages in flight and those that may be started ahead of them.
    ListSurvey survey(files, options,
                      static_cast<size_t>(threads) * (kPagesInFlightPerThread + kPagesLookedAhead));
    ProgressReport report(files, listener, options.pageProgress, survey);
    report.Start();
    // Set by the last stage when the run stops; the other stages then let their work go.
    std::atomic<bool> stop{false};
    // Each thread's heap may keep up to two of its 64 MiB regions free for the next page.
    const auto threadHeaps =
        (uint64_t{128} << 20) * static_cast<uint64_t>(ThreadsFor(options.jobs));
    if (memory.Limit() < threadHeaps) {
        LetThreadHeapsShrink();
    }
    // Pages started ahead of their turn run as tasks of their own on the run's threads.
    tbb::task_group earlyTasks;
    const auto startEarly = [&](Token* token) {
        std::shared_ptr<EarlyStart> early = token->early;
        GiveUp(token);
        earlyTasks.run(Stage([&options, &listener, &stop, token, early] {
            if (!early->Claim()) return;  // its turn came first
            TakeOver(token);
            std::exception_ptr error;
            try {
                if (!stop.load()) PrepareAndKeep(*token, options, listener);
            } catch (...) {
                error = std::current_exception();
            }
            GiveUp(token);
            early->Finish(error);
        }));
    };
    Admission admission(survey, stop, memory, threads, startEarly);
    Assembly assembly(files, options, report, listener, stop, memory);

    // An exception in a stage stops the run; every page in flight still reaches the last stage,
    // which lets it go, and the run ends as any other, with the exception as its error.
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
                            if (token->early && !token->early->Claim()) {
                                // Started ahead: done, or soon.
                                if (const std::exception_ptr error = token->early->Wait())
                                    std::rethrow_exception(error);
                                TakeOver(token);
                            } else if (token->step == Step::Page && !stop.load()) {
                                PrepareAndKeep(*token, options, listener);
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
        // The pages started ahead that the run never reached (it stopped) are let go below.
        earlyTasks.wait();
    });
    TakeOver(&admission);
    TakeOver(&assembly);
    RunResult result = assembly.Result();
    if (failure) {
        assembly.Abandon();
        result.error = DescribeException(failure);
    }
    report.Finish();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    result.seconds = took.count();
    return result;
}

}  // namespace marvane
