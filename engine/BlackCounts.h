// Black-pixel counts of square windows: the one measurement every border search rests on.
//
// Two sources answer the same question. DirectBlackCounts visits the window's pixels; it is
// the plain form that tests and benchmarks compare against. BlackCountTable answers any window
// in constant time from a per-page summed-area table. Both give the same integer count, and
// every ratio is computed from that count, so the two routes agree to the last bit.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Engine.h"

namespace marvane {

/// The bytes one page's work may still allocate. Running out behaves exactly like the heap
/// running out (std::bad_alloc), which lets tests reach every out-of-memory path.
class MemoryBudget {
public:
    explicit MemoryBudget(uint64_t limitBytes = UINT64_MAX) : left_(limitBytes) {}

    /// Accounts for count elements of elementSize bytes; throws std::bad_alloc when that is
    /// more than is left (an overflowing product counts as too much).
    void Take(uint64_t count, uint64_t elementSize);

    /// A vector of count copies of fill, paid for from the budget.
    template <typename T>
    std::vector<T> Array(uint64_t count, const T& fill = T()) {
        Take(count, sizeof(T));
        return std::vector<T>(static_cast<size_t>(count), fill);
    }

private:
    uint64_t left_;
};

/// How many rows ahead of its walk a search asks for table entries (see Prefetch).
inline constexpr int64_t kPrefetchRows = 8;

/// Counts by visiting every pixel of the window: the reference for the count table.
class DirectBlackCounts {
public:
    using Count = uint32_t;
    static constexpr bool kReference = true;

    explicit DirectBlackCounts(const PageRaster& raster) : raster_(raster) {}

    uint32_t Width() const { return raster_.width; }
    uint32_t Height() const { return raster_.height; }

    /// Black pixels of the size x size window at (row, column); the window must fit.
    uint64_t Black(uint64_t row, uint64_t column, uint64_t size) const;

    /// Counts of n windows in one row at columns first, first + step, ...; a window that does
    /// not fit inside the page counts as size x size black pixels. size must not exceed 65535,
    /// so that every count fits in a Count.
    void CountRow(uint64_t row, uint64_t first, uint64_t n, uint64_t size, uint64_t step,
                  Count* out) const;

    /// Nothing to fetch ahead: the pixels are read where they lie.
    void Prefetch(int64_t, uint64_t, uint64_t, uint64_t, uint64_t) const {}

private:
    const PageRaster& raster_;
};

/// Black pixels of every window in constant time, from a summed-area table in two levels:
///  - for every row bound r and every bound b of the 8-column blocks, the black pixels of the
///    rows above r and the columns left of 8b, modulo 2^16;
///  - for every row bound r and column x, the black pixels of the rows above r in x's own
///    block left of x, modulo 2^8.
/// Over a window's rows, the black pixels left of column x are then the whole blocks left of x
/// plus the part of x's block, and a window's count is that at its right bound less that at its
/// left bound: eight reads.
///
/// The modular entries are exact where it matters. Over at most kMaxWindow rows, the part of a
/// block holds at most 7 x 36 = 252 black pixels, below 2^8, and a window at most 36 x 36, below
/// 2^16; differences taken modulo those powers are therefore the true counts on a page of any
/// size. The narrow entries keep the table at about 1.25 bytes a pixel, and building it needs no
/// running total along each row, only one per block of eight pixels.
class BlackCountTable {
public:
    using Count = uint32_t;
    static constexpr bool kReference = false;
    static constexpr uint64_t kMaxWindow = 36;

    /// Builds the table for the page in one pass; throws std::bad_alloc when the budget or the
    /// heap cannot hold it. The raster must outlive the table.
    BlackCountTable(const PageRaster& raster, MemoryBudget& budget);

    /// The same table for a bilevel page, built from its bits eight pixels at a time; the page
    /// must outlive the table.
    BlackCountTable(const BilevelPage& page, MemoryBudget& budget);

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }

    /// Black pixels of the window at (row, column); the window must fit. Windows wider than
    /// kMaxWindow are counted directly (the engine never asks for them).
    uint64_t Black(uint64_t row, uint64_t column, uint64_t size) const;

    /// As DirectBlackCounts::CountRow; size must not exceed kMaxWindow.
    void CountRow(uint64_t row, uint64_t first, uint64_t n, uint64_t size, uint64_t step,
                  Count* out) const;

    /// Asks for the entries a later CountRow with the same arguments will read. The searches
    /// walk the table row by row, each row one table row further than the last, and fetching a
    /// few rows ahead keeps them from waiting on memory. Rows outside the page are ignored.
    void Prefetch(int64_t row, uint64_t first, uint64_t n, uint64_t size, uint64_t step) const;

private:
    static constexpr uint64_t kBlock = 8;

    void Allocate(MemoryBudget& budget);
    // Adds page row y to the table from the row's own counts: within[x] for x = 0 .. width,
    // blocks[b] for b = 0 .. width / 8 (see the class comment).
    void AppendRow(uint64_t y, const uint8_t* within, const uint16_t* blocks);

    uint32_t width_;
    uint32_t height_;
    const PageRaster* raster_;            // the page when it is a raster, else null
    const BilevelPage* bilevel_;          // the page when it is bilevel, else null
    uint64_t withinStride_;               // width + 1
    uint64_t blockStride_;                // width / 8 + 1
    std::unique_ptr<uint8_t[]> within_;   // (height + 1) x withinStride_
    std::unique_ptr<uint16_t[]> blocks_;  // (height + 1) x blockStride_
};

/// Window sides up to which black shares are looked up rather than divided out.
inline constexpr uint64_t kMaxLookupWindow = 255;

/// Black share of a window from its black count, black / (black + non-black) in double
/// precision. For the small windows the engine uses, the quotients are worked out once per
/// window size instead of once per window; they are the same doubles.
class WindowRatios {
public:
    explicit WindowRatios(uint64_t size);

    double operator()(uint64_t black) const {
        return lookup_.empty() ? static_cast<double>(black) / area_ : lookup_[black];
    }

private:
    double area_;
    std::vector<double> lookup_;
};

/// The black share of the size x size window at (row, column), stored in *ratio when given.
/// A window that does not fit inside the page has ratio 1.0 and the result false; otherwise
/// the result is true when the share is not above settings.whiteThreshold.
template <typename Counts>
bool MeasureBlackRatio(const Counts& counts, const BorderSettings& settings, uint32_t row,
                       uint32_t column, uint32_t size, double* ratio = nullptr) {
    if (ratio) *ratio = 1.0;
    // Sums in 64 bits so that a window near the 32-bit limit cannot wrap round into the page.
    if (uint64_t{row} + size > counts.Height() || uint64_t{column} + size > counts.Width()) {
        return false;
    }
    const uint64_t all = uint64_t{size} * size;
    const uint64_t black = counts.Black(row, column, size);
    const uint64_t nonBlack = all - black;
    const double share = static_cast<double>(black) / static_cast<double>(black + nonBlack);
    if (ratio) *ratio = share;
    return !(share > settings.whiteThreshold);
}

/// The plain form: counts the window's pixels in the raster.
inline bool MeasureBlackRatio(const PageRaster& raster, const BorderSettings& settings,
                              uint32_t row, uint32_t column, uint32_t size,
                              double* ratio = nullptr) {
    return MeasureBlackRatio(DirectBlackCounts(raster), settings, row, column, size, ratio);
}

}  // namespace marvane
