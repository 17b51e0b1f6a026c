#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "engine/Detection.h"
#include "engine/tests/TestPages.h"

namespace marvane {
namespace {

using test::Fill;
using test::WhitePage;

using Bands = std::vector<int64_t>;  // first rows of 8-row bands of 1.0 in the row profile

std::vector<double> Profile(int64_t height, const Bands& bands) {
    std::vector<double> profile(static_cast<size_t>(height), 0.0);
    for (int64_t first : bands) {
        for (int64_t y = first; y < first + 8; ++y) profile[y] = 1.0;
    }
    return profile;
}

struct BottomCase {
    const char* name;
    int64_t height;
    Bands bands;
    bool found;
    int64_t bottomEdge;
};

void PrintTo(const BottomCase& c, std::ostream* out) { *out << c.name; }

class BottomLineTest : public ::testing::TestWithParam<BottomCase> {};

TEST_P(BottomLineTest, FindsTheBestBandBelowTheMiddle) {
    const BottomCase& c = GetParam();
    const BottomLine line = FindBottomLine(Profile(c.height, c.bands), BorderSettings{});
    EXPECT_EQ(line.found, c.found);
    if (c.found) {
        EXPECT_EQ(line.bottomEdge, c.bottomEdge);
    }
}

// The band 2100-2107 scores 1.0 at r = 2104 (near 1.0, nothing above); the scanned rows on a
// 2300-row page are 1487 to 2236.
INSTANTIATE_TEST_SUITE_P(
    Profiles, BottomLineTest,
    ::testing::Values(BottomCase{"Empty", 2300, {}, false, 0},
                      BottomCase{"OneBand", 2300, {2100}, true, 2098},
                      BottomCase{"UpperOfEqualBandsWins", 2300, {1600, 2000}, true, 1598},
                      BottomCase{"BandBelowTheScannedRows", 2300, {2245}, false, 0},
                      BottomCase{"BandAboveTheScannedRows", 2300, {1400}, false, 0}),
    [](const ::testing::TestParamInfo<BottomCase>& param) { return param.param.name; });

struct TopCase {
    const char* name;
    int64_t height;
    Bands bands;
    int64_t bottomEdge;
    bool bottomLineFound;
    int64_t topEdge;
};

void PrintTo(const TopCase& c, std::ostream* out) { *out << c.name; }

class TopEdgeTest : public ::testing::TestWithParam<TopCase> {};

TEST_P(TopEdgeTest, FindsTheTopLineOrFallsBack) {
    const TopCase& c = GetParam();
    EXPECT_EQ(
        FindTopEdge(Profile(c.height, c.bands), BorderSettings{}, c.bottomEdge, c.bottomLineFound),
        c.topEdge);
}

// B = 2150 allows rows 70-156 and 520-550, but on a 2200-row page rows from 500 on are never
// scored.
INSTANTIATE_TEST_SUITE_P(
    Profiles, TopEdgeTest,
    ::testing::Values(TopCase{"MarginWithoutBottomLine", 2200, {}, 2150, false, 10},
                      TopCase{"AssumedHeightNeedsBLow", 2200, {}, 2066, true, 10},
                      TopCase{"AssumedHeightJustAbove", 2200, {}, 2067, true, 9},
                      TopCase{"AssumedHeight", 2200, {}, 2150, true, 92},
                      TopCase{"LineAmongCandidates", 2200, {100}, 2150, true, 110},
                      TopCase{"UpperOfEqualLinesWins", 2200, {75, 130}, 2150, true, 85},
                      TopCase{"LineOutsideCandidates", 2200, {300}, 2150, true, 92},
                      TopCase{"SecondRangeOutOfReach", 2200, {525}, 2150, false, 10},
                      TopCase{"ShortPageHasNoCandidates", 1000, {100}, 990, true, 10}),
    [](const ::testing::TestParamInfo<TopCase>& param) { return param.param.name; });

TEST(TopLineCandidateTest, RowsWhereAPageOfExpectedHeightBegins) {
    struct Case {
        int64_t bottomEdge, row;
        bool candidate;
    };
    const Case cases[] = {
        {1630, 0, false},   {1630, 30, false},  {1631, 0, false},  {1631, 1, true},
        {1631, 31, true},   {1631, 32, false},  {2040, 0, false},  {2040, 410, true},
        {2040, 440, true},  {2040, 441, false}, {2041, 0, true},   {2041, 47, true},
        {2041, 48, false},  {2041, 411, true},  {2080, 86, true},  {2080, 87, false},
        {2081, 0, false},   {2081, 1, true},    {2081, 87, true},  {2081, 88, false},
        {2150, 69, false},  {2150, 70, true},   {2150, 156, true}, {2150, 157, false},
        {2150, 519, false}, {2150, 520, true},  {2150, 550, true}, {2150, 551, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsTopLineCandidate(c.row, c.bottomEdge), c.candidate)
            << "B " << c.bottomEdge << ", row " << c.row;
    }
}

TopBottomBorders FindRows(const PageRaster& page) {
    const BorderSettings settings;
    MemoryBudget budget;
    EngineWork fast(page.width, page.height, budget);
    EngineWork plain(page.width, page.height, budget);
    const BlackCountTable table(page, budget);
    const TopBottomBorders rows = FindTopBottomBorders(table, settings, fast);
    const TopBottomBorders reference =
        FindTopBottomBorders(DirectBlackCounts(page), settings, plain);
    EXPECT_EQ(rows.topEdge, reference.topEdge);
    EXPECT_EQ(rows.bottomEdge, reference.bottomEdge);
    EXPECT_EQ(fast.rowProfile, plain.rowProfile);
    return rows;
}

// Nothing to find: no band scores above 0, the upward scan runs out of rows.
TEST(TopBottomBordersTest, WhitePageKeepsTenRowMargins) {
    const TopBottomBorders rows = FindRows(WhitePage(1700, 2200));
    EXPECT_EQ(rows.topEdge, 10);
    EXPECT_EQ(rows.bottomEdge, 2190);
}

// The last 10 rows black: the row profile never sees them in a scored band, so the upward scan
// decides. It starts at m = 0.45 in row H - 21, falls by 0.05 a row and stops at H - 30 with
// m = 0.0 after a peak of 0.45; the window's last row H - 11 is the bottom edge.
TEST(TopBottomBordersTest, UpwardScanFindsABlackBottomBand) {
    PageRaster page = WhitePage(1700, 2200);
    Fill(page, 2190, 0, 2200, 1700);
    const TopBottomBorders rows = FindRows(page);
    EXPECT_EQ(rows.topEdge, 10);
    EXPECT_EQ(rows.bottomEdge, 2189);
}

// A thin dark line across the page: the bottom line search finds it, and the top is assumed a
// page height above it.
TEST(TopBottomBordersTest, ThinLineAcrossThePageIsTheBottomLine) {
    PageRaster page = WhitePage(1700, 2200);
    Fill(page, 2120, 0, 2128, 1700);
    const TopBottomBorders rows = FindRows(page);
    EXPECT_GE(rows.bottomEdge, 2110);
    EXPECT_LE(rows.bottomEdge, 2122);
    EXPECT_EQ(rows.topEdge, rows.bottomEdge - 2058);
}

}  // namespace
}  // namespace marvane
