#include "app/StopSignals.h"

#include <QTimer>
#include <atomic>
#include <csignal>

namespace marvane {

namespace {

// A handler may only set a lock-free atomic; the owner's timer looks at it.
std::atomic<bool> gStopAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int number) {
    std::signal(number, SIG_DFL);
    gStopAsked.store(true);
}

}  // namespace

void CallOnStopSignals(QObject* owner, std::function<void()> onStop) {
    gStopAsked.store(false);
    auto* watch = new QTimer(owner);
    watch->setInterval(100);
    QObject::connect(watch, &QTimer::timeout, owner, [onStop = std::move(onStop)] {
        if (gStopAsked.exchange(false)) onStop();
    });
    watch->start();
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGINT, OnStopSignal);
}

}  // namespace marvane
