// The paper: the largest region of blank cells, once thin bridges of blank cells (through a
// broken gutter line, between the streaks of a page stack) are cut, grown back by one cell into
// the blank cells beside it.
//
// Notes (docs/measuring.md, section 7, the paper and "Cells"):
//  1. A region is walked over core cells only (blank, with four blank neighbours), which cuts
//     the bridges; the page's edges count as blank.
//  2. The paper must cover a twentieth of the page (kPaperShareInverse), or the page has no
//     paper to speak of.
//  3. A second region at least three quarters as large (kSpreadPercent) is the other page of a
//     spread beyond a dark gutter: the paper is both pages.
//  4. The core bits and the grown paper are found eight cells at a time away from the page's
//     left and right edges (AddRowBits), by the same rule as beside them.
#include <vector>

#include "engine/model/Stages.h"

namespace marvane::model {

namespace {

// The paper covers at least one in kPaperShareInverse of the page's cells.
constexpr uint64_t kPaperShareInverse = 20;
// Two regions of paper are the two pages of a spread when the smaller is at least this share, in
// hundredths, of the larger: two pages of about the same size, of which either may be the one
// the capture was made of. A facing page shown only in part is border.
constexpr uint64_t kSpreadPercent = 75;

void MarkCores(CellGrid& grid) {
    // A cell's core bit is its own blank bit and its neighbours', moved up one place.
    static_assert(kCore == kBlank << 1);
    constexpr uint64_t kBlankBytes = EightOf(kBlank);
    const uint64_t columns = grid.columns;
    AddRowBits(
        grid,
        [](const uint8_t* line, const uint8_t* above, const uint8_t* below, uint64_t cx) {
            return (Load8(line + cx) & Load8(line + cx - 1) & Load8(line + cx + 1) &
                    Load8(above + cx) & Load8(below + cx) & kBlankBytes)
                   << 1;
        },
        [columns](const uint8_t* line, const uint8_t* above, const uint8_t* below, uint64_t cx) {
            const bool left = cx == 0 || (line[cx - 1] & kBlank) != 0;
            const bool right = cx + 1 == columns || (line[cx + 1] & kBlank) != 0;
            const bool core = (line[cx] & above[cx] & below[cx] & kBlank) != 0 && left && right;
            return static_cast<uint8_t>(core ? kCore : 0);
        });
}

// The paper's cells: the walked region's (marked kWalked) and the blank cells beside them.
void GrowPaper(CellGrid& grid) {
    static_assert(kPaper == kBlank << 3 && kPaper == kWalked << 1);
    constexpr uint64_t kRegionBytes = EightOf(kWalked);
    const uint64_t columns = grid.columns;
    AddRowBits(
        grid,
        [](const uint8_t* line, const uint8_t* above, const uint8_t* below, uint64_t cx) {
            const uint64_t cells = Load8(line + cx);
            const uint64_t near = (cells | Load8(line + cx - 1) | Load8(line + cx + 1) |
                                   Load8(above + cx) | Load8(below + cx)) &
                                  kRegionBytes;
            return (near << 1) & (cells << 3);
        },
        [columns](const uint8_t* line, const uint8_t* above, const uint8_t* below, uint64_t cx) {
            const bool left = cx > 0 && (line[cx - 1] & kWalked) != 0;
            const bool right = cx + 1 < columns && (line[cx + 1] & kWalked) != 0;
            const bool near = ((line[cx] | above[cx] | below[cx]) & kWalked) != 0;
            const bool paper = (line[cx] & kBlank) != 0 && (near || left || right);
            return static_cast<uint8_t>(paper ? kPaper : 0);
        });
}

// A row's first and last paper cells are looked for from its ends; down the columns, each
// row's paper cells move their column's last row on, and set its first row once.
void MeasureExtent(const CellGrid& grid, PaperExtent& extent) {
    for (uint64_t row = 0; row < grid.rows; ++row) {
        const uint8_t* line = grid.state.data() + row * grid.columns;
        const auto cy = static_cast<int64_t>(row);
        uint64_t first = 0;
        while (first < grid.columns && (line[first] & kPaper) == 0) ++first;
        if (first == grid.columns) continue;
        uint64_t last = grid.columns - 1;
        while ((line[last] & kPaper) == 0) --last;
        extent.rowFirst[row] = static_cast<int64_t>(first);
        extent.rowLast[row] = static_cast<int64_t>(last);
        for (uint64_t column = first; column <= last; ++column) {
            const bool paper = (line[column] & kPaper) != 0;
            extent.columnLast[column] = paper ? cy : extent.columnLast[column];
            extent.columnFirst[column] =
                paper && extent.columnFirst[column] < 0 ? cy : extent.columnFirst[column];
        }
    }
}

}  // namespace

PaperExtent::PaperExtent(uint64_t columns, uint64_t rows, MemoryBudget& budget)
    : rowFirst(budget.Array<int64_t>(rows, -1)),
      rowLast(budget.Array<int64_t>(rows, -1)),
      columnFirst(budget.Array<int64_t>(columns, -1)),
      columnLast(budget.Array<int64_t>(columns, -1)) {}

bool PaperExtent::NearPaper(uint32_t column, uint32_t row) const {
    const auto columns = static_cast<int64_t>(columnFirst.size());
    const auto rows = static_cast<int64_t>(rowFirst.size());
    for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dx = -1; dx <= 1; ++dx) {
            const int64_t x = int64_t{column} + dx;
            const int64_t y = int64_t{row} + dy;
            if (x < 0 || y < 0 || x >= columns || y >= rows) continue;
            if (OnPaper(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) return true;
        }
    }
    return false;
}

