// The full-frame page the engine's benchmarks time: of the generator's full-frame pages of a
// size, the one with the widest side borders among the first 64 seeds, the case in which the
// edge searches measure the most windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/Engine.h"
#include "tools/SampleGen.h"

namespace marvane::bench {

// Dark run from the left and from the right of the middle row.
inline uint32_t SideBorderWidth(const PageRaster& page) {
    const uint32_t* row = page.pixels.data() + static_cast<size_t>(page.height / 2) * page.width;
    uint32_t left = 0;
    while (left < page.width && IsBlack(row[left])) ++left;
    uint32_t right = 0;
    while (right < page.width && IsBlack(row[page.width - 1 - right])) ++right;
    return left + right;
}

inline PageRaster WidestFullFramePage(uint32_t width, uint32_t height) {
    PageRaster widest;
    uint32_t widestBorders = 0;
    for (uint32_t seed = 1; seed <= 64; ++seed) {
        PageRaster page = samples::GeneratePage({.width = width,
                                                 .height = height,
                                                 .border = samples::BorderShape::FullFrame,
                                                 .seed = seed});
        const uint32_t borders = SideBorderWidth(page);
        if (borders > widestBorders) {
            widestBorders = borders;
            widest = std::move(page);
        }
    }
    return widest;
}

}  // namespace marvane::bench
