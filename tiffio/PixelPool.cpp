#include "tiffio/PixelPool.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <utility>

namespace marvane {

namespace {

// As many blocks as pages are ever worked on at once, within reason.
constexpr size_t kMostKept = 64;
constexpr size_t kSmallest = size_t{1} << 20;
// A fresh block's room beyond the page that asks for it: an eighth more.
constexpr uint64_t kRoomDivisor = 8;

std::atomic<bool> gKeep{true};

// The blocks of one element type kept for the next pages.
template <typename T>
class Pool {
public:
    std::vector<T> Take(uint64_t count, uint64_t room) {
        std::vector<T> dropped;
        {
            const std::lock_guard<std::mutex> lock(lock_);
            auto best = kept_.end();
            auto largest = kept_.end();
            for (auto it = kept_.begin(); it != kept_.end(); ++it) {
                if (it->capacity() >= count &&
                    (best == kept_.end() || it->capacity() < best->capacity())) {
                    best = it;
                }
                if (largest == kept_.end() || it->capacity() > largest->capacity()) largest = it;
            }
            if (best != kept_.end()) {
                std::vector<T> block = std::move(*best);
                kept_.erase(best);
                return block;
            }
            // None holds the page: the largest, which the fresh block below will stand in for
            // (the next page of this size gets that instead), goes back to the system first.
            if (largest != kept_.end()) {
                dropped = std::move(*largest);
                kept_.erase(largest);
            }
        }
        dropped = {};
        // A smaller block would only be let go for a larger one. A fresh block has room for a
        // page somewhat larger than this one, so that the next page, of much the same size but
        // a little larger, fits it too; only what a page uses takes memory. Where that room
        // cannot be had, the caller asks for what the page needs, as it would without it.
        std::vector<T> fresh;
        if (gKeep.load() && count * sizeof(T) >= kSmallest) {
            try {
                fresh.reserve(static_cast<size_t>(std::max(count + count / kRoomDivisor, room)));
            } catch (const std::bad_alloc&) {
                fresh = {};
            }
        }
        return fresh;
    }

    void Give(std::vector<T> block) {
        // Small blocks the C library keeps well enough itself.
        if (!gKeep.load() || block.capacity() * sizeof(T) < kSmallest) return;
        std::vector<T> dropped;
        const std::lock_guard<std::mutex> lock(lock_);
        if (kept_.size() == kMostKept) {
            // The smallest goes.
            const auto smallest = std::min_element(
                kept_.begin(), kept_.end(),
                [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
            if (smallest->capacity() >= block.capacity()) return;
            dropped = std::move(*smallest);
            kept_.erase(smallest);
        }
        kept_.push_back(std::move(block));
    }

    void Release() {
        std::vector<std::vector<T>> kept;
        const std::lock_guard<std::mutex> lock(lock_);
        kept.swap(kept_);
    }

private:
    std::mutex lock_;
    std::vector<std::vector<T>> kept_;
};

Pool<uint32_t> gPixels;
Pool<uint8_t> gBytes;

}  // namespace

std::vector<uint32_t> TakePagePixels(uint64_t count, uint64_t room) {
    return gPixels.Take(count, room);
}

void GivePagePixels(std::vector<uint32_t> pixels) { gPixels.Give(std::move(pixels)); }

std::vector<uint8_t> TakePageBytes(uint64_t count, uint64_t room) {
    return gBytes.Take(count, room);
}

void GivePageBytes(std::vector<uint8_t> bytes) { gBytes.Give(std::move(bytes)); }

void KeepPageBlocks(bool keep) {
    gKeep.store(keep);
    if (!keep) ReleasePagePixels();
}

bool KeepingPageBlocks() { return gKeep.load(); }

void ReleasePagePixels() {
    gPixels.Release();
    gBytes.Release();
}

}  // namespace marvane
