// Cell counts from a raster: each pixel marked by the page's tones, the marks summed per cell.
//
// Notes (docs/measuring.md, section 7, "Cells"):
//  1. A row's marks are found first, in a plain pass the compiler runs many pixels at a time,
//     then summed a whole cell at a time as 64-bit words.
//  2. Both counts travel in one 16-bit mark per pixel: ink in the low byte, not paper in the
//     high one.
#include <algorithm>
#include <cstring>

#include "engine/VectorVariants.h"
#include "engine/model/Cells.h"

namespace marvane::model {

namespace {

MARVANE_VECTOR_VARIANTS
void MarkTones(const uint32_t* row, uint32_t width, uint32_t inkBelow, uint32_t paperBelow,
               uint16_t* marks) {
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t luma = Luma1000(row[x]);
        marks[x] =
            static_cast<uint16_t>((luma < inkBelow ? 1 : 0) | (luma < paperBelow ? 0x100 : 0));
    }
}

// MarkTones with each block of the row's pixels marked by its own tones.
MARVANE_VECTOR_VARIANTS
void MarkShadedTones(const uint32_t* row, uint32_t width, uint32_t block, const uint32_t* inkBelow,
                     const uint32_t* paperBelow, uint16_t* marks) {
    for (uint32_t x0 = 0, b = 0; x0 < width; x0 += block, ++b) {
        const uint32_t x1 = std::min(width, x0 + block);
        const uint32_t ink = inkBelow[b];
        const uint32_t paper = paperBelow[b];
        for (uint32_t x = x0; x < x1; ++x) {
            const uint32_t luma = Luma1000(row[x]);
            marks[x] = static_cast<uint16_t>((luma < ink ? 1 : 0) | (luma < paper ? 0x100 : 0));
        }
    }
}

// Adds the marks of one raster row to its cells: the ink pixels to inkLine, those darker than
// the paper to paperLine. A cell is a multiple of 8 and at most 32 pixels wide, so neither byte of
// a cell's sum overflows. A whole cell's marks are read four at a time as one word; after the
// words are added, each 16-bit lane holds at most 8 x 0x0101, and multiplying by 0x0001...0001
// gathers the four lanes' sum, at most 0x2020, in the top lane without a carry between lanes.
template <uint64_t kCell>
void AddWholeCellMarks(const uint16_t* marks, uint64_t whole, uint16_t* inkLine,
                       uint16_t* paperLine) {
    for (uint64_t c = 0; c < whole; ++c) {
        const uint16_t* from = marks + c * kCell;
        uint64_t lanes = 0;
        for (uint64_t k = 0; k < kCell; k += 4) {
            uint64_t word;
            std::memcpy(&word, from + k, sizeof word);
            lanes += word;
        }
        const auto sum = static_cast<uint32_t>((lanes * 0x0001000100010001u) >> 48);
        inkLine[c] = static_cast<uint16_t>(inkLine[c] + (sum & 0xFF));
        paperLine[c] = static_cast<uint16_t>(paperLine[c] + (sum >> 8));
    }
}

void AddCellMarks(const uint16_t* marks, uint64_t width, uint64_t cell, uint64_t columns,
                  uint16_t* inkLine, uint16_t* paperLine) {
    const uint64_t whole = width / cell;
    if (cell == 8) AddWholeCellMarks<8>(marks, whole, inkLine, paperLine);
    if (cell == 16) AddWholeCellMarks<16>(marks, whole, inkLine, paperLine);
    if (cell == 24) AddWholeCellMarks<24>(marks, whole, inkLine, paperLine);
    if (cell == 32) AddWholeCellMarks<32>(marks, whole, inkLine, paperLine);
    for (uint64_t c = whole; c < columns; ++c) {
        uint32_t sum = 0;
        for (uint64_t x = c * cell; x < width; ++x) sum += marks[x];
        inkLine[c] = static_cast<uint16_t>(inkLine[c] + (sum & 0xFF));
        paperLine[c] = static_cast<uint16_t>(paperLine[c] + (sum >> 8));
    }
}

}  // namespace

