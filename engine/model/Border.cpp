// The border: dense cells joined to a dense cell on the page's edge, then the ink next to them,
// a few cells deep (a frame's ragged inner edge, a thin line just inside it).
//
// Notes (docs/measuring.md, section 8, the border's reach):
//  1. A cell is dense when at least half of it is ink; the border is flooded across corners.
//  2. It grows by one cell a round into the ink beside it: as many rounds as a twelfth of an inch
//     holds (kBorderReachInverseInch), one at 100 and 150 dpi, two at 200, three at 300 and
//     600, and three (kBorderReach) on a page of unknown resolution. Further, on a coarse page,
//     it would reach a register's frame or a line of text close to the paper's edge.
//  3. Each round is round-synchronous: the border after it is what it was, and the ink next to
//     it; away from the left and right edges eight cells are grown at once (GrowBorder), by the
//     same rule as beside them.
#include <algorithm>
#include <vector>

#include "engine/model/Stages.h"

namespace marvane::model {

namespace {

constexpr uint32_t kBorderReach = 3;
constexpr uint32_t kBorderReachInverseInch = 12;

}  // namespace

uint32_t BorderReach(uint32_t resolution, uint32_t cell) {
    if (resolution == 0) return kBorderReach;
    return std::clamp<uint32_t>(resolution / (kBorderReachInverseInch * cell), 1, kBorderReach);
}

void GrowBorder(const uint8_t* border, const uint8_t* ink, uint64_t columns, uint64_t rows,
                uint8_t* out) {
    const std::vector<uint8_t> none(columns, 0);
    constexpr uint64_t kOnes = EightOf(1);
    for (uint64_t cy = 0; cy < rows; ++cy) {
        const uint8_t* line = border + cy * columns;
        const uint8_t* above = cy > 0 ? line - columns : none.data();
        const uint8_t* below = cy + 1 < rows ? line + columns : none.data();
        const uint8_t* inkLine = ink + cy * columns;
        uint8_t* to = out + cy * columns;
        const auto one = [&](uint64_t cx) {
            uint8_t near = above[cx] | below[cx];
            if (cx > 0) near |= above[cx - 1] | line[cx - 1] | below[cx - 1];
            if (cx + 1 < columns) near |= above[cx + 1] | line[cx + 1] | below[cx + 1];
            to[cx] = static_cast<uint8_t>(line[cx] | (near & inkLine[cx]));
        };
        uint64_t cx = 0;
        if (columns > 0) one(cx++);
        for (; cx + 9 <= columns; cx += 8) {
            const uint64_t near = Load8(above + cx - 1) | Load8(above + cx) |
                                  Load8(above + cx + 1) | Load8(line + cx - 1) |
                                  Load8(line + cx + 1) | Load8(below + cx - 1) | Load8(below + cx) |
                                  Load8(below + cx + 1);
            Store8(to + cx, Load8(line + cx) | (near & Load8(inkLine + cx) & kOnes));
        }
        for (; cx < columns; ++cx) one(cx);
    }
}

void FindBorder(CellGrid& grid, uint32_t rounds, MemoryBudget& budget) {
    const uint64_t cells = grid.Size();
    std::vector<uint8_t> ink = budget.Array<uint8_t>(cells, 0);
    std::vector<uint8_t> border = budget.Array<uint8_t>(cells, 0);
    // Plain pointers, which a byte stored through them does not make the loops load again.
    {
        const uint16_t* const counts = grid.ink.data();
        uint8_t* const to = ink.data();
        for (uint64_t i = 0; i < cells; ++i) to[i] = counts[i] >= kInkPixels ? 1 : 0;
    }
    const auto open = [&](uint64_t j) { return border[j] == 0 && ink[j] != 0 && grid.Dense(j); };
    const auto take = [&](uint64_t from, uint64_t to) {
        std::fill(border.begin() + static_cast<int64_t>(from),
                  border.begin() + static_cast<int64_t>(to) + 1, uint8_t{1});
    };
    std::vector<uint32_t> seeds;
    const uint64_t last = (grid.rows - 1) * grid.columns;
    for (uint64_t cx = 0; cx < grid.columns; ++cx) {
        Flood(grid, cx, Reach::Corners, seeds, open, take);
        Flood(grid, last + cx, Reach::Corners, seeds, open, take);
    }
    for (uint64_t cy = 0; cy < grid.rows; ++cy) {
        Flood(grid, cy * grid.columns, Reach::Corners, seeds, open, take);
        Flood(grid, cy * grid.columns + grid.columns - 1, Reach::Corners, seeds, open, take);
    }
    std::vector<uint8_t> grown = budget.Array<uint8_t>(cells, 0);
    for (uint32_t round = 0; round < rounds; ++round) {
        GrowBorder(border.data(), ink.data(), grid.columns, grid.rows, grown.data());
        border.swap(grown);
    }
    uint8_t* const state = grid.state.data();
    const uint8_t* const found = border.data();
    for (uint64_t i = 0; i < cells; ++i) {
        state[i] |= static_cast<uint8_t>(found[i] != 0 ? kBorder : 0);
    }
}

}  // namespace marvane::model
