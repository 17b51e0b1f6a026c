// The border model's cell counts and the grid's fast paths against their plain one-cell rules,
// on random pages and grids: the raster's and the bilevel page's cell counts, their counts over
// rectangles and columns, the flood fill, thin lines and the border's growth.
#include <gtest/gtest.h>

#include <deque>
#include <numeric>
#include <random>
#include <vector>

#include "engine/model/Stages.h"

namespace marvane::model {
namespace {

// A raster of random grey levels, most of them light, some dark.
PageRaster RandomGreys(uint32_t width, uint32_t height, uint32_t seed) {
    // std::mt19937 gives the same sequence on every platform and the values are reduced with %,
    // not with a standard distribution, so a seed reported by a failing test rebuilds the same
    // page.
    std::mt19937 random(seed);
    PageRaster page;
    page.width = width;
    page.height = height;
    page.pixels.resize(uint64_t{width} * height);
    for (uint32_t& pixel : page.pixels) {
        const uint32_t level = random() % 3 == 0 ? random() % 256 : 200 + random() % 56;
        // The two low bytes share the level but the third is drawn on its own, so the pixels are
        // not true greys and a count that read a single channel would differ from one made through
        // Luma1000.
        pixel = 0xFF000000u | level | level << 8 | (random() % 256) << 16;
    }
    return page;
}

// Random bits with a random stride's padding, black a set or a clear bit.
BilevelPage RandomBits(uint32_t width, uint32_t height, bool blackIsOne, uint32_t seed) {
    std::mt19937 random(seed);
    BilevelPage page;
    page.width = width;
    page.height = height;
    // The row is rounded up to whole bytes and then padded by 0 to 2 more: a width of 13 gives a
    // stride of 2, 3 or 4.
    page.stride = (width + 7) / 8 + random() % 3;
    page.blackIsOne = blackIsOne;
    page.bits.resize(page.stride * height);
    // The padding bytes and the spare bits after the last pixel are random too, so a count that
    // runs past the width picks up stray black and fails the comparison.
    for (uint8_t& byte : page.bits) byte = static_cast<uint8_t>(random());
    return page;
}

bool Black(const BilevelPage& page, uint32_t x, uint32_t y) {
    // The leftmost pixel is the highest bit of its byte: x = 10 lies in byte 1, shifted down by 7
    // - 2 = 5. The stride, not the width, steps from row to row.
    const bool set = (page.bits[y * page.stride + x / 8] >> (7 - x % 8) & 1) != 0;
    return set == page.blackIsOne;
}

// Both counts are rebuilt here one pixel at a time by the plain rule. The fast count has to agree
// in the cells cut short by the right and bottom edges as well as in the full ones.
TEST(ModelCells, RasterCountsAreThoseOfEachPixel) {
    const Tones tones{100, 180};
    for (const uint32_t cell : {8u, 16u, 24u, 32u}) {
        // The widths give whole cells only, a last cell 3 pixels wide, and 37, which is a multiple
        // of none of the cell sizes. The height of 45 also leaves a short last row for each size,
        // 5 pixels high for cells of 8.
        for (const uint32_t width : {cell * 3, cell * 5 + 3, 37u}) {
            SCOPED_TRACE(testing::Message() << "cell " << cell << " width " << width);
            const PageRaster page = RandomGreys(width, 45, cell + width);
            const RasterCells source(page, tones);
            // Rounding up keeps the partial cell: a width of 43 with cells of 8 gives 50 / 8 = 6
            // columns, the last one 3 pixels wide.
            const uint64_t columns = (width + cell - 1) / cell;
            const uint64_t rows = (page.height + cell - 1) / cell;
            std::vector<uint16_t> ink(columns * rows), notPaper(columns * rows);
            source.CountCells(cell, columns, ink, notPaper);
            std::vector<uint16_t> plainInk(columns * rows), plainNotPaper(columns * rows);
            for (uint32_t y = 0; y < page.height; ++y) {
                for (uint32_t x = 0; x < width; ++x) {
                    // Luma1000 is on a scale a thousand times that of the tones, so the thresholds
                    // are multiplied up and the comparison stays in whole numbers.
                    const uint32_t luma = Luma1000(page.at(y, x));
                    // Cells are stored row by row. With cells of 8 in 3 columns, the pixel at x =
                    // 10, y = 17 counts in cell 2 * 3 + 1 = 7.
                    plainInk[y / cell * columns + x / cell] += luma < tones.inkBelow * 1000;
                    plainNotPaper[y / cell * columns + x / cell] += luma < tones.paperBelow * 1000;
                }
            }
            EXPECT_EQ(ink, plainInk);
            EXPECT_EQ(notPaper, plainNotPaper);
            EXPECT_EQ(source.Ink(0, 0, width, page.height),
                      std::accumulate(plainInk.begin(), plainInk.end(), uint64_t{0}));
        }
    }
}

TEST(ModelCells, BilevelCountsAreThoseOfEachPixel) {
    for (const bool blackIsOne : {true, false}) {
        for (const uint32_t cell : {8u, 16u, 24u, 32u}) {
            // The cell sizes are multiples of 8, so each cell begins on a byte boundary. Widths
            // such as 71 and 13 end inside a byte, where the bits after the last pixel must be
            // left out, and 13 is narrower than one cell of 16 or more.
            for (const uint32_t width : {cell * 8, cell * 9 + 5, 64u, 71u, 13u}) {
                SCOPED_TRACE(testing::Message()
                             << blackIsOne << " cell " << cell << " width " << width);
                const BilevelPage page = RandomBits(width, 41, blackIsOne, cell * 7 + width);
                const BilevelCells source(page);
                const uint64_t columns = (width + cell - 1) / cell;
                const uint64_t rows = (page.height + cell - 1) / cell;
                // The second vector stays empty: a bilevel pixel is either black or white, so only
                // the ink count is compared.
                std::vector<uint16_t> ink(columns * rows), unused;
                source.CountCells(cell, columns, ink, unused);
                std::vector<uint16_t> plain(columns * rows);
                for (uint32_t y = 0; y < page.height; ++y) {
                    for (uint32_t x = 0; x < width; ++x) {
                        plain[y / cell * columns + x / cell] += Black(page, x, y);
                    }
                }
                EXPECT_EQ(ink, plain);
            }
        }
    }
}

TEST(ModelCells, RectangleAndColumnCountsAreThoseOfEachPixel) {
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        const uint32_t width = 20 + random() % 90;
        const uint32_t height = 5 + random() % 20;
        const BilevelPage bits = RandomBits(width, height, round % 2 == 0, round);
        const PageRaster greys = RandomGreys(width, height, round);
        const Tones tones{90, 190};
        const BilevelCells bilevel(bits);
        const RasterCells raster(greys, tones);
        const uint32_t x0 = random() % width;
        // The right end is exclusive and may equal x0 or reach the width: with a width of 20 and
        // x0 = 19, x1 is 19 or 20. Empty rectangles therefore occur, and for them the loops below
        // add nothing and each total must be 0.
        const uint32_t x1 = x0 + random() % (width - x0 + 1);
        const uint32_t y0 = random() % height;
        const uint32_t y1 = y0 + random() % (height - y0 + 1);
        // One element more than there are columns, so that data() points at real storage even when
        // x1 equals x0. The spare last element is not checked.
        std::vector<uint64_t> columns(x1 - x0 + 1), greyColumns(x1 - x0 + 1);
        bilevel.NotPaperColumns(x0, x1, y0, y1, columns.data());
        raster.NotPaperColumns(x0, x1, y0, y1, greyColumns.data());
        uint64_t black = 0, ink = 0, notPaper = 0;
        for (uint32_t x = x0; x < x1; ++x) {
            uint64_t column = 0, greyColumn = 0;
            for (uint32_t y = y0; y < y1; ++y) {
                column += Black(bits, x, y);
                const uint32_t luma = Luma1000(greys.at(y, x));
                greyColumn += luma < tones.paperBelow * 1000;
                ink += luma < tones.inkBelow * 1000;
            }
            EXPECT_EQ(columns[x - x0], column) << x;
            EXPECT_EQ(greyColumns[x - x0], greyColumn) << x;
            black += column;
            notPaper += greyColumn;
        }
        EXPECT_EQ(bilevel.Ink(x0, y0, x1, y1), black);
        // On a bilevel page there is no tone between ink and paper, so both counts must equal the
        // black pixels. On the raster they differ by the pixels from inkBelow up to paperBelow.
        EXPECT_EQ(bilevel.NotPaper(x0, y0, x1, y1), black);
        EXPECT_EQ(raster.Ink(x0, y0, x1, y1), ink);
        EXPECT_EQ(raster.NotPaper(x0, y0, x1, y1), notPaper);
    }
}

// A grid of columns x rows cells of 8 with random blank bits (blank with probability
// blankPercent in a hundred).
CellGrid RandomGrid(uint32_t columns, uint32_t rows, uint32_t blankPercent, uint32_t seed,
                    MemoryBudget& budget) {
    std::mt19937 random(seed);
    CellGrid grid(columns * 8, rows * 8, 8, budget, true);
    for (uint64_t i = 0; i < grid.Size(); ++i) {
        // 64 is the count of a cell of 8 x 8 pixels that is all ink. The counts have to be filled
        // in before MarkBlank is called, since the tests go by the blank bits.
        grid.ink[i] = random() % 100 < blankPercent ? 0 : 64;
    }
    grid.MarkBlank();
    return grid;
}

// The cells a plain breadth-first walk reaches from start over open cells.
template <typename Open>
std::vector<uint8_t> PlainWalk(const CellGrid& grid, uint64_t start, Reach reach, Open&& open) {
    std::vector<uint8_t> taken(grid.Size(), 0);
    // A start that is not open reaches nothing, not even itself. The flood is held to the same
    // rule, as the tests also start on inked cells.
    if (!open(start)) return taken;
    std::deque<uint64_t> queue{start};
    // Cells are marked when they enter the queue, not when they leave it; otherwise a cell with
    // several open neighbours would be queued more than once.
    taken[start] = 1;
    while (!queue.empty()) {
        const uint64_t i = queue.front();
        queue.pop_front();
        const auto [cx, cy] = grid.CellAt(i);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx == 0 && dy == 0) || (reach == Reach::Beside && dx != 0 && dy != 0)) {
                    continue;
                }
                // Signed coordinates let -1 be seen and refused. Stepping on the index alone would
                // carry a walk from the first column to the last cell of the row above.
                const int64_t x = int64_t{cx} + dx, y = int64_t{cy} + dy;
                if (x < 0 || y < 0 || x >= int64_t(grid.columns) || y >= int64_t(grid.rows)) {
                    continue;
                }
                const uint64_t j = uint64_t(y) * grid.columns + uint64_t(x);
                if (taken[j] || !open(j)) continue;
                taken[j] = 1;
                queue.push_back(j);
            }
        }
    }
    return taken;
}

