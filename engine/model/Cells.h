// Cell counts: a page's dark pixels counted into square cells, from a raster or bilevel bits.
//
// Notes (docs/measuring.md, section 7, "Tones" and "Cells"):
//  1. On a raster, a pixel is ink below the ink tone and not paper below the paper's (Tones.h).
//  2. On a bilevel page, black is both ink and not paper: one count serves for both.
//  3. A cell is a multiple of 8 pixels and at most 32 a side, so a cell's count fits 16 bits
//     and a bilevel cell is a whole number of bytes wide.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/Engine.h"
#include "engine/model/Shade.h"
#include "engine/model/Tones.h"

namespace marvane::model {

/// The dark pixels of a page, as the model's stages ask for them.
class CellSource {
public:
    virtual ~CellSource() = default;

    virtual uint32_t Width() const = 0;
    virtual uint32_t Height() const = 0;

    /// Ink and not paper are one (a bilevel page): the not-paper counts are not kept.
    virtual bool OneTone() const = 0;

    /// Adds the ink pixels and the pixels darker than the paper of every cell of side cell to
    /// ink and notPaper (columns cells a row; notPaper is left alone when OneTone).
    virtual void CountCells(uint32_t cell, uint64_t columns, std::vector<uint16_t>& ink,
                            std::vector<uint16_t>& notPaper) const = 0;

    /// Ink pixels, and pixels darker than the paper, in the columns x0 .. x1 - 1 of the rows
    /// y0 .. y1 - 1.
    virtual uint64_t Ink(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const = 0;
    virtual uint64_t NotPaper(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const = 0;

    /// The pixels darker than the paper in each column x0 <= x < x1 over rows y0 to y1, into
    /// counts[x - x0].
    virtual void NotPaperColumns(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1,
                                 uint64_t* counts) const = 0;

    /// The median length of the runs of ink along every rowStep-th row, of those up to
    /// kLongestStroke pixels: about a stroke's width. 0 on a page without such runs.
    uint32_t MedianInkRun(uint32_t rowStep) const;

protected:
    /// Whether each pixel of row y is ink, into ink (Width() bytes).
    virtual void InkRow(uint32_t y, uint8_t* ink) const = 0;
};

inline constexpr uint32_t kLongestStroke = 60;

/// Dark pixels of a raster, by its own tones.
class RasterCells final : public CellSource {
public:
    explicit RasterCells(const PageRaster& page);
    /// With shade, each pixel is judged by its block's tones where shade is active.
    RasterCells(const PageRaster& page, const Tones& tones, const Shade* shade = nullptr);

    uint32_t Width() const override { return page_.width; }
    uint32_t Height() const override { return page_.height; }
    bool OneTone() const override { return false; }
    void CountCells(uint32_t cell, uint64_t columns, std::vector<uint16_t>& ink,
                    std::vector<uint16_t>& notPaper) const override;
    uint64_t Ink(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const override;
    uint64_t NotPaper(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const override;
    void NotPaperColumns(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1,
                         uint64_t* counts) const override;

private:
    void InkRow(uint32_t y, uint8_t* ink) const override;
    uint64_t Count(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, bool ink) const;
    // Calls run(from, to, below) for the runs of columns x0 .. x1 - 1 of row y that share the
    // tone below which a pixel is ink (or not paper): one run without shade, one a block with.
    template <typename Run>
    void ForBlockRuns(uint32_t x0, uint32_t x1, uint32_t y, bool ink, Run&& run) const {
        if (shade_ == nullptr) {
            run(x0, x1, ink ? inkBelow_ : paperBelow_);
            return;
        }
        const uint32_t block = shade_->block;
        for (uint32_t from = x0; from < x1;) {
            const uint64_t b = shade_->At(from, y);
            const uint32_t to = std::min(x1, (from / block + 1) * block);
            run(from, to, ink ? shade_->inkBelow[b] : shade_->paperBelow[b]);
            from = to;
        }
    }

    const PageRaster& page_;
    uint32_t inkBelow_;    // luma scaled by 1000
    uint32_t paperBelow_;  // luma scaled by 1000
    const Shade* shade_;   // null where the page's tones hold everywhere
};

/// Black pixels of a bilevel page: ink and not paper alike.
class BilevelCells final : public CellSource {
public:
    explicit BilevelCells(const BilevelPage& page) : page_(page) {}

    uint32_t Width() const override { return page_.width; }
    uint32_t Height() const override { return page_.height; }
    bool OneTone() const override { return true; }
    void CountCells(uint32_t cell, uint64_t columns, std::vector<uint16_t>& ink,
                    std::vector<uint16_t>& notPaper) const override;
    uint64_t Ink(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const override;
    uint64_t NotPaper(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const override {
        return Ink(x0, y0, x1, y1);
    }
    void NotPaperColumns(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1,
                         uint64_t* counts) const override;

private:
    void InkRow(uint32_t y, uint8_t* ink) const override;
    void CountByteCells(uint32_t cell, std::vector<uint16_t>& ink, uint8_t lastMask,
                        uint8_t flip) const;

    const BilevelPage& page_;
};

}  // namespace marvane::model
