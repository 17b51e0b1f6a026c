// Pieces of ink: connected ink cells outside the border, joined across corners; those with more
// ink than a speck, and most of it on the paper, are content.
//
// Notes (docs/measuring.md, section 8, content):
//  1. A piece counts as content on its own with kContentPixels dark pixels on cells of 8 (a
//     short word at 200 dpi), scaled with the cell's area.
//  2. A smaller piece of kSmallContentPixels or more (a lone page number) counts when it stands
//     within kNearContent cells (12, 0.5 inch at 200 dpi) of content.
//  3. Smaller pieces down to kMarkPixels at 200 dpi (16, with the square of the resolution) are
//     loose marks: too small for the guard, but a measured cut beyond them does not stand.
//  4. A piece's ink in the cells beside the paper's outline is kept with it: the outline is
//     that of the blank cells, and a frame ruled close around the text lies just outside them.
//  5. Cells with less ink than a cell of ink has are passed eight at a time.
//  6. A piece of a word or more off the paper's cells but between them along its rows or its
//     columns (a stamp or a picture at the paper's edge leaves no paper beyond it) is content
//     where all but a tenth (kByOutlineInverse) of its ink lies on the paper's outline or within
//     kMeetOutside (2) cells beyond it, away from the page's edge; a finger or a page stack
//     beside the paper does not.
//  7. Such a piece of content that meets the border's growth (a stamp's frame meeting the surround,
//     grown into by the border) keeps those cells, up to the border's reach from its own and
//     within kMeetOutside (2) cells beyond the paper's outline: the guard keeps them with it.
//     Each cell is taken by one piece at most, so the cost goes with the cells.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "engine/model/Stages.h"

namespace marvane::model {

namespace {

constexpr uint64_t kSmallContentPixels = 32;
constexpr uint32_t kNearContent = 12;
constexpr uint64_t kMarkPixels = 16;
constexpr uint32_t kMeetOutside = 2;
constexpr uint64_t kByOutlineInverse = 10;

// The size of a loose mark: kMarkPixels at 200 dots per inch, with the square of the
// resolution (at least 4 pixels); on a page of unknown resolution, with the cell's area.
uint64_t MarkPixels(uint32_t resolution, uint64_t cellScale) {
    if (resolution == 0) return kMarkPixels * cellScale;
    const uint64_t r = resolution;
    return std::max<uint64_t>(4, kMarkPixels * r * r / (200 * 200));
}

// Whether two pieces' boxes lie within kNearContent cells of each other along both axes.
bool Near(const Piece& a, const Piece& b) {
    const auto gap = [](uint32_t lowA, uint32_t highA, uint32_t lowB, uint32_t highB) {
        return highA < lowB ? lowB - highA : highB < lowA ? lowA - highB : 0;
    };
    return gap(a.minX, a.maxX, b.minX, b.maxX) <= kNearContent &&
           gap(a.minY, a.maxY, b.minY, b.maxY) <= kNearContent;
}

// Which cells lie within kNearContent cells of a piece's box, along both axes, for a set of
// pieces: a small piece is near one of them when its box holds such a cell. The boxes are
// added as a table of differences and summed twice, first to the number of boxes reaching each
// cell, then, of the cells reached, to their count over every rectangle from the grid's
// corner, so that the time goes with the cells and the pieces, not their product.
class NearTable {
public:
    NearTable(const CellGrid& grid, const std::vector<Piece>& pieces, MemoryBudget& budget)
        : stride_(grid.columns + 1), sums_(budget.Array<uint32_t>(stride_ * (grid.rows + 1), 0)) {
        const uint64_t columns = grid.columns;
        const uint64_t rows = grid.rows;
        for (const Piece& p : pieces) {
            const uint64_t x0 = p.minX - std::min<uint64_t>(p.minX, kNearContent);
            const uint64_t y0 = p.minY - std::min<uint64_t>(p.minY, kNearContent);
            const uint64_t x1 =
                std::min<uint64_t>(uint64_t{p.maxX} + kNearContent, columns - 1) + 1;
            const uint64_t y1 = std::min<uint64_t>(uint64_t{p.maxY} + kNearContent, rows - 1) + 1;
            ++sums_[y0 * stride_ + x0];
            --sums_[y0 * stride_ + x1];
            --sums_[y1 * stride_ + x0];
            ++sums_[y1 * stride_ + x1];
        }
        // The differences summed to the boxes over each cell, into 1 for a cell some box reaches.
        for (uint64_t y = 0; y < rows; ++y) {
            for (uint64_t x = 0; x < columns; ++x) {
                uint32_t& at = sums_[y * stride_ + x];
                if (x > 0) at += sums_[y * stride_ + x - 1];
            }
        }
        for (uint64_t y = 1; y < rows; ++y) {
            for (uint64_t x = 0; x < columns; ++x)
                sums_[y * stride_ + x] += sums_[(y - 1) * stride_ + x];
        }
        // Shifted one place down and right: sums_[(y + 1) * stride + x + 1] counts the reached
        // cells of rows 0 .. y and columns 0 .. x.
        for (uint64_t y = rows; y-- > 0;) {
            for (uint64_t x = columns; x-- > 0;) {
                sums_[(y + 1) * stride_ + x + 1] = sums_[y * stride_ + x] != 0 ? 1 : 0;
            }
        }
        for (uint64_t x = 0; x <= columns; ++x) sums_[x] = 0;
        for (uint64_t y = 0; y <= rows; ++y) sums_[y * stride_] = 0;
        for (uint64_t y = 1; y <= rows; ++y) {
            for (uint64_t x = 1; x <= columns; ++x) {
                sums_[y * stride_ + x] += sums_[y * stride_ + x - 1] +
                                          sums_[(y - 1) * stride_ + x] -
                                          sums_[(y - 1) * stride_ + x - 1];
            }
        }
    }

