// Thin lines on the paper (the rules of a table, a frame around a picture) taken for paper, so
// that the paper stays one region.
//
// Notes (docs/measuring.md, section 7, "Cells"):
//  1. A thin line is a run of at most two cells (kThinLine; 2 mm at 200 dpi) that are not blank,
//     with blank cells on both sides along a row or a column.
//  2. A run must start more than two cells from the page's edge and end more than two cells
//     before it: a run that reaches the edge is never thin.
//  3. Away from the page's edges, eight cells are looked at in one word; thinAt is the plain
//     rule for one cell, and the tests hold the two to the same result.
#include <algorithm>
#include <vector>

#include "engine/model/Stages.h"

namespace marvane::model {

namespace {

// Non-blank runs of at most this many cells between blank ones are thin lines.
constexpr uint64_t kThinLine = 2;

}  // namespace

// Thin lines on the paper (the rules of a table, a frame around a picture) divide it into
// rooms; runs of up to kThinLine (two) cells that are not blank, with blank cells on both
// sides along a row or a column, are taken for paper, so that the paper stays one region. A
// run must start more than two cells from the page's edge and end more than two cells before
// it; a run that reaches the edge is never thin.
// Along a line of cells with blank bits b(k): cell k is in a thin run when it is not blank
// and either b(k-1) and b(k+1) (a run of one), or b(k-1), not b(k+1) and b(k+2) (the first of
// two), or b(k-2), not b(k-1) and b(k+1) (the second of two), each run within the bounds.
// Both directions read the blank bits as they were; the thin cells become blank at the end.
// Away from the page's edges, eight cells are looked at in one word.
void CloseThinLines(CellGrid& grid) {
    const uint64_t columns = grid.columns;
    const uint64_t rows = grid.rows;
    std::vector<uint8_t>& cells = grid.state;
    static_assert(kThinLine == 2 && kBlank == 1);
    constexpr uint64_t kBlankBytes = 0x0101010101010101u;
    std::vector<uint8_t> thin(cells.size(), 0);
    // The thin bits of one cell at k of a line of n cells, blank(j) telling the blank bits.
    const auto thinAt = [](uint64_t k, uint64_t n, auto&& blank) -> uint8_t {
        if (blank(k)) return 0;
        const bool one = k >= 3 && k + 4 <= n && blank(k - 1) && blank(k + 1);
        const bool first = k >= 3 && k + 5 <= n && blank(k - 1) && !blank(k + 1) && blank(k + 2);
        const bool second = k >= 4 && k + 4 <= n && blank(k - 2) && !blank(k - 1) && blank(k + 1);
        return static_cast<uint8_t>(one || first || second);
    };
    // The same for eight cells at once, from words of their blank bits: m2 .. p2 hold the
    // cells two before to two after each.
    const auto thinEight = [](uint64_t m2, uint64_t m1, uint64_t c, uint64_t p1, uint64_t p2) {
        const uint64_t set = ~c & kBlankBytes;
        const uint64_t one = m1 & p1;
        const uint64_t first = m1 & ~p1 & p2;
        const uint64_t second = m2 & ~m1 & p1;
        return set & (one | first | second) & kBlankBytes;
    };
    // Along the rows.
    for (uint64_t y = 0; y < rows; ++y) {
        const uint8_t* line = cells.data() + y * columns;
        uint8_t* out = thin.data() + y * columns;
        const auto blank = [&](uint64_t k) { return (line[k] & kBlank) != 0; };
        uint64_t x = 0;
        for (; x < std::min<uint64_t>(4, columns); ++x) out[x] = thinAt(x, columns, blank);
        // Lanes from x to x + 7 are clear of the bounds while x + 7 + 5 <= columns.
        for (; x + 12 <= columns; x += 8) {
            if ((Load8(line + x) & kBlankBytes) == kBlankBytes) continue;
            Store8(out + x, thinEight(Load8(line + x - 2), Load8(line + x - 1), Load8(line + x),
                                      Load8(line + x + 1), Load8(line + x + 2)) &
                                kBlankBytes);
        }
        for (; x < columns; ++x) out[x] = thinAt(x, columns, blank);
    }
    // Down the columns, eight columns at a time, a row at a time.
    const auto rowAt = [&](uint64_t y, uint64_t x) {
        return Load8(cells.data() + y * columns + x);
    };
    uint64_t x = 0;
    for (; x + 8 <= columns; x += 8) {
        for (uint64_t y = 0; y < rows; ++y) {
            const uint64_t c = rowAt(y, x) & kBlankBytes;
            if (c == kBlankBytes) continue;
            if (y < 3 || y + 4 > rows) {
                for (uint64_t k = 0; k < 8; ++k) {
                    const auto blank = [&](uint64_t j) {
                        return (cells[j * columns + x + k] & kBlank) != 0;
                    };
                    thin[y * columns + x + k] |= thinAt(y, rows, blank);
                }
                continue;
            }
            // Rows y - 1 and y + 1 are always in bounds here; a run of two needs its
            // blank row beyond it inside the bounds too.
            const uint64_t m1 = rowAt(y - 1, x) & kBlankBytes;
            const uint64_t p1 = rowAt(y + 1, x) & kBlankBytes;
            const uint64_t m2 = y >= 4 ? rowAt(y - 2, x) & kBlankBytes : 0;
            const uint64_t p2 = y + 5 <= rows ? rowAt(y + 2, x) & kBlankBytes : 0;
            uint64_t bits = thinEight(m2, m1, c, p1, p2);
            uint8_t* out = thin.data() + y * columns + x;
            Store8(out, Load8(out) | bits);
        }
    }
    for (; x < columns; ++x) {
        for (uint64_t y = 0; y < rows; ++y) {
            const auto blank = [&](uint64_t j) { return (cells[j * columns + x] & kBlank) != 0; };
            thin[y * columns + x] |= thinAt(y, rows, blank);
        }
    }
    OrBytes(cells.data(), thin.data(), cells.size());
}

}  // namespace marvane::model
