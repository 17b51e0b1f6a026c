#include "engine/ContentGuard.h"

#include <algorithm>
#include <vector>

#include "engine/CropSteps.h"

namespace marvane {

namespace {

constexpr uint32_t kCell = 8;  // side of the cells the page is looked at in
// A cell with fewer dark pixels is paper: a lone dark pixel is noise, not ink.
constexpr uint32_t kInkPixels = 2;
// Rounds by which the border grows into the ink next to it, one cell each.
constexpr int kBorderReach = 3;
// Dark pixels a piece of ink needs to count as content on its own: more than specks of dust or
// toner, less than a short word.
constexpr uint64_t kContentPixels = 100;
// A smaller piece, more than the largest speck (5 x 5) but no bigger than a lone small letter
// such as a page number, counts only when it stands this many cells from content or nearer.
constexpr uint64_t kSmallContentPixels = 32;
constexpr uint32_t kNearContent = 12;
// Paper kept beyond a piece of content when a side moves out for it.
constexpr uint32_t kContentMargin = 8;
// Moving a side can bring content beside the next side into the crop's corner; a few rounds
// settle every case, since each round only moves sides out.
constexpr int kMaxRounds = 8;

// Dark pixels of a raster: a luma below the middle grey (integer Rec. 601 weights).
class RasterDark {
public:
    explicit RasterDark(const PageRaster& page) : page_(page) {}

    uint32_t Width() const { return page_.width; }
    uint32_t Height() const { return page_.height; }

    static bool IsDark(uint32_t pixel) {
        const uint32_t r = pixel & 0xFF;
        const uint32_t g = pixel >> 8 & 0xFF;
        const uint32_t b = pixel >> 16 & 0xFF;
        return r * 299 + g * 587 + b * 114 < 128 * 1000;
    }

    // Dark pixels of columns [x0, x1) of rows [y0, y1).
    uint64_t Count(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        uint64_t dark = 0;
        for (uint64_t y = y0; y < y1; ++y) {
            const uint32_t* row = page_.pixels.data() + y * page_.width;
            for (uint32_t x = x0; x < x1; ++x) dark += IsDark(row[x]);
        }
        return dark;
    }

    // The dark pixels of every cell, one page row at a time.
    void CountCells(uint64_t columns, std::vector<uint16_t>& cells) const {
        for (uint64_t y = 0; y < page_.height; ++y) {
            const uint32_t* row = page_.pixels.data() + y * page_.width;
            uint16_t* line = cells.data() + y / kCell * columns;
            for (uint32_t x = 0; x < page_.width; ++x) line[x / kCell] += IsDark(row[x]);
        }
    }

private:
    const PageRaster& page_;
};

// Black pixels as the count table gives them.
class TableDark {
public:
    explicit TableDark(const BlackCountTable& counts) : counts_(counts) {}

    uint32_t Width() const { return counts_.Width(); }
    uint32_t Height() const { return counts_.Height(); }

    uint64_t Count(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        if (x1 - x0 == kCell && y1 - y0 == kCell) return counts_.Black(y0, x0, kCell);
        uint64_t dark = 0;
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = x0; x < x1; ++x) dark += counts_.Black(y, x, 1);
        }
        return dark;
    }

    void CountCells(uint64_t columns, std::vector<uint16_t>& cells) const {
        const uint32_t width = Width();
        const uint32_t height = Height();
        for (uint32_t y = 0; y < height; y += kCell) {
            for (uint32_t x = 0; x < width; x += kCell) {
                cells[y / kCell * columns + x / kCell] = static_cast<uint16_t>(
                    Count(x, y, std::min(x + kCell, width), std::min(y + kCell, height)));
            }
        }
    }

private:
    const BlackCountTable& counts_;
};

enum : uint8_t { kPaper = 0, kInk = 1, kBorder = 2, kSeen = 3 };

// A piece of free-standing ink: its cells (a run of the visiting order) and their bounds.
struct Piece {
    size_t first = 0;
    size_t end = 0;
    uint32_t minX = 0, minY = 0, maxX = 0, maxY = 0;  // cell coordinates, inclusive
    uint64_t dark = 0;
};

template <typename Dark>
class Guard {
public:
    Guard(const Dark& dark, MemoryBudget& budget)
        : dark_(dark),
          width_(dark.Width()),
          height_(dark.Height()),
          columns_((uint64_t{width_} + kCell - 1) / kCell),
          rows_((uint64_t{height_} + kCell - 1) / kCell),
          counts_(budget.Array<uint16_t>(columns_ * rows_, 0)),
          state_(budget.Array<uint8_t>(columns_ * rows_, kPaper)),
          order_(budget.Array<uint32_t>(columns_ * rows_, 0)) {
        dark_.CountCells(columns_, counts_);
        for (uint64_t i = 0; i < counts_.size(); ++i) {
            if (counts_[i] >= kInkPixels) state_[i] = kInk;
        }
        FindBorder();
        FindPieces();
    }

