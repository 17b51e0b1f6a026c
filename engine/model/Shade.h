// Shade: where uneven light (a camera's lamp, a curled page, a vignetted corner) darkens part of
// the paper, the paper's tone judged block by block there, so that the shaded paper is paper.
//
// Notes (docs/measuring.md, section 7, "Tones"):
//  1. A block is two cells a side. Its level is the light quarter's lowest level of its pixels
//     (every fourth pixel of every fourth row): the paper's, even where a third of it is ink.
//  2. The shaded paper is grown from the blocks at the page's paper tone, block to block, over
//     levels that fall by at most kShadeStep from one block to the next: light fades smoothly
//     across paper, while the paper's edge against a surround is a step. It never reaches below
//     a third of the paper's level, nor to within kAboveBackground of the background's.
//  3. Where the blocks so reached that lie clearly darker than the page's paper tone hold no
//     broad region (two blocks deep on every side, a five-hundredth of the page), the page's
//     own tones hold everywhere, as on an evenly lit page. Elsewhere, a reached block's paper
//     tone is the page's scaled by its level over the paper's (light multiplies the paper's
//     reflectance), and its ink tone the page's, lowered only as far as it must stay below that.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/BlackCounts.h"
#include "engine/Engine.h"
#include "engine/model/Tones.h"

namespace marvane::model {

/// The tones of a page block by block: a raster's pixel is ink below its block's ink tone, and
/// not paper below its paper tone.
struct Shade {
    uint32_t block = 0;                ///< pixels a side; 0 where the page's tones hold everywhere
    uint64_t columns = 0;              ///< blocks across
    std::vector<uint32_t> inkBelow;    ///< each block's ink tone, luma scaled by 1000
    std::vector<uint32_t> paperBelow;  ///< and its not-paper tone

    bool Active() const { return block != 0; }
    uint64_t At(uint64_t x, uint64_t y) const { return y / block * columns + x / block; }
};

/// The page's shade at blocks of two cells of side cell, from its tones and the histogram of
/// levels they were found from; inactive where the light is even.
Shade FindShade(const PageRaster& page, const Tones& tones, const LevelHistogram& histogram,
                uint32_t cell, MemoryBudget& budget);

/// The lowest level of the lightest quarter of count samples (count / 4 + 1 of them): the one
/// at count - 1 - count / 4 in their order. The samples may be reordered.
uint8_t LightQuarterLevel(uint8_t* samples, uint64_t count);

/// Each block's level (0 to 255, blocks of side block across columns): the lowest level of the
/// lightest quarter of its sampled pixels.
std::vector<uint8_t> BlockLevels(const PageRaster& page, uint32_t block, uint64_t columns,
                                 uint64_t rows, MemoryBudget& budget);

/// Which blocks are paper in shade: grown from those at least at seedLevel over neighbours
/// whose level is at most step below the block they are reached from, and at least floor.
std::vector<uint8_t> ShadedPaper(const std::vector<uint8_t>& levels, uint64_t columns,
                                 uint64_t rows, uint32_t seedLevel, uint32_t step, uint32_t floor,
                                 MemoryBudget& budget);

}  // namespace marvane::model
