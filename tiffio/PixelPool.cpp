#include "tiffio/PixelPool.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace marvane {

namespace {

// As many blocks as pages are ever worked on at once, within reason.
constexpr size_t kMostKept = 64;

std::mutex gLock;
std::vector<std::vector<uint32_t>> gKept;

}  // namespace

std::vector<uint32_t> TakePagePixels(uint64_t count) {
    const std::lock_guard<std::mutex> lock(gLock);
    if (gKept.empty()) return {};
    auto best = gKept.end();
    auto largest = gKept.begin();
    for (auto it = gKept.begin(); it != gKept.end(); ++it) {
        if (it->capacity() > largest->capacity()) largest = it;
        if (it->capacity() >= count && (best == gKept.end() || it->capacity() < best->capacity())) {
            best = it;
        }
    }
    if (best == gKept.end()) best = largest;
    std::vector<uint32_t> pixels = std::move(*best);
    gKept.erase(best);
    return pixels;
}

void GivePagePixels(std::vector<uint32_t> pixels) {
    if (pixels.capacity() == 0) return;
    std::vector<uint32_t> dropped;
    const std::lock_guard<std::mutex> lock(gLock);
    if (gKept.size() == kMostKept) {
        // The smallest goes.
        const auto smallest = std::min_element(
            gKept.begin(), gKept.end(),
            [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
        if (smallest->capacity() >= pixels.capacity()) return;
        dropped = std::move(*smallest);
        gKept.erase(smallest);
    }
    gKept.push_back(std::move(pixels));
}

void ReleasePagePixels() {
    std::vector<std::vector<uint32_t>> kept;
    {
        const std::lock_guard<std::mutex> lock(gLock);
        kept.swap(gKept);
    }
}

}  // namespace marvane
