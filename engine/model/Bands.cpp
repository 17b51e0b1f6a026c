// Bands of streaks beside a side: the edges of the pages in a stack, a binarised page's ragged
// black edge with white beyond it, a shadow's rim. They are border, and the side moves in past
// them, up to the content.
//
// Notes (docs/measuring.md, section 7, the border; the README's "border, content guard"):
//  1. A streak is a piece along the side at least kStreakRatio (4) times as long as it is thick
//     and at least a third of an inch long (8 cells at least). Lines of text run along the top
//     and bottom sides, so there a streak must also be dense (kStreakPercent of its box), as no
//     line of print is.
//  2. The streaks of a band follow each other across gaps of at most kBandGap (3) cells.
//  3. A dark band along the side that most lines across it meet near the edge (EdgeDepth, on half
//     the lines, within an eighth of the page) is border too.
//  4. A piece smaller than a word stops the band only where the band does not reach past it;
//     a piece of a word or more does.
#include <algorithm>
#include <tuple>
#include <vector>

#include "engine/model/Stages.h"

namespace marvane::model {

namespace {

constexpr uint32_t kStreakRatio = 4;
constexpr uint32_t kStreakPercent = 50;
constexpr uint32_t kBandGap = 3;

// A piece as seen from a side: from the side's edge inwards (lo, hi, in cells), how thick it is
// across that direction and how long along the side.
struct Seen {
    uint64_t lo = 0, hi = 0, across = 0, along = 0;
};

Seen SeenFrom(const CellGrid& grid, Side side, const Piece& p) {
    Seen seen;
    const bool vertical = IsVertical(side);
    seen.across = vertical ? p.maxX - p.minX + 1 : p.maxY - p.minY + 1;
    seen.along = vertical ? p.maxY - p.minY + 1 : p.maxX - p.minX + 1;
    switch (side) {
        case Side::Left:
            seen.lo = p.minX, seen.hi = p.maxX;
            break;
        case Side::Top:
            seen.lo = p.minY, seen.hi = p.maxY;
            break;
        case Side::Right:
            seen.lo = grid.columns - 1 - p.maxX, seen.hi = grid.columns - 1 - p.minX;
            break;
        case Side::Bottom:
            seen.lo = grid.rows - 1 - p.maxY, seen.hi = grid.rows - 1 - p.minY;
            break;
    }
    return seen;
}

bool Streak(const PageModel& model, Side side, const Piece& p, const Seen& seen) {
    const CellGrid& grid = model.grid;
    const uint32_t cell = grid.cell;
    const uint64_t inch3 = model.resolution > 0 ? (model.resolution + 3 * cell - 1) / (3 * cell)
                                                : (std::max(grid.rows, grid.columns) + 29) / 30;
    if (seen.along < std::max<uint64_t>(8, inch3) || seen.along < kStreakRatio * seen.across) {
        return false;
    }
    if (IsVertical(side)) return true;
    const uint64_t box = (p.maxX - p.minX + 1) * uint64_t{cell} * (p.maxY - p.minY + 1) * cell;
    return p.dark * 100 >= box * kStreakPercent;
}

// How far in from side's edge dense border lies on half the lines across that side, looking no
// further in than an eighth of the page.
uint64_t EdgeDepth(const CellGrid& grid, Side side) {
    const bool vertical = IsVertical(side);
    const uint64_t lines = vertical ? grid.rows : grid.columns;
    const uint64_t length = vertical ? grid.columns : grid.rows;
    std::vector<uint32_t> depths(lines, 0);
    for (uint64_t line = 0; line < lines; ++line) {
        for (uint64_t k = 0; k < length / 8; ++k) {
            const uint64_t along = IsNear(side) ? k : length - 1 - k;
            const uint64_t i = vertical ? line * grid.columns + along : along * grid.columns + line;
            if (grid.Has(i, kBorder) && grid.Dense(i)) depths[line] = static_cast<uint32_t>(k + 1);
        }
    }
    if (depths.empty()) return 0;
    const auto at = depths.begin() + static_cast<int64_t>(lines / 2);
    std::nth_element(depths.begin(), at, depths.end());
    return *at;
}

// Streaks and specks wholly outside the cut start cells in from side's edge are border, as the
// band they lie in.
void MarkOutside(const PageModel& model, Side side, uint64_t start, std::vector<bool>& streaked) {
    for (size_t k = 0; k < model.pieces.size(); ++k) {
        const Piece& piece = model.pieces[k];
        const Seen seen = SeenFrom(model.grid, side, piece);
        if (seen.hi < start &&
            (piece.dark < model.wordPixels || Streak(model, side, piece, seen))) {
            streaked[k] = true;
        }
    }
}

// How many cells in from side's edge rect cuts.
uint64_t CellsIn(const CellGrid& grid, Side side, const CropRect& r) {
    switch (side) {
        case Side::Left:
            return r.left / grid.cell;
        case Side::Top:
            return r.top / grid.cell;
        case Side::Right:
            return grid.columns - (uint64_t{r.right} + grid.cell - 1) / grid.cell;
        case Side::Bottom:
            return grid.rows - (uint64_t{r.bottom} + grid.cell - 1) / grid.cell;
    }
    return 0;
}

}  // namespace

uint32_t BandCut(const PageModel& model, Side side, const CropRect& rect,
                 std::vector<bool>& streaked) {
    const CellGrid& grid = model.grid;
    const std::vector<Piece>& pieces = model.pieces;
    const uint64_t start = CellsIn(grid, side, rect);
    // From the edge inwards; of pieces starting alike, streaks first, so that a speck beside a
    // streak is seen to lie within it. Each piece's place is found once, then sorted.
    struct Place {
        uint64_t lo;
        bool notStreak;
        uint32_t piece;
        bool operator<(const Place& o) const {
            return std::tie(lo, notStreak, piece) < std::tie(o.lo, o.notStreak, o.piece);
        }
    };
    std::vector<Place> places;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const Seen seen = SeenFrom(grid, side, pieces[k]);
        if (seen.hi >= start && !streaked[k]) {
            places.push_back(
                {seen.lo, !Streak(model, side, pieces[k], seen), static_cast<uint32_t>(k)});
        }
    }
    std::sort(places.begin(), places.end());
    std::vector<uint32_t> order(places.size());
    for (size_t n = 0; n < places.size(); ++n) order[n] = places[n].piece;
    // A dark band along the side with white paper beyond it (a binarised edge) is border where
    // most lines across the side meet it. Where it lies no more than a cell past the cut or the
    // paper's edge, those found it, to the pixel.
    const uint64_t depth = EdgeDepth(grid, side);
    const uint64_t paperStart = model.border.found ? CellsIn(grid, side, model.border.paper) : 0;
    const bool beyond = depth > std::max(start, paperStart) + 1;
    uint64_t end = beyond ? depth : start;  // the first cell past the band
    uint64_t limit = UINT64_MAX;
    uint64_t along = beyond ? 1 : 0;
    // A piece smaller than a word stops the band only if the band does not reach past it.
    uint64_t reach = end;  // the first cell past the band and the specks in it
    size_t taken = 0;      // the band's pieces lead the order
    for (; taken < order.size(); ++taken) {
        const Piece& piece = pieces[order[taken]];
        const Seen seen = SeenFrom(grid, side, piece);
        if (seen.lo > reach + kBandGap) break;
        if (Streak(model, side, piece, seen)) {
            end = std::max(end, seen.hi + 1);
            along += seen.along;
        } else if (seen.hi >= end && piece.dark >= model.wordPixels) {
            limit = seen.lo;
            break;
        }
        reach = std::max(reach, seen.hi + 1);
    }
    if (along == 0) {
        MarkOutside(model, side, start, streaked);
        return 0;
    }
    uint64_t cut = std::min(end, limit);
    for (bool moved = true; moved;) {
        moved = false;
        for (size_t n = 0; n < taken; ++n) {
            const Piece& piece = pieces[order[n]];
            const Seen seen = SeenFrom(grid, side, piece);
            if (seen.hi >= cut && seen.lo < cut && !Streak(model, side, piece, seen)) {
                cut = seen.lo;
                moved = true;
            }
        }
    }
    if (cut <= start) {
        MarkOutside(model, side, start, streaked);
        return 0;
    }
    for (size_t n = 0; n < taken; ++n) {
        if (SeenFrom(grid, side, pieces[order[n]]).hi < cut) streaked[order[n]] = true;
    }
    MarkOutside(model, side, start, streaked);
    return static_cast<uint32_t>(cut);
}

}  // namespace marvane::model