    GuardResult Check(const CropRect& measured) const {
        GuardResult result{measured, 0};
        for (int round = 0; round < kMaxRounds; ++round) {
            CropRect moved = result.written;
            for (const Piece& piece : pieces_) Widen(piece, result.written, moved);
            if (moved == result.written) break;
            if (moved.left != result.written.left) result.guardedSides |= kGuardLeft;
            if (moved.top != result.written.top) result.guardedSides |= kGuardTop;
            if (moved.right != result.written.right) result.guardedSides |= kGuardRight;
            if (moved.bottom != result.written.bottom) result.guardedSides |= kGuardBottom;
            result.written = moved;
        }
        return result;
    }

private:
    uint64_t Area(uint64_t cx, uint64_t cy) const {
        return std::min<uint64_t>(kCell, width_ - cx * kCell) *
               std::min<uint64_t>(kCell, height_ - cy * kCell);
    }

    bool Dense(uint64_t i) const {
        return state_[i] != kPaper && 2 * uint64_t{counts_[i]} >= Area(i % columns_, i / columns_);
    }

    // Calls visit(j) for the eight neighbours j of cell i that lie on the page.
    template <typename Visit>
    void ForNeighbours(uint64_t i, Visit&& visit) const {
        const uint64_t cx = i % columns_;
        const uint64_t cy = i / columns_;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx == 0 && dy == 0) || (dx < 0 && cx == 0) || (dy < 0 && cy == 0) ||
                    (dx > 0 && cx + 1 == columns_) || (dy > 0 && cy + 1 == rows_)) {
                    continue;
                }
                visit((cy + dy) * columns_ + cx + dx);
            }
        }
    }

    // The border: dense cells joined to a dense cell on the page's edge, then the ink next to
    // them, a few cells deep.
    void FindBorder() {
        std::vector<uint32_t> frontier;
        auto take = [&](uint64_t i) {
            if (state_[i] != kBorder && Dense(i)) {
                state_[i] = kBorder;
                frontier.push_back(static_cast<uint32_t>(i));
            }
        };
        for (uint64_t cx = 0; cx < columns_; ++cx) {
            take(cx);
            take((rows_ - 1) * columns_ + cx);
        }
        for (uint64_t cy = 0; cy < rows_; ++cy) {
            take(cy * columns_);
            take(cy * columns_ + columns_ - 1);
        }
        std::vector<uint32_t> edge;  // border cells, to grow from below
        while (!frontier.empty()) {
            const uint64_t i = frontier.back();
            frontier.pop_back();
            edge.push_back(static_cast<uint32_t>(i));
            ForNeighbours(i, take);
        }
        for (int round = 0; round < kBorderReach; ++round) {
            std::vector<uint32_t> grown;
            for (const uint32_t i : edge) {
                ForNeighbours(i, [&](uint64_t j) {
                    if (state_[j] == kInk) {
                        state_[j] = kBorder;
                        grown.push_back(static_cast<uint32_t>(j));
                    }
                });
            }
            edge = std::move(grown);
        }
    }

    // The pieces of ink left once the border is taken out, joined across corners; only those
    // with more ink than a speck are kept.
    void FindPieces() {
        size_t next = 0;
        for (uint64_t start = 0; start < state_.size(); ++start) {
            if (state_[start] != kInk) continue;
            Piece piece;
            piece.first = next;
            piece.minX = piece.maxX = static_cast<uint32_t>(start % columns_);
            piece.minY = piece.maxY = static_cast<uint32_t>(start / columns_);
            state_[start] = kSeen;
            order_[next++] = static_cast<uint32_t>(start);
            for (size_t k = piece.first; k < next; ++k) {
                const uint64_t i = order_[k];
                const auto cx = static_cast<uint32_t>(i % columns_);
                const auto cy = static_cast<uint32_t>(i / columns_);
                piece.minX = std::min(piece.minX, cx);
                piece.maxX = std::max(piece.maxX, cx);
                piece.minY = std::min(piece.minY, cy);
                piece.maxY = std::max(piece.maxY, cy);
                piece.dark += counts_[i];
                ForNeighbours(i, [&](uint64_t j) {
                    if (state_[j] == kInk) {
                        state_[j] = kSeen;
                        order_[next++] = static_cast<uint32_t>(j);
                    }
                });
            }
            piece.end = next;
            if (piece.dark >= kSmallContentPixels) pieces_.push_back(piece);
        }
        std::vector<Piece> small;
        std::vector<Piece> content;
        for (const Piece& piece : pieces_) {
            (piece.dark >= kContentPixels ? content : small).push_back(piece);
        }
        const size_t large = content.size();
        for (const Piece& piece : small) {
            for (size_t k = 0; k < large; ++k) {
                if (Near(piece, content[k])) {
                    content.push_back(piece);
                    break;
                }
            }
        }
        pieces_ = std::move(content);
    }

    static bool Near(const Piece& a, const Piece& b) {
        auto gap = [](uint32_t lowA, uint32_t highA, uint32_t lowB, uint32_t highB) {
            return highA < lowB ? lowB - highA : highB < lowA ? lowA - highB : 0;
        };
        return gap(a.minX, a.maxX, b.minX, b.maxX) <= kNearContent &&
               gap(a.minY, a.maxY, b.minY, b.maxY) <= kNearContent;
    }

    // Moves the sides of moved out past the piece wherever rect cuts any of its ink away.
    void Widen(const Piece& piece, const CropRect& rect, CropRect& moved) const {
        const uint32_t x0 = piece.minX * kCell;
        const uint32_t y0 = piece.minY * kCell;
        const uint32_t x1 = std::min<uint32_t>((piece.maxX + 1) * kCell, width_);
        const uint32_t y1 = std::min<uint32_t>((piece.maxY + 1) * kCell, height_);
        if (x0 >= rect.left && y0 >= rect.top && x1 <= rect.right && y1 <= rect.bottom) return;

        uint64_t left = 0, top = 0, right = 0, bottom = 0;
        for (size_t k = piece.first; k < piece.end; ++k) {
            const uint64_t i = order_[k];
            const auto cx0 = static_cast<uint32_t>(i % columns_ * kCell);
            const auto cy0 = static_cast<uint32_t>(i / columns_ * kCell);
            const uint32_t cx1 = std::min(cx0 + kCell, width_);
            const uint32_t cy1 = std::min(cy0 + kCell, height_);
            if (cx0 < rect.left) left += dark_.Count(cx0, cy0, std::min(cx1, rect.left), cy1);
            if (cy0 < rect.top) top += dark_.Count(cx0, cy0, cx1, std::min(cy1, rect.top));
            if (cx1 > rect.right) right += dark_.Count(std::max(cx0, rect.right), cy0, cx1, cy1);
            if (cy1 > rect.bottom) {
                bottom += dark_.Count(cx0, std::max(cy0, rect.bottom), cx1, cy1);
            }
        }
        if (left > 0) moved.left = std::min(moved.left, x0 - std::min(x0, kContentMargin));
        if (top > 0) moved.top = std::min(moved.top, y0 - std::min(y0, kContentMargin));
        if (right > 0) moved.right = std::max(moved.right, std::min(x1 + kContentMargin, width_));
        if (bottom > 0) {
            moved.bottom = std::max(moved.bottom, std::min(y1 + kContentMargin, height_));
        }
    }

    const Dark& dark_;
    uint32_t width_;
    uint32_t height_;
    uint64_t columns_;
    uint64_t rows_;
    std::vector<uint16_t> counts_;  // dark pixels of each cell
    std::vector<uint8_t> state_;    // kPaper, kInk, kBorder or, once in a piece, kSeen
    std::vector<uint32_t> order_;   // the cells of the pieces, piece after piece
    std::vector<Piece> pieces_;     // the pieces that count as content
};

template <typename Page>
EngineStatus GuardPage(const Page& page, const CropRect& measured, GuardResult& result) {
    return WithinMemory([&] {
        MemoryBudget budget;
        GuardResult guarded;
        if constexpr (std::is_same_v<Page, PageRaster>) {
            guarded = GuardCrop(page, measured, budget);
        } else {
            const BlackCountTable table(page, budget);
            guarded = GuardCrop(table, measured, budget);
        }
        result = guarded;
    });
}

}  // namespace

GuardResult GuardCrop(const PageRaster& page, const CropRect& measured, MemoryBudget& budget) {
    const RasterDark dark(page);
    return Guard<RasterDark>(dark, budget).Check(measured);
}

GuardResult GuardCrop(const BlackCountTable& counts, const CropRect& measured,
                      MemoryBudget& budget) {
    const TableDark dark(counts);
    return Guard<TableDark>(dark, budget).Check(measured);
}

EngineStatus GuardCrop(const PageRaster& page, const CropRect& measured, GuardResult& result) {
    return GuardPage(page, measured, result);
}

EngineStatus GuardCrop(const BilevelPage& page, const CropRect& measured, GuardResult& result) {
    return GuardPage(page, measured, result);
}

}  // namespace marvane
