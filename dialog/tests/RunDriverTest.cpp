// A run on the dialog's worker thread: its events arrive in the order the run made them, its
// end last, and Stop reaches the run.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>

#include "batch/tests/TestFolder.h"
#include "batch/tests/TinyTiff.h"
#include "dialog/RunDriver.h"
#include "dialog/Settings.h"
#include "dialog/StartRun.h"

namespace marvane::dialog {
namespace {

using testing::TestFolder;
using testing::TinyPage;

// The window's side: events queued by the worker, taken one at a time on the test's thread.
class EventQueue {
public:
    void Post(RunEvent event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        arrived_.notify_all();
    }
    /// Every event up to the run's end; fails the test after a minute.
    std::vector<RunEvent> UntilEnded() {
        std::vector<RunEvent> taken;
        std::unique_lock lock(mutex_);
        while (true) {
            if (!arrived_.wait_for(lock, std::chrono::minutes(1),
                                   [&] { return !events_.empty(); })) {
                ADD_FAILURE() << "the run never ended";
                return taken;
            }
            taken.push_back(std::move(events_.front()));
            events_.pop_front();
            if (taken.back().kind == RunEvent::Kind::Ended) return taken;
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<RunEvent> events_;
};

std::shared_ptr<RunSession> Prepared(const TestFolder& dir, ResumePoint& resume) {
    StartFields fields;
    fields.inputSpec = dir / "in/*.tif";
    fields.outputFolder = dir / "out";
    fields.logFile = dir / "run.log";
    fields.optionFlags = kKeepGoingFlag;
    StartDecision decision = DecideStart(fields, {}, resume);
    auto session = std::make_shared<RunSession>(decision.request);
    RunSessionListener quiet;
    if (!session->Prepare(quiet)) return nullptr;
    return session;
}

TEST(RunDriverTest, EventsArriveInOrderWithTheEndLast) {
    TestFolder dir;
    std::filesystem::create_directories(dir.root() / "in");
    ASSERT_TRUE(testing::WriteTinyTiff(dir / "in/a.tif", {TinyPage::Grey}, 120, 90));
    ASSERT_TRUE(
        testing::WriteTinyTiff(dir / "in/b.tif", {TinyPage::Grey, TinyPage::Undecodable}, 120, 90));
    ResumePoint resume;
    auto session = Prepared(dir, resume);
    ASSERT_TRUE(session);

    EventQueue queue;
    RunDriver driver([&](RunEvent event) { queue.Post(std::move(event)); });
    driver.Start(session);
    const std::vector<RunEvent> events = queue.UntilEnded();
    driver.Join();
    ASSERT_FALSE(events.empty());
    const RunEvent& end = events.back();
    ASSERT_EQ(end.kind, RunEvent::Kind::Ended);
    EXPECT_FALSE(end.result.cancelled);
    EXPECT_EQ(end.result.filesProcessed, 2);

    int problems = 0, finished = 0;
    for (const RunEvent& event : events) {
        if (event.kind == RunEvent::Kind::Problem) {
            ++problems;
            EXPECT_EQ(event.problem.file, dir / "in/b.tif");
            EXPECT_EQ(event.problem.page, 1);
        }
        if (event.kind == RunEvent::Kind::Progress && event.snapshot.finished) ++finished;
    }
    EXPECT_EQ(problems, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(std::filesystem::exists(dir.root() / "out" / "a.tif"));
    EXPECT_TRUE(std::filesystem::exists(dir.root() / "run.log"));
}

TEST(RunDriverTest, StopReachesTheRunAndTheDriverCanRunAgain) {
    TestFolder dir;
    std::filesystem::create_directories(dir.root() / "in");
    ASSERT_TRUE(testing::WriteTinyTiff(dir / "in/a.tif", {TinyPage::Grey}, 120, 90));
    ResumePoint resume;
    EventQueue queue;
    RunDriver driver([&](RunEvent event) { queue.Post(std::move(event)); });
    // The run waits for Stop: it ends only once the listener tells it to.
    const auto waitForStop = [](const RunPlan&, RunListener& listener) {
        RunResult result;
        while (!listener.StopAfterPage()) std::this_thread::yield();
        result.cancelled = listener.CancelRequested();
        return result;
    };
    driver.Start(Prepared(dir, resume), waitForStop);
    EXPECT_TRUE(driver.Going());
    driver.StopAfterPage();
    std::vector<RunEvent> events = queue.UntilEnded();
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.back().result.cancelled);
    driver.Join();
    EXPECT_FALSE(driver.Going());

    // A second run on the same driver starts without a stop asked for.
    driver.Start(Prepared(dir, resume));
    events = queue.UntilEnded();
    ASSERT_FALSE(events.empty());
    EXPECT_FALSE(events.back().result.cancelled);
}

}  // namespace
}  // namespace marvane::dialog