TEST(ModelGrid, FloodTakesWhatAPlainWalkReaches) {
    for (uint32_t seed = 0; seed < 30; ++seed) {
        MemoryBudget budget;
        const CellGrid grid = RandomGrid(3 + seed % 17, 2 + seed % 11, 55, seed, budget);
        for (const Reach reach : {Reach::Beside, Reach::Corners}) {
            const uint64_t start = seed * 7 % grid.Size();
            const auto blank = [&](uint64_t j) { return grid.Has(j, kBlank); };
            const std::vector<uint8_t> plain = PlainWalk(grid, start, reach, blank);
            std::vector<uint8_t> taken(grid.Size(), 0);
            std::vector<uint32_t> seeds;
            // The flood hands over its cells as runs, both ends included, and learns what is
            // already taken only through the open test. The second callback must therefore mark
            // each run as it comes.
            Flood(
                grid, start, reach, seeds, [&](uint64_t j) { return blank(j) && !taken[j]; },
                [&](uint64_t from, uint64_t to) {
                    for (uint64_t j = from; j <= to; ++j) {
                        EXPECT_EQ(taken[j], 0) << "taken twice";
                        taken[j] = 1;
                    }
                });
            EXPECT_EQ(taken, plain) << "seed " << seed;
        }
    }
}

