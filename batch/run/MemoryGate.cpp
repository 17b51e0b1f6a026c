#include "batch/run/MemoryGate.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "batch/platform/Platform.h"
#include "tiffio/PixelPool.h"

namespace marvane {

uint64_t DefaultMaxMemory() {
    constexpr uint64_t kUnknown = uint64_t{1} << 30;
    const uint64_t physical = platform::PhysicalMemory();
    return physical > 0 ? physical / 2 : kUnknown;
}

std::string MemorySizeText(uint64_t bytes) {
    char text[64];
    if (bytes >= uint64_t{1} << 30) {
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1u << 30));
    } else if (bytes >= uint64_t{1} << 20) {
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1u << 20));
    } else {
        std::snprintf(text, sizeof text, "%" PRIu64 " bytes", bytes);
    }
    return text;
}

std::string MemoryRefusal(int32_t page, uint64_t bytes, uint64_t limit) {
    return "Page " + std::to_string(page + 1) + " needs " + MemorySizeText(bytes) +
           " of memory to process, more than the run's limit of " + MemorySizeText(limit) +
           "; it is left out";
}

void ReturnFreeMemory() {
    ReleasePagePixels();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void LetThreadHeapsShrink() {
    KeepPageBlocks(false);
#if defined(__GLIBC__)
    // The C library's own default.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}

void MemoryGate::Take(uint64_t bytes) {
    {
        std::unique_lock<std::mutex> lock(lock_);
        released_.wait(lock, [&] { return held_ == 0 || bytes <= limit_ - held_; });
        held_ += bytes;
        if (!MustReturnFree()) return;
    }
    // Before the page that takes this share allocates anything.
    if (returnFree_) returnFree_();
}

bool MemoryGate::MustReturnFree() {
    if (given_ <= limit_ - std::min(held_, limit_)) return false;
    given_ = 0;
    return true;
}

bool MemoryGate::TakeAhead(uint64_t bytes, uint64_t need) {
    {
        const std::lock_guard<std::mutex> lock(lock_);
        // Every page before this one then waits only for pages before it, as in Take: the
        // shares taken ahead and the largest of theirs fit the limit together.
        if (bytes > limit_ - std::min(held_, limit_) || need > limit_ || ahead_ > limit_ - need ||
            bytes > limit_ - need - ahead_) {
            return false;
        }
        held_ += bytes;
        ahead_ += bytes;
        if (!MustReturnFree()) return true;
    }
    if (returnFree_) returnFree_();
    return true;
}

void MemoryGate::Reached(uint64_t bytes) {
    const std::lock_guard<std::mutex> lock(lock_);
    ahead_ -= bytes;
}

// Told under the lock, and the destructor takes the lock once more: the last Give then ends
// before the gate goes away, also as the thread sanitizer sees it (the pipeline's own hand-over
// from the last worker to the run's thread is hidden from it).
void MemoryGate::Give(uint64_t bytes) {
    const std::lock_guard<std::mutex> lock(lock_);
    held_ -= bytes;
    given_ += bytes;
    released_.notify_all();
}

MemoryGate::~MemoryGate() { const std::lock_guard<std::mutex> lock(lock_); }

}  // namespace marvane
