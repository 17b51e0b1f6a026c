// The cell grid: the page in square cells, each with its counts and its state, and the one flood
// fill every stage walks its regions with.
//
// Notes (docs/measuring.md, section 7, "Cells"):
//  1. A cell is 8 pixels a side up to 449 dpi (1/25 inch at 200 dpi), 16 from 450, 24 from 750,
//     32 from 1050; 8 on a page of unknown resolution.
//  2. The cells of the last column and row may be cut short by the page's edge.
//  3. A cell is blank paper when at most a sixteenth of it is darker than the paper.
//  4. A cell's state is a byte of bits (CellBit); stages add bits, and loops over eight cells at
//     once read eight states as one word.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/BlackCounts.h"
#include "engine/model/Cells.h"

namespace marvane::model {

/// A cell with fewer ink pixels than this is paper: a lone dark pixel is noise, not ink.
inline constexpr uint32_t kInkPixels = 2;
/// A cell is blank paper when at most one in kBlankShareInverse of its pixels is darker than
/// the paper (4 of 64 on a cell of 8).
inline constexpr uint32_t kBlankShareInverse = 16;

/// Cell states, as bits.
enum CellBit : uint8_t {
    kBlank = 1,         ///< hardly anything darker than the paper
    kCore = 2,          ///< blank, and so are its four neighbours
    kWalked = 4,        ///< taken by a walk of the paper's regions
    kPaper = 8,         ///< part of the paper region
    kBorder = 16,       ///< part of a dark region reaching the page's edge
    kPieced = 32,       ///< taken into a piece of ink
    kFirstColumn = 64,  ///< in the page's first column of cells
    kLastColumn = 128,  ///< in the page's last column of cells
};

/// The same bit in each of eight cells' states read as one word.
inline constexpr uint64_t EightOf(uint8_t bit) { return 0x0101010101010101u * bit; }

/// The states of eight cells in a row, a byte each.
inline uint64_t Load8(const uint8_t* cells) {
    uint64_t v;
    std::memcpy(&v, cells, sizeof v);
    return v;
}
inline void Store8(uint8_t* cells, uint64_t v) { std::memcpy(cells, &v, sizeof v); }

/// to[i] |= from[i] for count bytes. The count is a parameter, not a member read through a
/// pointer, so that the stores (of bytes, which may alias anything) do not make it be read
/// again each time round and the loop runs many bytes at once.
void OrBytes(uint8_t* to, const uint8_t* from, uint64_t count);

/// The page's cells of side cell: their counts, and their states with kBlank, kFirstColumn and
/// kLastColumn set.
struct CellGrid {
    /// An empty grid of columns x rows cells of side cell on a page width x height (tests).
    CellGrid(uint32_t width, uint32_t height, uint32_t cell, MemoryBudget& budget, bool oneTone);
    /// The grid of a page, counted from source.
    CellGrid(const CellSource& source, uint32_t cell, MemoryBudget& budget);

    /// Sets kBlank, kFirstColumn and kLastColumn from the counts.
    void MarkBlank();

    uint64_t Size() const { return state.size(); }
    bool Has(uint64_t i, uint8_t bit) const { return (state[i] & bit) != 0; }
    bool IsInk(uint64_t i) const { return ink[i] >= kInkPixels; }
    /// At least half of the cell is ink.
    bool Dense(uint64_t i) const { return 2 * uint64_t{ink[i]} >= Area(i); }
    uint64_t Area(uint64_t i) const {
        const uint64_t w = Has(i, kLastColumn) ? lastWidth : cell;
        const uint64_t h = i >= (rows - 1) * columns ? lastHeight : cell;
        return w * h;
    }
    /// The column and row of cell i.
    std::pair<uint32_t, uint32_t> CellAt(uint64_t i) const {
        const auto index = static_cast<uint32_t>(i);
        const auto across = static_cast<uint32_t>(columns);
        if (rowMultiplier == 0) return {index % across, index / across};
        const auto row = static_cast<uint32_t>((uint64_t{index} * rowMultiplier) >> 32);
        return {index - row * across, row};
    }