bool FindPaper(CellGrid& grid, PaperExtent& extent) {
    CloseThinLines(grid);
    MarkCores(grid);
    // The regions' walks follow each other in the grid's order.
    size_t bestFirst = 0;
    size_t bestSize = 0;
    size_t secondFirst = 0;
    size_t secondSize = 0;
    size_t next = 0;
    std::vector<uint32_t> seeds;
    std::vector<uint8_t>& state = grid.state;
    // Plain pointers: a store to a cell's state byte would otherwise reload both vectors' data.
    uint8_t* const states = state.data();
    uint32_t* const order = grid.order.data();
    const auto open = [&](uint64_t j) { return (states[j] & (kCore | kWalked)) == kCore; };
    const auto take = [&](uint64_t from, uint64_t to) {
        for (uint64_t j = from; j <= to; ++j) {
            states[j] |= kWalked;
            order[next++] = static_cast<uint32_t>(j);
        }
    };
    static_assert(kWalked == kCore << 1);
    constexpr uint64_t kCoreBytes = EightOf(kCore);
    for (uint64_t i = 0; i < state.size(); ++i) {
        // Eight cells at a time where none is a core cell not yet walked.
        if (i + 8 <= state.size()) {
            const uint64_t cells = Load8(state.data() + i);
            if ((cells & ~(cells >> 1) & kCoreBytes) == 0) {
                i += 7;
                continue;
            }
        }
        if (!open(i)) continue;
        const size_t first = next;
        Flood(grid, i, Reach::Beside, seeds, open, take);
        const size_t size = next - first;
        if (size > bestSize) {
            secondSize = bestSize;
            secondFirst = bestFirst;
            bestSize = size;
            bestFirst = first;
        } else if (size > secondSize) {
            secondSize = size;
            secondFirst = first;
        }
    }
    constexpr auto kNotWalked = static_cast<uint8_t>(~kWalked);
    for (uint8_t& cell : state) cell &= kNotWalked;
    if (bestSize == 0 || bestSize * kPaperShareInverse < state.size()) return false;

    // The region's cells are marked kWalked again, and grown into the blank cells beside them.
    for (size_t k = bestFirst; k < bestFirst + bestSize; ++k) states[order[k]] |= kWalked;
    // A second region nearly as large is the other page of a spread, on the far side of a
    // dark gutter: the paper is both pages, and neither page's content is cut away.
    if (secondSize * 100 >= bestSize * kSpreadPercent) {
        for (size_t k = secondFirst; k < secondFirst + secondSize; ++k) {
            states[order[k]] |= kWalked;
        }
    }
    GrowPaper(grid);
    for (uint8_t& cell : state) cell &= kNotWalked;
    MeasureExtent(grid, extent);
    return true;
}

}  // namespace marvane::model