TEST(ModelGrid, ThinLinesFollowTheOneCellRule) {
    for (uint32_t seed = 0; seed < 40; ++seed) {
        MemoryBudget budget;
        // The sides start at 5 cells, while the rule below needs at least 7 in a line before any
        // cell is thin, so the smallest grids check that nothing is closed.
        CellGrid grid = RandomGrid(5 + seed % 29, 5 + seed % 23, 70, seed, budget);
        // The expected result is worked out from this copy alone, so a cell closed along its row
        // must not make another cell thin along its column.
        std::vector<uint8_t> before = grid.state;
        CloseThinLines(grid);
        // Along a line of n cells, cell k is thin when it is not blank and is a run of one or
        // the first or second of a run of two between blank cells, the run's blank ends lying
        // more than two cells inside the line's ends.
        const auto thin = [](uint64_t k, uint64_t n, auto&& blank) {
            if (blank(k)) return false;
            // In a line of 7 cells only cell 3 can be a thin run of one, with blanks at 2 and 4.
            // In a line of 8, cells 3 and 4 can be a run of two between blanks at 2 and 5. The
            // bounds are tested first and so also keep blank() inside the line.
            return (k >= 3 && k + 4 <= n && blank(k - 1) && blank(k + 1)) ||
                   (k >= 3 && k + 5 <= n && blank(k - 1) && !blank(k + 1) && blank(k + 2)) ||
                   (k >= 4 && k + 4 <= n && blank(k - 2) && !blank(k - 1) && blank(k + 1));
        };
        for (uint64_t y = 0; y < grid.rows; ++y) {
            for (uint64_t x = 0; x < grid.columns; ++x) {
                const auto alongRow = [&](uint64_t k) {
                    return (before[y * grid.columns + k] & kBlank) != 0;
                };
                const auto alongColumn = [&](uint64_t k) {
                    return (before[k * grid.columns + x] & kBlank) != 0;
                };
                const bool expected = alongRow(x) || thin(x, grid.columns, alongRow) ||
                                      thin(y, grid.rows, alongColumn);
                EXPECT_EQ(grid.Has(y * grid.columns + x, kBlank), expected)
                    << "seed " << seed << " at " << x << ", " << y;
            }
        }
    }
}