    uint32_t width;
    uint32_t height;
    uint32_t cell;
    uint64_t columns;
    uint64_t rows;
    uint64_t lastWidth;   ///< the last column's cells are this wide, cut short by the page's edge
    uint64_t lastHeight;  ///< and the last row's this high
    bool oneTone;         ///< ink and not paper are one count (a bilevel page)
    /// floor(2^32 / columns) + 1, with which a cell's row is found by a multiplication; 0 on
    /// pages too large for it to be exact, where the row is found by dividing.
    uint64_t rowMultiplier = 0;
    std::vector<uint16_t> ink;       ///< ink pixels of each cell
    std::vector<uint16_t> notPaper;  ///< pixels darker than the paper (empty when oneTone)
    std::vector<uint8_t> state;      ///< CellBit bits
    std::vector<uint32_t> order;     ///< cells in the order walks took them
};

/// Which neighbours a flood fill reaches: those beside a cell in its row and column, or those
/// across its corners too.
enum class Reach { Beside, Corners };

/// Floods from start over the cells for which open(i) holds, row run by row run: take(from, to)
/// is called for each run of cells from .. to of one row, and must make open false for them.
/// seeds is the fill's stack, kept by the caller so that it is taken once.
template <typename Open, typename Take>
void Flood(const CellGrid& grid, uint64_t start, Reach reach, std::vector<uint32_t>& seeds,
           Open&& open, Take&& take) {
    const uint64_t columns = grid.columns;
    const uint64_t size = grid.Size();
    seeds.clear();
    seeds.push_back(static_cast<uint32_t>(start));
    while (!seeds.empty()) {
        const uint64_t i = seeds.back();
        seeds.pop_back();
        if (!open(i)) continue;
        const uint64_t rowStart = i - grid.CellAt(i).first;
        const uint64_t rowEnd = rowStart + columns - 1;
        uint64_t from = i;
        uint64_t to = i;
        while (from > rowStart && open(from - 1)) --from;
        while (to < rowEnd && open(to + 1)) ++to;
        take(from, to);
        const bool corners = reach == Reach::Corners;
        const uint64_t lo = corners && from > rowStart ? from - 1 : from;
        const uint64_t hi = corners && to < rowEnd ? to + 1 : to;
        const auto look = [&](uint64_t first, uint64_t last) {
            for (uint64_t g = first; g <= last; ++g) {
                if (!open(g)) continue;
                seeds.push_back(static_cast<uint32_t>(g));
                while (g < last && open(g + 1)) ++g;
            }
        };
        if (rowStart >= columns) look(lo - columns, hi - columns);
        if (rowStart + columns < size) look(lo + columns, hi + columns);
    }
}

/// Adds to every cell the state bits that eight(line, above, below, cx) gives for the eight
/// cells from cx on, away from the page's left and right edges, and one(...) gives for cell cx
/// beside them; line, above and below are the cell's row of states and the rows beside it (the
/// row itself at the page's top and bottom). A row's bits are all found before any is added,
/// so the bits a rule reads must not be those it adds; no load then waits on a store that
/// overlaps it.
template <typename Eight, typename One>
void AddRowBits(CellGrid& grid, Eight&& eight, One&& one) {
    const uint64_t columns = grid.columns;
    const uint64_t rows = grid.rows;
    std::vector<uint8_t> added(columns + 8, 0);
    for (uint64_t cy = 0; cy < rows; ++cy) {
        uint8_t* line = grid.state.data() + cy * columns;
        const uint8_t* above = cy > 0 ? line - columns : line;
        const uint8_t* below = cy + 1 < rows ? line + columns : line;
        for (uint64_t cx = 0; cx < columns; ++cx) {
            if (cx > 0 && cx + 9 <= columns) {
                Store8(added.data() + cx, eight(line, above, below, cx));
                cx += 7;
                continue;
            }
            added[cx] = one(line, above, below, cx);
        }
        OrBytes(line, added.data(), columns);
    }
}

}  // namespace marvane::model
