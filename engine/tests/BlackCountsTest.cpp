#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <ostream>
#include <random>

#include "engine/BlackCounts.h"
#include "engine/tests/TestPages.h"

namespace marvane {
namespace {

using test::Fill;
using test::kBlack;
using test::WhitePage;

struct WindowCase {
    const char* name;
    std::function<PageRaster()> page;
    uint32_t row, column, size;
    double ratio;
    bool white;
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class MeasureBlackRatioTest : public ::testing::TestWithParam<WindowCase> {};

// Every case is answered alike by the plain count and by the count table, with and without a
// ratio output.
TEST_P(MeasureBlackRatioTest, GivesTheWindowsBlackShare) {
    const WindowCase& c = GetParam();
    const PageRaster page = c.page();
    const BorderSettings settings;
    MemoryBudget budget;
    const BlackCountTable table(page, budget);

    double direct = -1.0;
    double fromTable = -1.0;
    EXPECT_EQ(MeasureBlackRatio(page, settings, c.row, c.column, c.size, &direct), c.white);
    EXPECT_EQ(MeasureBlackRatio(table, settings, c.row, c.column, c.size, &fromTable), c.white);
    EXPECT_EQ(direct, c.ratio);
    EXPECT_EQ(fromTable, c.ratio);
    EXPECT_EQ(MeasureBlackRatio(page, settings, c.row, c.column, c.size), c.white);
    EXPECT_EQ(MeasureBlackRatio(table, settings, c.row, c.column, c.size), c.white);
}

PageRaster Filled(uint32_t width, uint32_t height, uint32_t value) {
    PageRaster page = WhitePage(width, height);
    Fill(page, 0, 0, height, width, value);
    return page;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, MeasureBlackRatioTest,
    ::testing::Values(
        WindowCase{"AllZeroIsBlack", [] { return Filled(10, 10, 0u); }, 2, 2, 6, 1.0, false},
        WindowCase{"AlphaPlaysNoPart", [] { return Filled(10, 10, kBlack); }, 0, 0, 6, 1.0, false},
        WindowCase{"RedOneIsNotBlack",
                   [] {
                       PageRaster page = Filled(6, 6, 0u);
                       Fill(page, 3, 4, 4, 5, 0x00000001u);
                       return page;
                   },
                   0, 0, 6, 35.0 / 36.0, false},
        WindowCase{"WhiteWindow", [] { return WhitePage(40, 40); }, 10, 10, 20, 0.0, true},
        WindowCase{"OneBlackPixel",
                   [] {
                       PageRaster page = WhitePage(40, 40);
                       Fill(page, 29, 29, 30, 30);
                       return page;
                   },
                   10, 10, 20, 1.0 / 400.0, false},
        WindowCase{"EndsOnLastColumn", [] { return WhitePage(100, 30); }, 0, 80, 20, 0.0, true},
        WindowCase{"PastLastColumn", [] { return WhitePage(100, 30); }, 0, 81, 20, 1.0, false},
        WindowCase{"EndsOnLastRow", [] { return WhitePage(30, 100); }, 80, 0, 20, 0.0, true},
        WindowCase{"PastLastRow", [] { return WhitePage(30, 100); }, 81, 0, 20, 1.0, false},
        // row + size wraps round in 32 bits to a small number inside the page.
        WindowCase{"RowSumWouldWrap", [] { return WhitePage(64, 64); }, 0xFFFFFFF0u, 0, 0x20, 1.0,
                   false},
        WindowCase{"ColumnSumWouldWrap", [] { return WhitePage(64, 64); }, 0, 0xFFFFFFF0u, 0x20,
                   1.0, false},
        WindowCase{"LargerThanTableWindows", [] { return WhitePage(300, 300); }, 1, 2, 298, 0.0,
                   true}),
    [](const ::testing::TestParamInfo<WindowCase>& param) { return param.param.name; });

// The table's constant-time answer is the plain count, window for window, bit for bit. The
// all-black page holds far more than 2^16 black pixels and its columns far more than 2^8, so
// the table's modular entries wrap round many times; odd widths leave a partial last block.
TEST(BlackCountTableTest, AgreesWithDirectCountsOnRandomWindows) {
    struct Page {
        PageRaster raster;
        const char* what;
    };
    const Page pages[] = {
        {test::RandomPage(1, 1, 0.5, 1), "single pixel"},
        {test::RandomPage(97, 41, 0.5, 2), "half black"},
        // Its last column bound ends a block of eight columns.
        {test::RandomPage(63, 45, 0.5, 6), "one column short of whole blocks"},
        {test::RandomPage(300, 257, 0.02, 3), "speckle"},
        {test::RandomPage(260, 300, 0.97, 4), "mostly black"},
        {Filled(1000, 700, kBlack), "all black"},
        {test::FramedPage({.width = 400,
                           .height = 500,
                           .left = 40,
                           .right = 30,
                           .top = 20,
                           .bottom = 25,
                           .seed = 5}),
         "framed"},
    };
    const BorderSettings settings;
    std::mt19937 random(42);
    for (const Page& page : pages) {
        SCOPED_TRACE(page.what);
        const PageRaster& raster = page.raster;
        MemoryBudget budget;
        const BlackCountTable table(raster, budget);
        const DirectBlackCounts direct(raster);
        for (int i = 0; i < 3000; ++i) {
            // Mostly windows the table answers itself, some wider ones it counts directly,
            // some not fitting.
            const uint32_t largest = i % 8 == 0 ? 80 : BlackCountTable::kMaxWindow;
            const uint32_t size = 1 + random() % largest;
            const uint32_t row = random() % (raster.height + 2);
            const uint32_t column = random() % (raster.width + 2);
            double expected = 0.0;
            double actual = 0.0;
            const bool white = MeasureBlackRatio(direct, settings, row, column, size, &expected);
            ASSERT_EQ(MeasureBlackRatio(table, settings, row, column, size, &actual), white);
            ASSERT_EQ(std::bit_cast<uint64_t>(actual), std::bit_cast<uint64_t>(expected))
                << "window " << row << ", " << column << ", size " << size;
        }
        // Rows of windows as the searches ask for them: side by side, at strides that share
        // their bounds and at strides that do not, running past the right edge.
        const std::pair<uint64_t, uint64_t> rows[] = {{6, 1},  {20, 1}, {36, 1}, {12, 12},
                                                      {20, 4}, {6, 4},  {13, 5}};
        for (const auto& [size, step] : rows) {
            const uint64_t n = raster.width / step + 3;
            std::vector<BlackCountTable::Count> fast(n);
            std::vector<DirectBlackCounts::Count> plain(n);
            for (uint64_t row = 0; row < raster.height; row += raster.height < 100 ? 1 : 7) {
                for (const uint64_t first : {0, 1}) {
                    table.CountRow(row, first, n, size, step, fast.data());
                    direct.CountRow(row, first, n, size, step, plain.data());
                    ASSERT_EQ(fast, plain) << "row " << row << ", size " << size << ", step "
                                           << step << ", first " << first;
                }
            }
        }
    }
}

}  // namespace
}  // namespace marvane
