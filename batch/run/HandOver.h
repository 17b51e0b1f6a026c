// How the run's stages and pages pass from one of oneTBB's threads to another, as the
// sanitizers see it. Inside the run only.
#pragma once

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace marvane {

// oneTBB passes the run's stages and pages from thread to thread through synchronization of
// its own, in a library that ThreadSanitizer does not see into. Each hand-over is therefore
// also told to the sanitizer: whoever gives something up releases it, whoever takes it over
// acquires it. Nothing happens in other builds.
inline void GiveUp(const void* what) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(what));
#else
    (void)what;
#endif
}

inline void TakeOver(const void* what) {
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

}  // namespace marvane