TEST(ModelGrid, BorderGrowsByTheOneCellRule) {
    std::mt19937 random(3);
    for (int round = 0; round < 40; ++round) {
        const uint64_t columns = 1 + random() % 30;
        const uint64_t rows = 1 + random() % 12;
        std::vector<uint8_t> border(columns * rows), ink(columns * rows), out(columns * rows);
        for (uint64_t i = 0; i < border.size(); ++i) {
            border[i] = random() % 5 == 0;
            ink[i] = random() % 2;
        }
        // The result goes to a separate array because this is a single round of growth: a cell
        // that joins the border here must not pull in its own neighbours.
        GrowBorder(border.data(), ink.data(), columns, rows, out.data());
        for (uint64_t y = 0; y < rows; ++y) {
            for (uint64_t x = 0; x < columns; ++x) {
                bool near = false;
                for (int64_t dy = -1; dy <= 1; ++dy) {
                    for (int64_t dx = -1; dx <= 1; ++dx) {
                        const int64_t nx = int64_t(x) + dx, ny = int64_t(y) + dy;
                        if ((dx || dy) && nx >= 0 && ny >= 0 && nx < int64_t(columns) &&
                            ny < int64_t(rows)) {
                            near = near || border[uint64_t(ny) * columns + uint64_t(nx)];
                        }
                    }
                }
                const uint64_t i = y * columns + x;
                // A border cell stays border even without ink, while any other cell needs both ink
                // and a border neighbour, corners included. The comparison is with a bool, so the
                // output must be exactly 0 or 1.
                EXPECT_EQ(out[i], border[i] || (near && ink[i])) << x << ", " << y;
            }
        }
    }
}

