// The cut decision: where each side of the page is cut, from the paper, the border, the bands
// beside it and the rules' measured cut, before and after the guard.
//
// Notes (docs/measuring.md, section 7, "The cut before the guard", and section 8):
//  1. A side without border is left at the page's edge; a side with border is cut at the paper's
//     outline.
//  2. A measured cut that found a line within kNearCells (3) cells outside the paper's edge, or
//     further in, stands: the rules place a frame's line to the pixel, the model's edge is a
//     cell's estimate. A cut where the rules found no line (their fallback margin) does not.
//  3. A measured cut more than kNearCells inside the paper stands only where nothing but content
//     lies beyond it; a loose mark beyond it (a page number) sends the side to the paper's edge.
//  4. Bands of streaks beside a side are cut off, and the paper begins past them.
//  5. A side is guarded when the rules' own cut would remove content and it is written outside
//     that cut.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/model/Stages.h"

namespace marvane::model {

namespace {

constexpr uint32_t kNearCells = 3;

// The cut of rect on side, to read or to set.
template <typename Rect>
auto& CutOf(Rect& rect, Side side) {
    switch (side) {
        case Side::Left:
            return rect.left;
        case Side::Top:
            return rect.top;
        case Side::Right:
            return rect.right;
        case Side::Bottom:
            break;
    }
    return rect.bottom;
}

// The cut of a side with border, from the rules' cut (a line they found, or their fallback)
// and the paper's edge.
uint32_t CutWithBorder(const PageModel& model, Side side, uint32_t cut, bool line,
                       uint32_t paperEdge) {
    const CellGrid& grid = model.grid;
    const uint32_t near = kNearCells * grid.cell;
    if (IsNear(side)) {
        if (!line || paperEdge > cut + near) return std::max(paperEdge, cut);
        if (cut <= paperEdge + near) return cut;
        return LooseBeyond(model, side, cut) ? paperEdge : cut;
    }
    if (!line || paperEdge + near < cut) return std::min(paperEdge, cut);
    if (cut + near >= paperEdge) return cut;
    return LooseBeyond(model, side, cut) ? paperEdge : cut;
}

// Why a guarded side written at cut keeps border beyond the paper's edge at paper: what the
// outermost piece of content there is, and how deep a band of border it keeps.
std::string KeptReason(const PageModel& model, Side side, uint32_t cut, uint32_t paper) {
    // How far out a piece reaches on side, as a distance in from the page's edge in cells,
    // and whether it lies by the paper's outline, off its cells (a stamp at the edge).
    uint64_t best = UINT64_MAX;
    bool stamp = false;
    for (const Piece& piece : model.pieces) {
        uint64_t reach = 0;
        switch (side) {
            case Side::Left:
                reach = piece.paperMinX;
                break;
            case Side::Top:
                reach = piece.paperMinY;
                break;
            case Side::Right:
                reach = model.grid.columns - 1 - piece.paperMaxX;
                break;
            case Side::Bottom:
                reach = model.grid.rows - 1 - piece.paperMaxY;
                break;
        }
        if (reach < best) {
            best = reach;
            stamp = PageModel::ByOutline(piece);
        }
    }
    const uint32_t depth = cut > paper ? cut - paper : paper - cut;
    const std::string band = "; " + std::to_string(depth) + " px of border kept";
    return (stamp ? "a stamp or picture meets the border" : "content meets the border") + band;
}

// Why a page has no paper: no large blank region on it, or one that is a blank part of a page
// crowded with ink, or a shaded part of the page turned black that fades into the paper.
std::string NoPaperReason(const PageModel& model) {
    if (model.shadeMeetsBorder) return "no paper found: the page shades into the border";
    if (model.crowded) return "no paper found: the page is crowded with ink";
    return "no paper found";
}

// Why each side of crop lies where it does: base is the cut before the guard.
std::array<SideCut, 4> SideCuts(const PageModel& model, const ModelCrop& crop, const CropRect& base,
                                const CropRect& measured) {
    const CellGrid& grid = model.grid;
    const CropRect page{0, 0, grid.width, grid.height};
    std::array<SideCut, 4> sides;
    for (const Side side : kSides) {
        SideCut& cut = sides[static_cast<uint8_t>(side)];
        const uint32_t written = CutOf(crop.written, side);
        // The white row takes the place of the page's last row on a cut to the page's foot.
        const bool atEdge =
            written == CutOf(page, side) || (side == Side::Bottom && written + 1 == grid.height &&
                                             CutOf(base, side) == grid.height);
        const bool hasBorder = crop.border.found && crop.border.sides.Has(side);
        if (SideSet::FromBits(crop.guardedSides).Has(side) || written != CutOf(base, side)) {
            cut.kind = CutKind::Guarded;
            if (hasBorder) {
                const uint32_t paper = CutOf(crop.border.paper, side);
                const bool outside = IsNear(side) ? written < paper : written > paper;
                if (outside) {
                    cut.unsure = true;
                    cut.reason = KeptReason(model, side, written, paper);
                }
            }
        } else if (written == CutOf(measured, side)) {
            cut.kind = CutKind::Rules;
        } else if (atEdge) {
            cut.kind = CutKind::Edge;
        } else {
            cut.kind = CutKind::Border;
        }
        if (!crop.border.found) {
            cut.unsure = true;
            cut.reason = NoPaperReason(model);
        }
    }
    return sides;
}

}  // namespace

ModelCrop DecideCrop(const PageModel& model, const CropRect& measured, SideSet lines) {
    const CellGrid& grid = model.grid;
    const BorderFound& border = model.border;
    ModelCrop crop;
    crop.border = border;
    CropRect base = measured;
    if (border.found) {
        base = {0, 0, grid.width, grid.height};
        for (const Side side : kSides) {
            if (!border.sides.Has(side)) continue;
            CutOf(base, side) = CutWithBorder(model, side, CutOf(measured, side), lines.Has(side),
                                              CutOf(border.paper, side));
        }
        if (base.left >= base.right || base.top >= base.bottom) base = measured;
    }
    // Bands of streaks beside the paper's edge (or the page's) are border too: each side moves
    // in past them, up to the content. Without paper, nothing tells a band from the page's own
    // ink (a shaded half of a photographed page, a register's ruling): there are none.
    std::vector<bool> streaked(model.pieces.size(), false);
    CropRect banded = base;
    for (const Side side : kSides) {
        const uint32_t moved = border.found ? BandCut(model, side, base, streaked) : 0;
        if (moved == 0) continue;
        switch (side) {
            case Side::Left:
                banded.left = std::max(banded.left, moved * grid.cell);
                break;
            case Side::Top:
                banded.top = std::max(banded.top, moved * grid.cell);
                break;
            case Side::Right:
                banded.right = std::min<uint32_t>(banded.right, (grid.columns - moved) * grid.cell);
                break;
            case Side::Bottom:
                banded.bottom = std::min<uint32_t>(banded.bottom, (grid.rows - moved) * grid.cell);
                break;
        }
    }
    if (banded.left < banded.right && banded.top < banded.bottom) {
        // The paper begins past the bands.
        if (border.found && !(banded == base)) {
            // Only on the sides the bands moved: elsewhere the cut may be the rules' own, inside
            // the paper.
            CropRect& paper = crop.border.paper;
            if (banded.left != base.left) paper.left = std::max(paper.left, banded.left);
            if (banded.top != base.top) paper.top = std::max(paper.top, banded.top);
            if (banded.right != base.right) paper.right = std::min(paper.right, banded.right);
            if (banded.bottom != base.bottom) paper.bottom = std::min(paper.bottom, banded.bottom);
            if (paper.left >= paper.right || paper.top >= paper.bottom) paper = banded;
            const CropRect page{0, 0, grid.width, grid.height};
            for (const Side side : kSides) {
                if (CutOf(paper, side) != CutOf(page, side)) crop.border.sides.Add(side);
            }
        }
        base = banded;
    } else {
        std::fill(streaked.begin(), streaked.end(), false);
    }
    crop.written = Guarded(model, base, streaked);
    // The cropped page ends with the rules' white row; on a crop that reaches the page's bottom
    // edge it takes the place of the last row, so that no page comes out taller than it went in.
    if (crop.written.bottom == grid.height && crop.written.bottom > crop.written.top + 1) {
        --crop.written.bottom;
    }
    // A side is guarded when the rules' own cut would remove content and it is written outside
    // that cut; a side moved out to the page's edge for want of border is not.
    const CropRect kept = Guarded(model, measured, streaked);
    for (const Side side : kSides) {
        const uint32_t rule = CutOf(measured, side);
        const bool guarded = IsNear(side)
                                 ? CutOf(kept, side) < rule && CutOf(crop.written, side) < rule
                                 : CutOf(kept, side) > rule && CutOf(crop.written, side) > rule;
        if (guarded) crop.guardedSides |= SideSet{side}.Bits();
    }
    crop.sides = SideCuts(model, crop, base, measured);
    return crop;
}

}  // namespace marvane::model