    // Whether piece's box holds a cell within reach of one of the pieces.
    bool Near(const Piece& p) const {
        const uint64_t x0 = p.minX, y0 = p.minY, x1 = uint64_t{p.maxX} + 1,
                       y1 = uint64_t{p.maxY} + 1;
        return sums_[y1 * stride_ + x1] - sums_[y0 * stride_ + x1] - sums_[y1 * stride_ + x0] +
                   sums_[y0 * stride_ + x0] !=
               0;
    }

private:
    uint64_t stride_;
    std::vector<uint32_t> sums_;
};

// The ink of piece between paper cells along a row or a column.
uint64_t InkWithin(const PageModel& model, const Piece& piece) {
    const CellGrid& grid = model.grid;
    uint64_t within = 0;
    for (size_t k = piece.first; k < piece.end; ++k) {
        const uint64_t i = grid.order[k];
        const auto [cx, cy] = grid.CellAt(i);
        if (model.extent.WithinPaper(cx, cy)) within += grid.ink[i];
    }
    return within;
}

}  // namespace

std::vector<bool> NearContent(const CellGrid& grid, const std::vector<Piece>& content,
                              const std::vector<Piece>& small, MemoryBudget& budget) {
    std::vector<bool> near(small.size(), false);
    if (small.empty() || content.empty()) return near;
    const NearTable table(grid, content, budget);
    for (size_t k = 0; k < small.size(); ++k) near[k] = table.Near(small[k]);
    return near;
}

void FindPieces(PageModel& model) {
    CellGrid& grid = model.grid;
    const bool found = model.border.found;
    model.inkOnPaper = 0;
    model.inkOffPaper = 0;
    const uint64_t scale = (uint64_t{grid.cell} * grid.cell + 63) / 64;
    const uint64_t smallPixels = kSmallContentPixels * scale;
    const uint64_t markPixels = std::min(smallPixels, MarkPixels(model.resolution, scale));
    size_t next = 0;
    std::vector<Piece> pieces;
    std::vector<uint32_t> seeds;
    // Plain pointers: a store to a cell's state byte would otherwise reload the vectors' data.
    uint8_t* const state = grid.state.data();
    uint32_t* const order = grid.order.data();
    const uint16_t* const ink = grid.ink.data();
    const auto open = [&](uint64_t j) {
        return ink[j] >= kInkPixels && (state[j] & (kBorder | kPieced)) == 0;
    };
    const auto take = [&](uint64_t from, uint64_t to) {
        for (uint64_t j = from; j <= to; ++j) {
            state[j] |= kPieced;
            order[next++] = static_cast<uint32_t>(j);
        }
    };
    static_assert(kInkPixels == 2);
    constexpr uint64_t kInkLanes = 0xFFFEFFFEFFFEFFFEu;
    const uint64_t size = grid.Size();
    for (uint64_t start = 0; start < size; ++start) {
        while (start + 8 <= size) {
            uint64_t low, high;
            std::memcpy(&low, ink + start, sizeof low);
            std::memcpy(&high, ink + start + 4, sizeof high);
            if (((low | high) & kInkLanes) != 0) break;
            start += 8;
        }
        if (start == size) break;
        if (!open(start)) continue;
        Piece piece;
        piece.first = next;
        std::tie(piece.minX, piece.minY) = grid.CellAt(start);
        piece.maxX = piece.minX;
        piece.maxY = piece.minY;
        Flood(grid, start, Reach::Corners, seeds, open, take);
        for (size_t k = piece.first; k < next; ++k) {
            const uint64_t i = order[k];
            const auto [cx, cy] = grid.CellAt(i);
            piece.minX = std::min(piece.minX, cx);
            piece.maxX = std::max(piece.maxX, cx);
            piece.minY = std::min(piece.minY, cy);
            piece.maxY = std::max(piece.maxY, cy);
            piece.dark += ink[i];
            const bool onPaper = !found || model.extent.OnPaper(cx, cy);
            if (onPaper) piece.darkOnPaper += ink[i];
            if (onPaper || model.extent.NearPaper(cx, cy)) {
                piece.paperMinX = std::min(piece.paperMinX, cx);
                piece.paperMaxX = std::max(piece.paperMaxX, cx);
                piece.paperMinY = std::min(piece.paperMinY, cy);
                piece.paperMaxY = std::max(piece.paperMaxY, cy);
            }
        }
        piece.end = next;
        if (piece.dark >= model.wordPixels) {
            model.inkOnPaper += piece.darkOnPaper;
            model.inkOffPaper += piece.dark - piece.darkOnPaper;
        }
        if (piece.dark >= smallPixels && 2 * piece.darkOnPaper >= piece.dark) {
            pieces.push_back(piece);
        } else if (piece.dark >= model.wordPixels && 2 * InkWithin(model, piece) >= piece.dark) {
            model.byEdge.push_back(piece);
        } else if (piece.dark >= markPixels && 2 * piece.darkOnPaper >= piece.dark) {
            model.loose.push_back(piece);
        }
    }
    std::vector<Piece> small;
    for (const Piece& piece : pieces) {
        (piece.dark >= model.wordPixels ? model.pieces : small).push_back(piece);
    }
    // Few pieces are compared box by box; many, through the table, whose cost goes with the
    // page's cells.
    const size_t large = model.pieces.size();
    std::vector<bool> near(small.size(), false);
    if (uint64_t{small.size()} * large <= grid.Size()) {
        for (size_t k = 0; k < small.size(); ++k) {
            for (size_t c = 0; c < large && !near[k]; ++c)
                near[k] = Near(small[k], model.pieces[c]);
        }
    } else {
        near = NearContent(grid, model.pieces, small, model.budget);
    }
    for (size_t k = 0; k < small.size(); ++k) {
        (near[k] ? model.pieces : model.loose).push_back(small[k]);
    }
}

uint64_t InkBesidePaper(const PageModel& model) {
    const CellGrid& grid = model.grid;
    std::vector<uint8_t> reached = model.budget.Array<uint8_t>(grid.Size(), 0);
    std::vector<uint32_t> seeds;
    uint64_t ink = 0;
    const auto open = [&](uint64_t j) { return reached[j] == 0 && !grid.Has(j, kPaper | kBorder); };
    const auto take = [&](uint64_t from, uint64_t to) {
        for (uint64_t j = from; j <= to; ++j) {
            reached[j] = 1;
            const auto [cx, cy] = grid.CellAt(j);
            if (grid.IsInk(j) && !model.extent.OnPaper(cx, cy)) ink += grid.ink[j];
        }
    };
    const auto columns = static_cast<int64_t>(grid.columns);
    const auto rows = static_cast<int64_t>(grid.rows);
    for (uint64_t i = 0; i < grid.Size(); ++i) {
        if (!grid.Has(i, kPaper)) continue;
        const auto [cx, cy] = grid.CellAt(i);
        for (int64_t dy = -1; dy <= 1; ++dy) {
            for (int64_t dx = -1; dx <= 1; ++dx) {
                const int64_t x = int64_t{cx} + dx;
                const int64_t y = int64_t{cy} + dy;
                if (x < 0 || y < 0 || x >= columns || y >= rows) continue;
                const auto j = static_cast<uint64_t>(y * columns + x);
                if (open(j)) Flood(grid, j, Reach::Corners, seeds, open, take);
            }
        }
    }
    return ink;
}

bool ByOutline(const PageModel& model, uint32_t column, uint32_t row) {
    if (!model.extent.WithinPaper(column, row)) return false;
    const CropRect& paper = model.border.paper;
    const uint64_t cell = model.grid.cell;
    const uint64_t x = column, y = row;
    return x + kMeetOutside >= paper.left / cell && y + kMeetOutside >= paper.top / cell &&
           x * cell < paper.right + kMeetOutside * cell &&
           y * cell < paper.bottom + kMeetOutside * cell;
}

void AdmitByOutline(PageModel& model) {
    const CellGrid& grid = model.grid;
    // Whether nearly all of piece's ink lies by the outline or on the paper; its paper bounds
    // widened to its cells by the outline.
    const auto widen = [&](Piece& piece) {
        uint64_t by = 0;
        for (size_t k = piece.first; k < piece.end; ++k) {
            const uint64_t i = grid.order[k];
            const auto [cx, cy] = grid.CellAt(i);
            if (model.extent.OnPaper(cx, cy)) {
                by += grid.ink[i];
            } else if (ByOutline(model, cx, cy)) {
                by += grid.ink[i];
                piece.paperMinX = std::min(piece.paperMinX, cx);
                piece.paperMaxX = std::max(piece.paperMaxX, cx);
                piece.paperMinY = std::min(piece.paperMinY, cy);
                piece.paperMaxY = std::max(piece.paperMaxY, cy);
            }
        }
        return by * kByOutlineInverse >= piece.dark * (kByOutlineInverse - 1);
    };
    for (Piece& piece : model.pieces) widen(piece);
    for (Piece& piece : model.byEdge) {
        // One at the page's edge is a page stack's or a binding's, cut by the capture.
        const bool atEdge = piece.minX == 0 || piece.minY == 0 || piece.maxX + 1 == grid.columns ||
                            piece.maxY + 1 == grid.rows;
        if (!atEdge && widen(piece)) model.pieces.push_back(piece);
    }
    model.byEdge.clear();
}

void MeetBorder(PageModel& model, uint32_t reach) {
    const CellGrid& grid = model.grid;
    if (!model.border.found ||
        std::none_of(model.pieces.begin(), model.pieces.end(), PageModel::ByOutline))
        return;
    const CropRect& paper = model.border.paper;
    const int64_t cell = grid.cell;
    const int64_t columns = grid.columns;
    const int64_t rows = grid.rows;
    // The cells on the paper's outline or within kMeetOutside cells beyond it.
    const int64_t x0 = std::max<int64_t>(0, int64_t{paper.left} / cell - kMeetOutside);
    const int64_t y0 = std::max<int64_t>(0, int64_t{paper.top} / cell - kMeetOutside);
    const int64_t x1 =
        std::min<int64_t>(columns, (int64_t{paper.right} + cell - 1) / cell + kMeetOutside);
    const int64_t y1 =
        std::min<int64_t>(rows, (int64_t{paper.bottom} + cell - 1) / cell + kMeetOutside);
    std::vector<uint8_t> met = model.budget.Array<uint8_t>(grid.Size(), 0);
    std::vector<uint32_t> front, next;
    for (Piece& piece : model.pieces) {
        if (!PageModel::ByOutline(piece)) continue;
        front.assign(grid.order.begin() + static_cast<int64_t>(piece.first),
                     grid.order.begin() + static_cast<int64_t>(piece.end));
        for (uint32_t round = 0; round < reach && !front.empty(); ++round) {
            next.clear();
            for (const uint32_t i : front) {
                const auto [cx, cy] = grid.CellAt(i);
                for (int64_t y = std::max(y0, int64_t{cy} - 1); y <= int64_t{cy} + 1 && y < y1;
                     ++y) {
                    for (int64_t x = std::max(x0, int64_t{cx} - 1); x <= int64_t{cx} + 1 && x < x1;
                         ++x) {
                        const auto j = static_cast<uint64_t>(y * columns + x);
                        if (met[j] != 0 || !grid.Has(j, kBorder) || grid.Dense(j)) continue;
                        met[j] = 1;
                        next.push_back(static_cast<uint32_t>(j));
                        piece.paperMinX = std::min(piece.paperMinX, static_cast<uint32_t>(x));
                        piece.paperMaxX = std::max(piece.paperMaxX, static_cast<uint32_t>(x));
                        piece.paperMinY = std::min(piece.paperMinY, static_cast<uint32_t>(y));
                        piece.paperMaxY = std::max(piece.paperMaxY, static_cast<uint32_t>(y));
                    }
                }
            }
            front.swap(next);
        }
    }
}

}  // namespace marvane::model
