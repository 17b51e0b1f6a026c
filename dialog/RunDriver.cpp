#include "dialog/RunDriver.h"

namespace marvane::dialog {

class RunDriver::Listener final : public RunListener {
public:
    explicit Listener(const Post& post) : post_(post) {}

    void Update(const RunSnapshot& snapshot) override {
        RunEvent event;
        event.kind = RunEvent::Kind::Progress;
        event.snapshot = snapshot;
        post_(std::move(event));
    }
    void Problem(const RunProblem& found) override {
        RunEvent event;
        event.kind = RunEvent::Kind::Problem;
        event.problem = found;
        post_(std::move(event));
    }
    bool CancelRequested() override { return cancel_.load(); }
    bool StopAfterPage() override { return stopAfterPage_.load(); }

    void RequestStopAfterPage() {
        stopAfterPage_.store(true);
        cancel_.store(true);
    }
    void RequestCancel() { cancel_.store(true); }

private:
    const Post& post_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> stopAfterPage_{false};
};

RunDriver::RunDriver(Post post) : post_(std::move(post)) {}

RunDriver::~RunDriver() {
    StopAfterFile();
    Join();
}

void RunDriver::Start(std::shared_ptr<RunSession> session, BatchRunner run) {
    Join();
    listener_ = std::make_unique<Listener>(post_);
    worker_ = std::thread([this, session = std::move(session), run = std::move(run)] {
        RunEvent end;
        end.kind = RunEvent::Kind::Ended;
        end.result = session->Run(*listener_, run);
        post_(std::move(end));
    });
}

void RunDriver::StopAfterPage() {
    if (listener_) listener_->RequestStopAfterPage();
}

void RunDriver::StopAfterFile() {
    if (listener_) listener_->RequestCancel();
}

void RunDriver::Join() {
    if (worker_.joinable()) worker_.join();
}

}  // namespace marvane::dialog
