// One run from the options a front end gathered to its end notices and its review: the plan,
// the checks before anything is written, the question whether the inputs may be replaced, the
// log's checks and preparation, the review, the run (or the run of corrections), and what is
// told at its end. Both programs drive this one sequence; they only gather the options, answer
// the questions and show what they hear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/plan/RunPlan.h"
#include "batch/report/Corrections.h"
#include "batch/report/ReviewReport.h"
#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"
#include "batch/session/RunProblems.h"

namespace marvane {

/// What a front end asks a run to do.
struct RunRequest {
    RunOptions options;
    /// The folder of the run's review; empty: no review.
    std::string reviewFolder;
    /// A review that cannot be written there stops the start; otherwise the run goes on without.
    bool reviewRequired = false;
    /// A corrections file to apply; empty: an ordinary run.
    std::string correctionsPath;
    /// How to replace outputs that are there, in the front end's words ("--overwrite is not
    /// given"), for the notice that there was nothing to do.
    std::string overwriteWords;
    /// Where the review was to go, in words for the guard's notice when it could not be
    /// written ("beside the log file"); empty: nothing is said of it.
    std::string reviewPlace;
    /// Files an earlier run of the same request did before it was stopped (RunPlan::SetDoneBefore).
    std::vector<std::string> doneBefore;
};

/// Why a run did not start.
enum class RunRefusal {
    InputFolder,     ///< the specification's folder cannot be searched (reason)
    ReplacesInputs,  ///< the run would replace its inputs and the answer was no
    LogUnusable,     ///< the log would destroy or mix with something (path, reason)
    Corrections,     ///< the corrections cannot be applied (path, reason)
    LogUncreatable,  ///< the log cannot be created (path, reason)
    Review,          ///< a required review cannot be written in its folder (path)
};

/// The sentence for a refusal that names no control of a front end (LogUnusable, Corrections,
/// LogUncreatable); empty for the others.
std::string RefusalNotice(RunRefusal refusal, const std::string& path, const std::string& reason);

/// Hears a run's session: everything a run tells, and the questions and refusals before it.
class RunSessionListener : public RunListener {
public:
    /// The run would write outputs over its own inputs: true lets it.
    virtual bool ReplaceInputs() { return false; }
    /// The run does not start, and why (RefusalNotice words it, but for the refusals that
    /// name a front end's own controls: InputFolder, ReplacesInputs, Review).
    virtual void Refused(RunRefusal refusal, const std::string& path, const std::string& reason) {
        (void)refusal, (void)path, (void)reason;
    }
    /// With shards, in place of the log's preparation: false stops the start (said already).
    virtual bool BeginShare(RunPlan& plan) {
        (void)plan;
        return true;
    }
    /// The review found in folder could not be read back; this run's replaces it.
    virtual void EarlierReviewUnread(const std::string& folder, const std::string& problem) {
        (void)folder, (void)problem;
    }
};

/// One sentence of how a run ended; some head a list (the files passed over, one a line).
struct EndNotice {
    std::string text;
    std::vector<std::string> lines;
};

/// How a run ended, told once for both programs.
struct RunEnd {
    /// How the run ended other than its summary line, in order: what was left out or not
    /// listed, where it stopped, the files passed over, nothing to do, an unexpected error, a
    /// log not written whole, nothing matched.
    std::vector<EndNotice> notices;
    std::string summary;        ///< SummaryLine
    std::string guardNotice;    ///< GuardNotice; empty when the guard kept nothing
    bool reviewWritten = true;  ///< false: the review could not be written (reviewError)
    std::string reviewError;
};

/// Guarded pages the guard's notice names; the review lists them all.
inline constexpr size_t kGuardedPagesNamed = 3;

/// Lines of a notice named in its sentence where room is short (the window, the review).
inline constexpr size_t kNoticeLinesNamed = 5;

/// The notice as one sentence: its first letter a capital, its lines (at most named of them,
/// "; and N more (see the problems)" for the rest) after a colon, and a full stop.
std::string NoticeSentence(const EndNotice& notice, size_t named = SIZE_MAX);

class RunSession {
public:
    explicit RunSession(RunRequest request);
    ~RunSession();

    /// Plans the run and makes every check and asks every question before it; false when it
    /// must not start (listener heard why). Called on the thread that can ask.
    bool Prepare(RunSessionListener& listener);

    /// The run, or the run of the corrections; any thread, once, after Prepare. Never throws:
    /// an unexpected error ends the run and is told in the result.
    /// run, when given, runs the plan in place of RunPlan::Run (a front end's tests).
    RunResult Run(RunListener& listener,
                  const std::function<RunResult(const RunPlan&, RunListener&)>& run = {});

    /// After the run: its end notices, and its review (with those notices and the problems).
    /// resumable adds that starting the same run again goes on where a stopped run stopped.
    RunEnd Finish(const RunResult& result, bool resumable = false);

    const RunPlan& Plan() const { return *plan_; }
    /// The options as the run has them (a shard's log is its own).
    const RunOptions& Options() const { return plan_->Options(); }
    /// The review, when one is being written; null otherwise.
    const ReviewReport* Review() const { return review_.get(); }
    const std::string& ReviewFolder() const { return request_.reviewFolder; }
    /// The corrections applied, once Prepare has read them.
    const CorrectionRun& Corrections() const { return corrections_; }
    bool Correcting() const { return !request_.correctionsPath.empty(); }
    /// Every problem of the run, in order.
    const std::vector<RunProblem>& Problems() const { return problems_; }

private:
    class Relay;

    RunRequest request_;
    std::unique_ptr<RunPlan> plan_;
    std::unique_ptr<ReviewReport> review_;
    CorrectionRun corrections_;
    ProblemCollector collector_;
    std::vector<RunProblem> problems_;
    int guarded_ = 0;                        ///< pages on which the guard kept a side
    std::vector<std::string> firstGuarded_;  ///< the first of them, as "a.tif page 3"
};

}  // namespace marvane
