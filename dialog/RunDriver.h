// A run of the dialog on a worker thread: what the run tells its listener becomes plain
// events, handed to the front end, which shows them on its own thread in the order they came.
// Nothing here waits for the user: a run left alone goes on to its end.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "batch/run/RunListener.h"
#include "batch/session/RunSession.h"

namespace marvane::dialog {

/// One thing a run told: a snapshot of its progress, a problem, or its end.
struct RunEvent {
    enum class Kind { Progress, Problem, Ended };
    Kind kind = Kind::Progress;
    RunSnapshot snapshot;  ///< Progress
    RunProblem problem;    ///< Problem
    RunResult result;      ///< Ended: the last event of a run
};

class RunDriver {
public:
    /// Called on the worker thread for every event; it hands the event to the window's thread
    /// (a queued call, a posted message) and returns at once.
    using Post = std::function<void(RunEvent)>;
    /// Carries out a planned run; on the worker thread.
    using BatchRunner = std::function<RunResult(const RunPlan&, RunListener&)>;

    explicit RunDriver(Post post);
    /// Stops a run that is still going, after its current file, and waits for it.
    ~RunDriver();
    RunDriver(const RunDriver&) = delete;
    RunDriver& operator=(const RunDriver&) = delete;

    /// Runs the prepared session; run, when given, runs the plan in place of RunPlan::Run.
    void Start(std::shared_ptr<RunSession> session, BatchRunner run = {});
    /// Stop: the run stops after the page in hand, or before the next file.
    void StopAfterPage();
    /// The run stops after its current file.
    void StopAfterFile();
    /// Waits for the worker; called once its Ended event has arrived, or to stop for good.
    void Join();
    bool Going() const { return worker_.joinable(); }

private:
    class Listener;

    Post post_;
    std::unique_ptr<Listener> listener_;
    std::thread worker_;
};

}  // namespace marvane::dialog