// The median run of ink along the rows is about a stroke's width, on bits and on a raster alike.
TEST(ModelCells, MedianInkRunIsTheStrokesWidth) {
    for (const uint32_t stroke : {1u, 3u, 7u}) {
        PageRaster raster;
        raster.width = 400;
        raster.height = 64;
        raster.pixels.assign(400 * 64, 0xFFFFFFFFu);
        BilevelPage bits;
        bits.width = 400;
        bits.height = 64;
        bits.stride = 50;
        bits.bits.assign(50 * 64, 0);
        for (uint32_t y = 0; y < 64; ++y) {
            // Strokes lie five widths apart, and the bound keeps the last one whole and clear of
            // the right edge: at a width of 7 it covers 385 to 391. With all runs equal, the
            // median is exact.
            for (uint32_t x = 0; x + stroke < 400; x += 5 * stroke) {
                for (uint32_t k = 0; k < stroke; ++k) {
                    raster.pixels[y * 400 + x + k] = 0xFF000000u;
                    // Strokes may cross a byte, as the one of width 3 at x = 15 does, so each bit
                    // is placed singly. Set bits count as ink only through the page's default
                    // blackIsOne, which is not set here.
                    bits.bits[y * 50 + (x + k) / 8] |= static_cast<uint8_t>(0x80 >> ((x + k) % 8));
                }
            }
        }
        EXPECT_EQ(BilevelCells(bits).MedianInkRun(8), stroke);
        EXPECT_EQ(RasterCells(raster, Tones{}).MedianInkRun(8), stroke);
    }
    PageRaster blank;
    blank.width = 100;
    blank.height = 10;
    blank.pixels.assign(1000, 0xFFFFFFFFu);
    EXPECT_EQ(RasterCells(blank, Tones{}).MedianInkRun(1), 0u);
}

TEST(ModelGrid, NearContentFollowsThePlainRule) {
    std::mt19937 random(11);
    for (int round = 0; round < 30; ++round) {
        MemoryBudget budget;
        const uint32_t columns = 5 + random() % 60, rows = 5 + random() % 60;
        const CellGrid grid(columns * 8, rows * 8, 8, budget, true);
        const auto box = [&] {
            Piece p;
            p.minX = random() % columns;
            p.minY = random() % rows;
            // Corners are inclusive cell numbers, so a box is 1 to 6 cells wide, and it is clipped
            // to stay on the grid.
            p.maxX = std::min(columns - 1, p.minX + static_cast<uint32_t>(random() % 6));
            p.maxY = std::min(rows - 1, p.minY + static_cast<uint32_t>(random() % 6));
            return p;
        };
        // There may be no content at all, in which case none of the small pieces is near.
        std::vector<Piece> content(random() % 4), small(20);
        for (Piece& p : content) p = box();
        for (Piece& p : small) p = box();
        const std::vector<bool> near = NearContent(grid, content, small, budget);
        const auto gap = [](uint32_t lowA, uint32_t highA, uint32_t lowB, uint32_t highB) {
            // The gap is the difference of the facing edges, and 0 when the spans overlap: 5
            // against 8 gives 3. Comparing first keeps the unsigned subtraction from wrapping.
            return highA < lowB ? lowB - highA : highB < lowA ? lowA - highB : 0;
        };
        for (size_t k = 0; k < small.size(); ++k) {
            bool plain = false;
            for (const Piece& c : content) {
                // Both gaps must be within 12 for the same piece of content. An edge at 5 is near
                // one at 17 but not one at 18.
                plain = plain || (gap(small[k].minX, small[k].maxX, c.minX, c.maxX) <= 12 &&
                                  gap(small[k].minY, small[k].maxY, c.minY, c.maxY) <= 12);
            }
            EXPECT_EQ(near[k], plain) << "round " << round << " piece " << k;
        }
    }
}

}  // namespace
}  // namespace marvane::model
