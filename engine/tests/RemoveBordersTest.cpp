#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Detection.h"
#include "engine/RemoveBorders.h"
#include "engine/tests/RealScans.h"
#include "engine/tests/TestPages.h"

namespace marvane {
namespace {

using test::FramedPage;
using test::FramedSpec;
using test::WhitePage;

// A page without a single black pixel whose pixels all differ, alpha included, so that any
// misplaced or altered pixel shows.
PageRaster ColourfulPage(uint32_t width, uint32_t height) {
    PageRaster page = WhitePage(width, height);
    for (size_t i = 0; i < page.pixels.size(); ++i) {
        page.pixels[i] = static_cast<uint32_t>(i * 2654435761u) | 0x00000080u;
    }
    return page;
}

TEST(RemoveBordersTest, PageWithoutBordersLosesATenPixelFrame) {
    const PageRaster page = ColourfulPage(1700, 2200);
    PageRaster output;
    ASSERT_EQ(RemoveBorders(page, BorderSettings{}, output), EngineStatus::Ok);
    ASSERT_EQ(output.width, 1680u);
    ASSERT_EQ(output.height, 2181u);
    ASSERT_EQ(output.pixels.size(), 1680u * 2181u);
    for (uint32_t y = 0; y < 2180; ++y) {
        for (uint32_t x = 0; x < 1680; ++x) {
            ASSERT_EQ(output.at(y, x), page.at(y + 10, x + 10)) << "at " << y << ", " << x;
        }
    }
    for (uint32_t x = 0; x < 1680; ++x) ASSERT_EQ(output.at(2180, x), kWhitePixel);
}

// The kept rectangle is cut from the input exactly as detected; the input is only read; the
// caller hears from the engine eleven times.
TEST(RemoveBordersTest, CropsToTheDetectedRectangle) {
    const PageRaster page = FramedPage({.left = 200,
                                        .right = 180,
                                        .top = 150,
                                        .bottom = 160,
                                        .bottomLine = 2000,
                                        .sideLines = true,
                                        .seed = 7});
    const PageRaster before = page;
    const BorderSettings settings;

    MemoryBudget budget;
    EngineWork work(page.width, page.height, budget);
    const BlackCountTable table(page, budget);
    const SideBorders sides = FindSideBorders(table, settings, work);
    const TopBottomBorders rows =
        MergeSideExtent(FindTopBottomBorders(table, settings, work), sides);

    PageRaster output;
    ASSERT_EQ(RemoveBorders(page, settings, output), EngineStatus::Ok);
    EXPECT_EQ(page.pixels, before.pixels);
    ASSERT_EQ(output.width, sides.rightEdge - sides.leftEdge);
    ASSERT_EQ(output.height, rows.bottomEdge - rows.topEdge + 1);
    // The frame is gone: the edges lie just inside it.
    EXPECT_GE(sides.leftEdge, 200);
    EXPECT_LE(sides.leftEdge, 240);
    EXPECT_LE(sides.rightEdge, 1700 - 180);
    EXPECT_GE(sides.rightEdge, 1700 - 220);
    for (uint32_t y = 0; y + 1 < output.height; ++y) {
        for (uint32_t x = 0; x < output.width; ++x) {
            ASSERT_EQ(output.at(y, x), page.at(y + rows.topEdge, x + sides.leftEdge));
        }
    }
    for (uint32_t x = 0; x < output.width; ++x) {
        ASSERT_EQ(output.at(output.height - 1, x), kWhitePixel);
    }
}

TEST(RemoveBordersTest, SideLinesOnlyWidenTheKeptRows) {
    struct Case {
        int64_t sideTop, sideBottom, topEdge, bottomEdge;
    };
    const Case cases[] = {
        {5, -1, 5, 2190},     {12, -1, 10, 2190},   {-1, -1, 10, 2190}, {0, 0, 10, 2190},
        {-1, 2195, 10, 2195}, {-1, 2100, 10, 2190}, {3, 2199, 3, 2199},
    };
    for (const Case& c : cases) {
        SideBorders sides;
        sides.sideTop = c.sideTop;
        sides.sideBottom = c.sideBottom;
        const TopBottomBorders rows = MergeSideExtent({.topEdge = 10, .bottomEdge = 2190}, sides);
        EXPECT_EQ(rows.topEdge, c.topEdge) << "side top " << c.sideTop;
        EXPECT_EQ(rows.bottomEdge, c.bottomEdge) << "side bottom " << c.sideBottom;
    }
}

// Pages too small for the searches' windows, and settings whose windows have no size (or
// counts too large to hold), are handed back unchanged instead of being read out of bounds or
// looped over for ever.
TEST(RemoveBordersTest, PagesTooSmallToMeasureAreCopiedThrough) {
    struct Case {
        uint32_t width, height;
        BorderSettings settings;
    };
    BorderSettings noProfile;
    noProfile.profileWindow = 0;
    BorderSettings noEdge;
    noEdge.edgeWindow = 0;
    BorderSettings hugeEdge;
    hugeEdge.edgeWindow = 70000;
    const Case cases[] = {
        {0, 0, {}},
        {1, 1, {}},
        {77, 2200, {}},
        {1700, 199, {}},
        {77, 199, {}},
        {5, 3000, {}},
        {1700, 2200, noProfile},
        {1700, 2200, noEdge},
        {1700, 2200, hugeEdge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const PageRaster page = ColourfulPage(c.width, c.height);
        PageRaster output = WhitePage(3, 3);
        ASSERT_EQ(RemoveBorders(page, c.settings, output), EngineStatus::Ok);
        EXPECT_EQ(output.width, c.width);
        EXPECT_EQ(output.height, c.height);
        EXPECT_EQ(output.pixels, page.pixels);
    }
    // The smallest page that is measured loses its 10-pixel frame.
    PageRaster output;
    ASSERT_EQ(RemoveBorders(ColourfulPage(78, 200), BorderSettings{}, output), EngineStatus::Ok);
    EXPECT_EQ(output.width, 58u);
    EXPECT_EQ(output.height, 181u);
}

// The output may be the input itself.
TEST(RemoveBordersTest, OutputMayReplaceTheInput) {
    PageRaster page =
        FramedPage({.width = 1300, .height = 900, .left = 60, .right = 50, .seed = 3});
    PageRaster expected;
    ASSERT_EQ(RemoveBorders(page, BorderSettings{}, expected), EngineStatus::Ok);
    ASSERT_EQ(RemoveBorders(page, BorderSettings{}, page), EngineStatus::Ok);
    EXPECT_EQ(page.width, expected.width);
    EXPECT_EQ(page.height, expected.height);
    EXPECT_EQ(page.pixels, expected.pixels);
}

// Memory is limited step by step from nothing up to what the page needs: below it every run
// reports OutOfMemory and leaves the output alone, whether the work arrays, the count table or
// the output raster could not be had.
TEST(RemoveBordersTest, ReportsOutOfMemoryWhereverAnAllocationFails) {
    const BorderSettings settings;
    const PageRaster measured = FramedPage({.width = 700, .height = 500, .left = 40, .seed = 9});
    const PageRaster small = ColourfulPage(50, 40);
    for (const PageRaster* page : {&measured, &small}) {
        SCOPED_TRACE(std::to_string(page->width) + " x " + std::to_string(page->height));
        PageRaster expected;
        ASSERT_EQ(RemoveBorders(*page, settings, expected), EngineStatus::Ok);

        auto run = [&](uint64_t limit, PageRaster& output) {
            return RemoveBordersWith(*page, settings, output, {.memoryLimit = limit});
        };
        uint64_t low = 0;                   // fails
        uint64_t high = uint64_t{1} << 32;  // succeeds
        while (high - low > 1) {
            const uint64_t middle = low + (high - low) / 2;
            PageRaster output;
            (run(middle, output) == EngineStatus::Ok ? high : low) = middle;
        }
        for (uint64_t limit = 0; limit < high; limit += high / 41 + 1) {
            PageRaster output = WhitePage(3, 3);
            ASSERT_EQ(run(limit, output), EngineStatus::OutOfMemory) << limit;
            EXPECT_EQ(output.pixels, WhitePage(3, 3).pixels);
            EXPECT_EQ(output.width, 3u);
        }
        PageRaster output;
        ASSERT_EQ(run(high, output), EngineStatus::Ok);
        EXPECT_EQ(output.pixels, expected.pixels);
    }
}

void ExpectSameWithDirectCounts(const PageRaster& page) {
    const BorderSettings settings;
    PageRaster fast;
    PageRaster plain;
    ASSERT_EQ(RemoveBorders(page, settings, fast), EngineStatus::Ok);
    ASSERT_EQ(RemoveBordersWith(page, settings, plain, {.counting = WindowCounting::Direct}),
              EngineStatus::Ok);
    EXPECT_EQ(fast.width, plain.width);
    EXPECT_EQ(fast.height, plain.height);
    EXPECT_TRUE(fast.pixels == plain.pixels);
}

// Two routes, one answer: the count table and the plain count give the same crop on pages that
// take every path of the searches (wide and thin frames, side lines, a bottom line, no border,
// noise).
TEST(RemoveBordersTest, CountTableGivesTheSameCropAsDirectCounting) {
    const FramedSpec pages[] = {
        {.left = 200, .right = 180, .top = 150, .bottom = 160, .ragged = 8, .seed = 11},
        {.left = 30, .right = 25, .ragged = 2, .bottomLine = 2100, .sideLines = true, .seed = 12},
        {.width = 1500,
         .height = 2300,
         .left = 90,
         .right = 12,
         .top = 40,
         .bottom = 12,
         .seed = 13},
        {.width = 1300, .height = 1100, .seed = 14},
    };
    for (const FramedSpec& spec : pages) {
        SCOPED_TRACE(spec.seed);
        ExpectSameWithDirectCounts(FramedPage(spec));
    }
    SCOPED_TRACE("noise");
    ExpectSameWithDirectCounts(test::RandomPage(1250, 900, 0.3, 15));
}

TEST(RemoveBordersTest, CountTableGivesTheSameCropOnRealScans) {
    MARVANE_REQUIRE_REAL_SCANS(test::RealScanFolder());
    int read = 0;
    for (const char* name :
         {"02_impact_sciences-p2_darkbg.tif", "04_impact_sciences-spread_darkbg_g4.tif",
          "05_impact_00046135_thin-outline.tif", "07_impact_typewriter_near-control.tif"}) {
        SCOPED_TRACE(name);
        const std::optional<PageRaster> page = test::ReadRealScan(name);
        if (!page) continue;
        ++read;
        ExpectSameWithDirectCounts(*page);
    }
    EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace marvane
