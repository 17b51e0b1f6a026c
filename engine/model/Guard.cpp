// The content guard: no cut removes ink of a piece of content. A side whose cut would moves out
// just past the content; the other sides stay where they were.
//
// Notes (docs/measuring.md, section 8):
//  1. A side moves out a cell past the content (or to the page's edge).
//  2. Where a piece runs on off the paper (a table ruled into the gutter), that part is border:
//     only its cells on the paper or beside it count.
//  3. Moving one side can bring content beside the next into the crop's corner; the check repeats
//     until nothing moves, at most kMaxRounds times (each round only moves sides out).
#include <algorithm>
#include <vector>

#include "engine/model/Stages.h"

namespace marvane::model {

namespace {

constexpr int kMaxRounds = 8;

// Moves the sides of moved out past the piece wherever rect cuts any of its ink on the paper
// away.
void Widen(const PageModel& model, const Piece& piece, const CropRect& rect, CropRect& moved) {
    const CellGrid& grid = model.grid;
    const uint32_t cell = grid.cell;
    const uint32_t width = grid.width;
    const uint32_t height = grid.height;
    const uint32_t x0 = piece.paperMinX * cell;
    const uint32_t y0 = piece.paperMinY * cell;
    const uint32_t x1 = std::min<uint32_t>((piece.paperMaxX + 1) * cell, width);
    const uint32_t y1 = std::min<uint32_t>((piece.paperMaxY + 1) * cell, height);
    if (x0 >= rect.left && y0 >= rect.top && x1 <= rect.right && y1 <= rect.bottom) return;

    const uint32_t margin = cell;
    uint64_t left = 0, top = 0, right = 0, bottom = 0;
    if (PageModel::ByOutline(piece)) {
        // A stamp by the paper's outline: its bounds hold the border's growth it meets, ink
        // every cell of it.
        left = x0 < rect.left, top = y0 < rect.top;
        right = x1 > rect.right, bottom = y1 > rect.bottom;
    }
    for (size_t k = piece.first; k < piece.end && !PageModel::ByOutline(piece); ++k) {
        const auto [cx, cy] = grid.CellAt(grid.order[k]);
        if (model.border.found && !model.extent.NearPaper(cx, cy) && !ByOutline(model, cx, cy))
            continue;
        const uint32_t cx0 = cx * cell;
        const uint32_t cy0 = cy * cell;
        const uint32_t cx1 = std::min(cx0 + cell, width);
        const uint32_t cy1 = std::min(cy0 + cell, height);
        const CellSource& source = model.source;
        if (cx0 < rect.left) left += source.Ink(cx0, cy0, std::min(cx1, rect.left), cy1);
        if (cy0 < rect.top) top += source.Ink(cx0, cy0, cx1, std::min(cy1, rect.top));
        if (cx1 > rect.right) right += source.Ink(std::max(cx0, rect.right), cy0, cx1, cy1);
        if (cy1 > rect.bottom) bottom += source.Ink(cx0, std::max(cy0, rect.bottom), cx1, cy1);
    }
    if (left > 0) moved.left = std::min(moved.left, x0 - std::min(x0, margin));
    if (top > 0) moved.top = std::min(moved.top, y0 - std::min(y0, margin));
    if (right > 0) moved.right = std::max(moved.right, std::min(x1 + margin, width));
    if (bottom > 0) moved.bottom = std::max(moved.bottom, std::min(y1 + margin, height));
}

}  // namespace

CropRect Guarded(const PageModel& model, const CropRect& rect, const std::vector<bool>& streaked) {
    CropRect written = rect;
    for (int round = 0; round < kMaxRounds; ++round) {
        CropRect moved = written;
        for (size_t k = 0; k < model.pieces.size(); ++k) {
            if (!streaked[k]) Widen(model, model.pieces[k], written, moved);
        }
        if (moved == written) break;
        written = moved;
    }
    return written;
}

// Whether a mark the guard would not keep has ink on the paper beyond cut, past where the pieces
// of content of a word or more that cross it take the side out to: a loose piece, or a piece of
// content smaller than a word, which beyond a cut is taken for a speck of the band there.
bool LooseBeyond(const PageModel& model, Side side, uint32_t cut) {
    const CellGrid& grid = model.grid;
    const uint64_t cell = grid.cell;
    const uint64_t width = grid.width;
    const uint64_t height = grid.height;
    // How far out a piece's ink on the paper reaches, as a distance in from the side's edge (in
    // pixels, never negative).
    const auto outer = [&](const Piece& piece) -> uint64_t {
        switch (side) {
            case Side::Left:
                return uint64_t{piece.paperMinX} * cell;
            case Side::Top:
                return uint64_t{piece.paperMinY} * cell;
            case Side::Right:
                return width - std::min(width, (uint64_t{piece.paperMaxX} + 1) * cell);
            case Side::Bottom:
                return height - std::min(height, (uint64_t{piece.paperMaxY} + 1) * cell);
        }
        return 0;
    };
    uint64_t reach = IsNear(side) ? cut : (IsVertical(side) ? width : height) - cut;
    for (const Piece& piece : model.pieces) {
        if (piece.dark >= model.wordPixels) reach = std::min(reach, outer(piece));
    }
    for (const Piece& piece : model.loose) {
        if (outer(piece) < reach) return true;
    }
    for (const Piece& piece : model.pieces) {
        if (piece.dark < model.wordPixels && outer(piece) < reach) return true;
    }
    return false;
}

}  // namespace marvane::model
