// Shade: the paper's tone block by block where uneven light darkens part of it (Shade.h).
//
// Notes (docs/measuring.md, section 7, "Tones"):
//  1. Blocks are two cells a side: 16 pixels up to 449 dpi (2 mm at 200 dpi). Their levels are
//     looked at only where the page's own levels (Tones.cpp's sample) hold enough of shaded
//     paper's (kRangeShareInverse).
//  2. Light across a page fades by a few levels a block; the paper's edge against a table, a
//     binding or a scanner bed falls by more than kShadeStep from one block to the next.
//  3. Shading is only taken for shading where it is deeper than the page's own tones allow for
//     (kClearlyDarker, Tones.h) over a broad region, two blocks deep on every side, of a
//     five-hundredth of the page or more (kBroadShareInverse): otherwise the page's tones are
//     used as they are.
#include "engine/model/Shade.h"

#include <algorithm>
#include <array>

namespace marvane::model {

namespace {

// A block's level is that of the lightest quarter of its pixels, sampled every kSampleStep
// pixels of every kSampleStep rows: 16 samples on a block of 16 pixels.
constexpr uint64_t kLightShareInverse = 4;
constexpr uint64_t kSampleStep = 4;
// Up to this many of a block's largest levels are kept in a row as its samples pass (blocks up
// to 32 pixels, at most 64 samples); larger blocks are partly sorted.
constexpr uint64_t kTopKept = 17;
// Shade is looked for only where at least one in kRangeShareInverse of the page's levels lies
// between the deepest shaded paper and the paper's tone clearly darker: an evenly lit page,
// its surround darker than that, has almost none.
constexpr uint64_t kRangeShareInverse = 80;
// Blocks this close below the page's paper tone start the shaded paper.
constexpr uint32_t kSeedBelow = 8;
// From one block to the next, shaded paper darkens by at most this many levels.
constexpr uint32_t kShadeStep = 6;
// Shaded paper is lighter than a third of the paper's level, and this many levels lighter than
// the background's tone: where the light falls so far that paper and surround meet, nothing tells
// them apart.
constexpr uint32_t kDeepestShareInverse = 3;
constexpr uint32_t kAboveBackground = 16;
// Shade is taken into account where the paper it darkens beyond the page's tones holds blocks
// kBroadBlocks deep in it on every side, at least one in kBroadShareInverse of the page's (a
// shaded half of a page, a vignetted corner of a square inch at 200 dpi): the shadow along a
// sheet's edge, the lines of a page stack, a stamp or a picture in soft tones are not broad.
constexpr uint32_t kBroadBlocks = 2;
constexpr uint64_t kBroadShareInverse = 500;

// The blocks of the shaded paper darker than the paper's tone clearly, kBroadBlocks deep in that
// shade on every side (the page's edge counts as shade).
uint64_t BroadShade(const std::vector<uint8_t>& levels, const std::vector<uint8_t>& reached,
                    uint64_t columns, uint64_t rows, uint32_t paper) {
    std::vector<uint8_t> deep(levels.size(), 0);
    for (uint64_t b = 0; b < levels.size(); ++b) {
        deep[b] = reached[b] != 0 && levels[b] + kClearlyDarker < paper ? 1 : 0;
    }
    std::vector<uint8_t> inner(levels.size(), 0);
    for (uint32_t round = 0; round < kBroadBlocks; ++round) {
        for (uint64_t b = 0; b < levels.size(); ++b) {
            const uint64_t bx = b % columns;
            const uint64_t by = b / columns;
            const bool left = bx == 0 || deep[b - 1] != 0;
            const bool right = bx + 1 == columns || deep[b + 1] != 0;
            const bool above = by == 0 || deep[b - columns] != 0;
            const bool below = by + 1 == rows || deep[b + columns] != 0;
            inner[b] = deep[b] != 0 && left && right && above && below ? 1 : 0;
        }
        deep.swap(inner);
    }
    uint64_t broad = 0;
    for (const uint8_t d : deep) broad += d;
    return broad;
}

// The kept-th largest of count samples: the kept largest, largest first, each sample passed down
// the row without a branch.
template <uint64_t kRoom>
uint8_t KthLargest(const uint8_t* samples, uint64_t count, uint64_t kept = kRoom) {
    std::array<uint8_t, kRoom> top{};
    for (uint64_t k = 0; k < count; ++k) {
        uint8_t v = samples[k];
        for (uint64_t j = 0; j < (kRoom == kTopKept ? kept : kRoom); ++j) {
            const uint8_t high = std::max(top[j], v);
            v = std::min(top[j], v);
            top[j] = high;
        }
    }
    return top[kept - 1];
}

}  // namespace

uint8_t LightQuarterLevel(uint8_t* samples, uint64_t count) {
    const uint64_t kept = count / kLightShareInverse + 1;
    if (kept > kTopKept) {
        const uint64_t at = count - kept;
        std::nth_element(samples, samples + at, samples + count);
        return samples[at];
    }
    // Whole blocks of 16 or 64 samples keep 5 or 17, a count the compiler unrolls.
    if (kept == 5) return KthLargest<5>(samples, count);
    if (kept == 17) return KthLargest<17>(samples, count);
    return KthLargest<kTopKept>(samples, count, kept);
}

std::vector<uint8_t> BlockLevels(const PageRaster& page, uint32_t block, uint64_t columns,
                                 uint64_t rows, MemoryBudget& budget) {
    std::vector<uint8_t> levels = budget.Array<uint8_t>(columns * rows, 0);
    const uint64_t side = (uint64_t{block} + kSampleStep - 1) / kSampleStep;
    const uint64_t perBlock = side * side;
    std::vector<uint8_t> samples = budget.Array<uint8_t>(columns * perBlock, 0);
    std::vector<uint64_t> filled(columns, 0);
    for (uint64_t by = 0; by < rows; ++by) {
        std::fill(filled.begin(), filled.end(), uint64_t{0});
        const uint64_t y0 = by * block;
        const uint64_t y1 = std::min<uint64_t>(page.height, y0 + block);
        for (uint64_t y = y0; y < y1; y += kSampleStep) {
            const uint32_t* row = page.pixels.data() + y * page.width;
            // Block by block, so that no sample's block is found by dividing.
            for (uint64_t b = 0, x0 = 0; b < columns; ++b, x0 += block) {
                const uint64_t x1 = std::min<uint64_t>(page.width, x0 + block);
                uint8_t* to = samples.data() + b * perBlock;
                uint64_t n = filled[b];
                for (uint64_t x = x0; x < x1; x += kSampleStep) {
                    to[n++] = static_cast<uint8_t>(Luma1000(row[x]) / 1000);
                }
                filled[b] = n;
            }
        }
        for (uint64_t b = 0; b < columns; ++b) {
            if (filled[b] == 0) continue;
            levels[by * columns + b] = LightQuarterLevel(samples.data() + b * perBlock, filled[b]);
        }
    }
    return levels;
}

std::vector<uint8_t> ShadedPaper(const std::vector<uint8_t>& levels, uint64_t columns,
                                 uint64_t rows, uint32_t seedLevel, uint32_t step, uint32_t floor,
                                 MemoryBudget& budget) {
    std::vector<uint8_t> reached = budget.Array<uint8_t>(levels.size(), 0);
    // A block is reached when a path of falls of at most step leads to it from a seed, whatever
    // the order the blocks are taken in.
    std::vector<uint32_t> front = budget.Array<uint32_t>(levels.size(), 0);
    front.clear();
    for (uint64_t b = 0; b < levels.size(); ++b) {
        if (levels[b] < seedLevel) continue;
        reached[b] = 1;
        front.push_back(static_cast<uint32_t>(b));
    }
    while (!front.empty()) {
        const uint64_t b = front.back();
        front.pop_back();
        const uint64_t bx = b % columns;
        const uint64_t by = b / columns;
        const auto visit = [&](uint64_t n) {
            if (reached[n] != 0 || levels[n] < floor) return;
            if (uint32_t{levels[n]} + step < uint32_t{levels[b]}) return;
            reached[n] = 1;
            front.push_back(static_cast<uint32_t>(n));
        };
        if (bx > 0) visit(b - 1);
        if (bx + 1 < columns) visit(b + 1);
        if (by > 0) visit(b - columns);
        if (by + 1 < rows) visit(b + columns);
    }
    return reached;
}

Shade FindShade(const PageRaster& page, const Tones& tones, const LevelHistogram& histogram,
                uint32_t cell, MemoryBudget& budget) {
    Shade shade;
    const uint32_t paper = tones.paper;
    if (paper <= kClearlyDarker || page.width == 0 || page.height == 0) return shade;
    const uint32_t floor =
        std::max(paper / kDeepestShareInverse, tones.background + kAboveBackground);
    uint64_t total = 0;
    uint64_t inRange = 0;
    for (uint32_t v = 0; v < histogram.size(); ++v) {
        total += histogram[v];
        if (v >= floor && v + kClearlyDarker < paper) inRange += histogram[v];
    }
    if (inRange == 0 || inRange * kRangeShareInverse < total) return shade;
    const uint32_t block = 2 * cell;
    const uint64_t columns = (uint64_t{page.width} + block - 1) / block;
    const uint64_t rows = (uint64_t{page.height} + block - 1) / block;
    const std::vector<uint8_t> levels = BlockLevels(page, block, columns, rows, budget);
    const std::vector<uint8_t> reached = ShadedPaper(
        levels, columns, rows, paper - std::min(paper, kSeedBelow), kShadeStep, floor, budget);
    if (BroadShade(levels, reached, columns, rows, paper) * kBroadShareInverse < levels.size()) {
        return shade;
    }
    shade.block = block;
    shade.columns = columns;
    shade.inkBelow = budget.Array<uint32_t>(levels.size(), tones.inkBelow * 1000);
    shade.paperBelow = budget.Array<uint32_t>(levels.size(), tones.paperBelow * 1000);
    for (uint64_t b = 0; b < levels.size(); ++b) {
        if (reached[b] == 0 || levels[b] >= paper) continue;
        // The paper's tone scaled by level / paper, in luma scaled by 1000; the ink's only as far
        // as it must stay below it, so that a stamp or a faint hand in the shade keeps its ink.
        shade.paperBelow[b] = tones.paperBelow * 1000 / paper * levels[b];
        shade.inkBelow[b] = std::min(tones.inkBelow * 1000, shade.paperBelow[b]);
    }
    return shade;
}

}  // namespace marvane::model