RasterCells::RasterCells(const PageRaster& page) : RasterCells(page, EstimateTones(page)) {}

RasterCells::RasterCells(const PageRaster& page, const Tones& tones, const Shade* shade)
    : page_(page),
      inkBelow_(tones.inkBelow * 1000),
      paperBelow_(tones.paperBelow * 1000),
      shade_(shade != nullptr && shade->Active() ? shade : nullptr) {}

void RasterCells::CountCells(uint32_t cell, uint64_t columns, std::vector<uint16_t>& ink,
                             std::vector<uint16_t>& notPaper) const {
    std::vector<uint16_t> marks(page_.width);
    for (uint64_t y = 0; y < page_.height; ++y) {
        const uint32_t* row = page_.pixels.data() + y * page_.width;
        uint16_t* inkLine = ink.data() + y / cell * columns;
        uint16_t* paperLine = notPaper.data() + y / cell * columns;
        if (shade_ == nullptr) {
            MarkTones(row, page_.width, inkBelow_, paperBelow_, marks.data());
        } else {
            // A block is a whole number of cells: each run of a block's pixels in the row is
            // marked by its tones.
            const uint64_t first = y / shade_->block * shade_->columns;
            MarkShadedTones(row, page_.width, shade_->block, shade_->inkBelow.data() + first,
                            shade_->paperBelow.data() + first, marks.data());
        }
        AddCellMarks(marks.data(), page_.width, cell, columns, inkLine, paperLine);
    }
}

uint64_t RasterCells::Ink(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    return Count(x0, y0, x1, y1, true);
}

uint64_t RasterCells::NotPaper(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    return Count(x0, y0, x1, y1, false);
}

void RasterCells::NotPaperColumns(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1,
                                  uint64_t* counts) const {
    std::fill(counts, counts + (x1 - x0), uint64_t{0});
    for (uint64_t y = y0; y < y1; ++y) {
        const uint32_t* row = page_.pixels.data() + y * page_.width;
        ForBlockRuns(x0, x1, static_cast<uint32_t>(y), false,
                     [&](uint32_t from, uint32_t to, uint32_t below) {
                         for (uint32_t x = from; x < to; ++x) {
                             counts[x - x0] += Luma1000(row[x]) < below;
                         }
                     });
    }
}

void RasterCells::InkRow(uint32_t y, uint8_t* ink) const {
    const uint32_t* row = page_.pixels.data() + uint64_t{y} * page_.width;
    ForBlockRuns(0, page_.width, y, true, [&](uint32_t from, uint32_t to, uint32_t below) {
        for (uint32_t x = from; x < to; ++x) ink[x] = Luma1000(row[x]) < below ? 1 : 0;
    });
}

uint32_t CellSource::MedianInkRun(uint32_t rowStep) const {
    std::vector<uint64_t> runs(kLongestStroke + 1, 0);
    std::vector<uint8_t> ink(Width());
    for (uint32_t y = 0; y < Height(); y += rowStep) {
        InkRow(y, ink.data());
        uint32_t run = 0;
        for (uint32_t x = 0; x <= Width(); ++x) {
            if (x < Width() && ink[x] != 0) {
                ++run;
                continue;
            }
            if (run > 0 && run <= kLongestStroke) ++runs[run];
            run = 0;
        }
    }
    uint64_t total = 0;
    for (const uint64_t n : runs) total += n;
    uint64_t below = 0;
    for (uint32_t length = 1; length <= kLongestStroke; ++length) {
        below += runs[length];
        if (2 * below >= total && total > 0) return length;
    }
    return 0;
}

uint64_t RasterCells::Count(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, bool ink) const {
    uint64_t dark = 0;
    for (uint64_t y = y0; y < y1; ++y) {
        const uint32_t* row = page_.pixels.data() + y * page_.width;
        ForBlockRuns(x0, x1, static_cast<uint32_t>(y), ink,
                     [&](uint32_t from, uint32_t to, uint32_t below) {
                         for (uint32_t x = from; x < to; ++x) dark += Luma1000(row[x]) < below;
                     });
    }
    return dark;
}

}  // namespace marvane::model
