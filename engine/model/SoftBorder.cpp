// A border that the paper shades into: where uneven light turned part of a page black in its
// bilevel conversion, the dark region meets the paper through a wide band of scattered ink (the
// conversion's dither of the fading light), where a scanner's bed, a frame or a binding meets it
// in a cell or two.
//
// Notes (docs/measuring.md, section 7, "Tones"):
//  1. The border's dense cells (at least half ink) are looked at where they meet a cell that is
//     not dense: the edge there is soft when the kSoftCells (3) cells beyond, outwards, all hold
//     ink (none is blank), sharp otherwise. A line of text against a frame makes a few soft cells
//     among many sharp ones.
//  2. The paper shades into the border when its dense cells cover at least a third of the page
//     (kShadeAreaInverse) and most of its edge is soft (at least as many soft as sharp cells). On
//     the pages measured so far, a scanner's bed, page stacks and frames cover a quarter of the
//     page at most where as much as half of their edge is soft (a doubled frame, a page stack),
//     and a bed of two fifths has a sharp edge; the black half of a camera photo's bilevel twin
//     covers half of the page, three fifths of its edge soft.
//  3. Such a page is taken to have no paper: its crop rests on the rules and the guard, which
//     keeps the page's content, however dark the light made the page around it.
#include "engine/model/Stages.h"

namespace marvane::model {

namespace {

constexpr int64_t kSoftCells = 3;
constexpr uint64_t kShadeAreaInverse = 3;

}  // namespace

bool ShadeMeetsBorder(const CellGrid& grid) {
    const auto columns = static_cast<int64_t>(grid.columns);
    const auto rows = static_cast<int64_t>(grid.rows);
    const auto denseBorder = [&](uint64_t i) { return grid.Has(i, kBorder) && grid.Dense(i); };
    uint64_t area = 0;
    for (uint64_t i = 0; i < grid.Size(); ++i) area += denseBorder(i) ? 1 : 0;
    if (area * kShadeAreaInverse < grid.Size()) return false;
    uint64_t soft = 0;
    uint64_t sharp = 0;
    constexpr int64_t kSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (uint64_t i = 0; i < grid.Size(); ++i) {
        if (!denseBorder(i)) continue;
        const auto [cx, cy] = grid.CellAt(i);
        for (const auto& step : kSteps) {
            const int64_t nx = int64_t{cx} + step[0];
            const int64_t ny = int64_t{cy} + step[1];
            if (nx < 0 || ny < 0 || nx >= columns || ny >= rows) continue;
            if (grid.Dense(static_cast<uint64_t>(ny * columns + nx))) continue;
            bool inked = true;
            for (int64_t d = 1; d <= kSoftCells && inked; ++d) {
                const int64_t x = int64_t{cx} + d * step[0];
                const int64_t y = int64_t{cy} + d * step[1];
                inked = x >= 0 && y >= 0 && x < columns && y < rows &&
                        !grid.Has(static_cast<uint64_t>(y * columns + x), kBlank);
            }
            (inked ? soft : sharp) += 1;
        }
    }
    return soft > 0 && soft >= sharp;
}

}  // namespace marvane::model
