#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "engine/Detection.h"
#include "engine/tests/TestPages.h"

namespace marvane {
namespace {

using test::Fill;
using test::WhitePage;

// Runs the side stage with both count sources; they must agree on the edges, the side line
// extent and the trace of every row.
SideBorders FindSides(const PageRaster& page) {
    const BorderSettings settings;
    MemoryBudget budget;
    EngineWork fast(page.width, page.height, budget);
    EngineWork plain(page.width, page.height, budget);
    const BlackCountTable table(page, budget);
    const DirectBlackCounts direct(page);
    const SideBorders sides = FindSideBorders(table, settings, fast);
    const SideBorders reference = FindSideBorders(direct, settings, plain);
    EXPECT_EQ(sides.leftEdge, reference.leftEdge);
    EXPECT_EQ(sides.rightEdge, reference.rightEdge);
    EXPECT_EQ(sides.sideTop, reference.sideTop);
    EXPECT_EQ(sides.sideBottom, reference.sideBottom);
    for (uint32_t y = 0; y < page.height; ++y) {
        const RowTrace fromTable = TraceRow(table, sides.leftEdge, sides.rightEdge, y);
        const RowTrace counted = TraceRow(direct, sides.leftEdge, sides.rightEdge, y);
        EXPECT_EQ(fromTable.left, counted.left) << "row " << y;
        EXPECT_EQ(fromTable.right, counted.right) << "row " << y;
    }
    return sides;
}

struct EdgeCase {
    const char* name;
    uint32_t width;
    uint32_t blackLeft;   // columns 0 .. blackLeft - 1 black in every row
    uint32_t blackRight;  // the last blackRight columns black in every row
    int64_t leftEdge;
    int64_t rightEdge;
};

void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

class SideEdgesTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(SideEdgesTest, FindsTheKeptColumns) {
    const EdgeCase& c = GetParam();
    PageRaster page = WhitePage(c.width, 400);
    Fill(page, 0, 0, page.height, c.blackLeft);
    Fill(page, 0, c.width - c.blackRight, page.height, c.width);
    const SideBorders sides = FindSides(page);
    EXPECT_EQ(sides.leftEdge, c.leftEdge);
    EXPECT_EQ(sides.rightEdge, c.rightEdge);
}

// A 40-column black border on the left: the strip mean is 0.925, M[36] = 0.2 is not below
// 0.185 but M[37] = 0.15 is, so the search stops at column 37. The same border on the right
// stops its search at W - 57, giving W - 46; with both, the span is W - 91.
INSTANTIATE_TEST_SUITE_P(Pages, SideEdgesTest,
                         ::testing::Values(EdgeCase{"White", 1700, 0, 0, 10, 1690},
                                           EdgeCase{"LeftBorder", 1700, 40, 0, 45, 1690},
                                           EdgeCase{"RightBorder", 1700, 0, 40, 10, 1654},
                                           EdgeCase{"SpanOf1170Stays", 1261, 40, 40, 45, 1215},
                                           EdgeCase{"SpanOf1169IsMargins", 1260, 40, 40, 10, 1250},
                                           EdgeCase{"NarrowPageIsMargins", 1100, 40, 40, 10, 1090}),
                         [](const ::testing::TestParamInfo<EdgeCase>& param) {
                             return param.param.name;
                         });

// Borders 40 columns wide on both sides, in rows 50 to 349 of a 400-row page, with a black
// rule right across row 200. The clean step sits at trace position 36 (left) and W - 45
// (right), traced as columns 49 and W - 48; a window needs half its rows in the border to
// qualify, so the traces run from row 47 to row 347.
TEST(SideBordersTest, TracesTheRowsOfTheSideLines) {
    PageRaster page = WhitePage(1700, 400);
    Fill(page, 50, 0, 350, 40);
    Fill(page, 50, 1660, 350, 1700);
    Fill(page, 200, 0, 201, 1700);
    const SideBorders sides = FindSides(page);
    MemoryBudget budget;
    const BlackCountTable table(page, budget);
    EXPECT_EQ(sides.leftEdge, 45);
    EXPECT_EQ(sides.rightEdge, 1654);
    EXPECT_EQ(sides.sideTop, 46);
    EXPECT_EQ(sides.sideBottom, 348);
    for (uint32_t y = 0; y < page.height; ++y) {
        // Every window near the rule holds black across the traced range.
        const bool traced = y >= 47 && y <= 347 && !(y >= 195 && y <= 200);
        const RowTrace trace = TraceRow(table, sides.leftEdge, sides.rightEdge, y);
        ASSERT_EQ(trace.left, traced ? 49 : -1) << "row " << y;
        ASSERT_EQ(trace.right, traced ? 1652 : -1) << "row " << y;
    }
}

// The last five rows are never traced: their windows stick out of the page and count as black.
TEST(SideBordersTest, LastFiveRowsAreNeverTraced) {
    PageRaster page = WhitePage(1700, 300);
    Fill(page, 0, 0, 300, 40);
    const SideBorders sides = FindSides(page);
    MemoryBudget budget;
    const BlackCountTable table(page, budget);
    EXPECT_EQ(TraceRow(table, sides.leftEdge, sides.rightEdge, 294).left, 49);
    for (uint32_t y = 295; y < 300; ++y) {
        EXPECT_EQ(TraceRow(table, sides.leftEdge, sides.rightEdge, y).left, -1) << "row " << y;
    }
}

struct RunCase {
    const char* name;
    std::vector<std::pair<int64_t, int64_t>> leftHits;  // inclusive row ranges
    std::vector<std::pair<int64_t, int64_t>> rightHits;
    int64_t top;
    int64_t bottom;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class SideLineExtentTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(SideLineExtentTest, FindsWhereRunsOfTracedRowsBegin) {
    const RunCase& c = GetParam();
    auto trace = [](const std::vector<std::pair<int64_t, int64_t>>& hits) {
        std::vector<int64_t> rows(2200, -1);
        for (auto [first, last] : hits) {
            for (int64_t y = first; y <= last; ++y) rows[y] = 300;
        }
        return rows;
    };
    const SideLineExtent extent = FindSideLineExtent(trace(c.leftHits), trace(c.rightHits));
    EXPECT_EQ(extent.top, c.top);
    EXPECT_EQ(extent.bottom, c.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Traces, SideLineExtentTest,
    ::testing::Values(RunCase{"None", {}, {}, -1, -1},
                      RunCase{"EightHits", {{100, 107}}, {}, 99, -1},
                      RunCase{"SevenHitsAreNoRun", {{100, 106}}, {}, -1, -1},
                      RunCase{"OneMissIsBridged", {{100, 103}, {105, 108}}, {}, 100, -1},
                      RunCase{"TwoMissesStartAfresh", {{100, 103}, {106, 120}}, {}, 105, -1},
                      RunCase{"UpwardRun", {{1993, 2000}}, {}, -1, 2001},
                      RunCase{"UpwardOnTheRight", {}, {{1993, 2000}}, -1, 2001},
                      RunCase{"TopRunAtRowZeroIsNone", {{1, 8}}, {}, -1, -1},
                      RunCase{"TopRunAtRowZeroGivesWayToRight", {{1, 8}}, {{50, 57}}, 49, -1},
                      RunCase{"UpperOfTheTwoTops", {{100, 107}}, {{90, 97}}, 89, -1},
                      RunCase{"LowerOfTheTwoBottoms", {{1980, 1990}}, {{1990, 2000}}, -1, 2001},
                      RunCase{"LongLine", {{40, 2190}}, {{45, 2195}}, 39, 2196}),
    [](const ::testing::TestParamInfo<RunCase>& param) { return param.param.name; });

}  // namespace
}  // namespace marvane
