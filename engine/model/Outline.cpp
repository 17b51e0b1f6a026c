// The paper's outline: each side's edge taken in cells and then placed to the pixel.
//
// Notes (docs/measuring.md, section 7, "The paper outline"):
//  1. The paper's extent takes in the content on it: text running to the paper's edge with no
//     blank margin beside it is on the paper all the same.
//  2. Of the rows (or columns) the paper spans, a tenth at either end (kSpanEndInverse) is left
//     out: a page's corners are where it curls, tears and meets the shadows.
//  3. A side's edge in cells is where the paper begins on 80 % of the lines (kEdgeQuantile): a
//     skewed, ragged or notched edge is cut a little inside its outermost point.
//  4. To the pixel, the edge lies past the first run of lines beside it, counted from the
//     border's side, that are at least 40 % darker than the paper (kBorderLinePercent), a cell
//     either way: a line beyond paper (a register's frame ruled close to the edge) is on it.
//  5. A side where the paper reaches the page's edge has no border.
#include <algorithm>
#include <vector>

#include "engine/model/Stages.h"

namespace marvane::model {

namespace {

constexpr uint64_t kSpanEndInverse = 10;
constexpr uint64_t kEdgeQuantile = 80;
constexpr uint64_t kBorderLinePercent = 40;

// Of the values of extents at the rows (or columns) the paper spans, less a share at either
// end, the one at the quantile (in hundredths, counted from the lowest).
int64_t Quantile(const std::vector<int64_t>& extents, uint64_t quantile) {
    int64_t first = -1;
    int64_t last = -1;
    for (size_t k = 0; k < extents.size(); ++k) {
        if (extents[k] < 0) continue;
        if (first < 0) first = static_cast<int64_t>(k);
        last = static_cast<int64_t>(k);
    }
    const int64_t trim = (last - first + 1) / static_cast<int64_t>(kSpanEndInverse);
    std::vector<int64_t> values;
    for (int64_t k = first + trim; k <= last - trim; ++k) {
        if (extents[k] >= 0) values.push_back(extents[k]);
    }
    if (values.empty()) return -1;
    const size_t at = std::min(values.size() - 1, values.size() * quantile / 100);
    std::nth_element(values.begin(), values.begin() + static_cast<int64_t>(at), values.end());
    return values[at];
}

// Of the lines 0 .. count - 1, counted from the border's side inwards, the last of the first
// run of those for which line(n) holds; -1 when it holds for none.
template <typename IsLine>
int64_t LastOfFirstRun(uint32_t count, IsLine&& line) {
    int64_t last = -1;
    for (uint32_t n = 0; n < count; ++n) {
        if (line(n)) {
            last = n;
        } else if (last >= 0) {
            break;
        }
    }
    return last;
}

bool Line(uint64_t dark, uint64_t length) { return dark * 100 >= length * kBorderLinePercent; }

}  // namespace

CropRect PaperOutline(PageModel& model) {
    const CellGrid& grid = model.grid;
    const CellSource& source = model.source;
    const uint32_t width = grid.width;
    const uint32_t height = grid.height;
    const uint32_t cell = grid.cell;
    PaperExtent extent = model.extent;
    const auto widen = [](std::vector<int64_t>& first, std::vector<int64_t>& last, uint64_t k,
                          int64_t v) {
        if (first[k] < 0 || v < first[k]) first[k] = v;
        if (last[k] < 0 || v > last[k]) last[k] = v;
    };
    for (const Piece& piece : model.pieces) {
        for (size_t k = piece.first; k < piece.end; ++k) {
            const auto [cx, cy] = grid.CellAt(grid.order[k]);
            if (!model.extent.OnPaper(cx, cy)) continue;
            widen(extent.rowFirst, extent.rowLast, cy, static_cast<int64_t>(cx));
            widen(extent.columnFirst, extent.columnLast, cx, static_cast<int64_t>(cy));
        }
    }
    const int64_t leftCell = Quantile(extent.rowFirst, kEdgeQuantile);
    const int64_t rightCell = Quantile(extent.rowLast, 100 - kEdgeQuantile);
    const int64_t topCell = Quantile(extent.columnFirst, kEdgeQuantile);
    const int64_t bottomCell = Quantile(extent.columnLast, 100 - kEdgeQuantile);
    const auto pixel = [&](int64_t c, uint32_t limit) {
        return static_cast<uint32_t>(std::min<int64_t>(c * cell, limit));
    };
    // The rows (and columns) over which a border line is looked for: the paper's own.
    const uint32_t y0 = pixel(topCell, height);
    const uint32_t y1 = std::max(y0 + 1, pixel(bottomCell + 1, height));
    const uint32_t x0 = pixel(leftCell, width);
    const uint32_t x1 = std::max(x0 + 1, pixel(rightCell + 1, width));

    CropRect paper{0, 0, width, height};
    SideSet& sides = model.border.sides;
    // The dark pixels of the columns looked at beside a side's edge, a cell either way.
    std::vector<uint64_t> columnDark(2 * uint64_t{cell});
    if (leftCell > 0) {
        sides.Add(Side::Left);
        paper.left = x0;
        const uint32_t from = x0 - std::min(x0, cell);
        const uint32_t to = std::min(width, x0 + cell);
        source.NotPaperColumns(from, to, y0, y1, columnDark.data());
        const int64_t k =
            LastOfFirstRun(to - from, [&](uint32_t n) { return Line(columnDark[n], y1 - y0); });
        if (k >= 0) paper.left = from + static_cast<uint32_t>(k) + 1;
    }
    if (rightCell >= 0 && static_cast<uint64_t>(rightCell) + 1 < grid.columns) {
        sides.Add(Side::Right);
        const uint32_t edge = pixel(rightCell + 1, width);
        paper.right = edge;
        const uint32_t from = edge - std::min(edge, cell);
        const uint32_t to = std::min(width, edge + cell);
        source.NotPaperColumns(from, to, y0, y1, columnDark.data());
        const int64_t k = LastOfFirstRun(
            to - from, [&](uint32_t n) { return Line(columnDark[to - from - 1 - n], y1 - y0); });
        if (k >= 0) paper.right = to - 1 - static_cast<uint32_t>(k);
    }
    if (topCell > 0) {
        sides.Add(Side::Top);
        paper.top = y0;
        const uint32_t from = y0 - std::min(y0, cell);
        const uint32_t to = std::min(height, y0 + cell);
        const int64_t k = LastOfFirstRun(to - from, [&](uint32_t n) {
            return Line(source.NotPaper(x0, from + n, x1, from + n + 1), x1 - x0);
        });
        if (k >= 0) paper.top = from + static_cast<uint32_t>(k) + 1;
    }
    if (bottomCell >= 0 && static_cast<uint64_t>(bottomCell) + 1 < grid.rows) {
        sides.Add(Side::Bottom);
        const uint32_t edge = pixel(bottomCell + 1, height);
        paper.bottom = edge;
        const uint32_t from = edge - std::min(edge, cell);
        const uint32_t to = std::min(height, edge + cell);
        const int64_t k = LastOfFirstRun(to - from, [&](uint32_t n) {
            return Line(source.NotPaper(x0, to - 1 - n, x1, to - n), x1 - x0);
        });
        if (k >= 0) paper.bottom = to - 1 - static_cast<uint32_t>(k);
    }
    if (paper.left >= paper.right || paper.top >= paper.bottom) {
        model.border = BorderFound{};
        return {0, 0, width, height};
    }
    return paper;
}

}  // namespace marvane::model
