// Measuring and cropping as two steps, and the content guard on small made-up pages.
#include <gtest/gtest.h>

#include "engine/ContentGuard.h"
#include "engine/tests/TestPages.h"

namespace marvane {
namespace {

using test::Fill;
using test::FramedPage;
using test::WhitePage;

BilevelPage Pack(const PageRaster& page) {
    BilevelPage bits;
    bits.width = page.width;
    bits.height = page.height;
    bits.stride = (uint64_t{page.width} + 7) / 8;
    bits.blackIsOne = false;
    bits.bits.assign(bits.height * bits.stride, 0xFF);
    for (uint32_t y = 0; y < page.height; ++y) {
        for (uint32_t x = 0; x < page.width; ++x) {
            if (IsBlack(page.at(y, x))) {
                bits.bits[y * bits.stride + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
            }
        }
    }
    return bits;
}

// Two routes, one answer: measuring, then cropping to the decision, gives what RemoveBorders
// gives, with the guard on and off, for rasters and bilevel pages, measured or too small.
TEST(MeasureThenCrop, GivesWhatRemoveBordersGives) {
    const PageRaster pages[] = {
        FramedPage({.width = 1300, .height = 900, .left = 60, .right = 50, .seed = 3}),
        FramedPage({.left = 120, .right = 90, .top = 80, .bottom = 100, .seed = 4}),
        WhitePage(60, 300),
    };
    const BorderSettings settings;
    for (const PageRaster& page : pages) {
        for (const bool guard : {false, true}) {
            SCOPED_TRACE(std::to_string(page.width) + (guard ? " guarded" : " plain"));
            CropDecision decision;
            ASSERT_EQ(MeasureCrop(page, settings, CropMode{.exact = !guard}, decision),
                      EngineStatus::Ok);
            PageRaster stepped, direct;
            ASSERT_EQ(ApplyCrop(page, decision, stepped), EngineStatus::Ok);
            CropDecision reported;
            ASSERT_EQ(RemoveBorders(page, settings, direct, {CropMode{.exact = !guard}, &reported}),
                      EngineStatus::Ok);
            EXPECT_EQ(reported, decision);
            EXPECT_EQ(stepped.width, direct.width);
            EXPECT_TRUE(stepped.pixels == direct.pixels);

            const BilevelPage bits = Pack(page);
            CropDecision bitsDecision;
            ASSERT_EQ(MeasureCrop(bits, settings, CropMode{.exact = !guard}, bitsDecision),
                      EngineStatus::Ok);
            EXPECT_EQ(bitsDecision, decision);
            BilevelPage steppedBits, directBits;
            ASSERT_EQ(ApplyCrop(bits, bitsDecision, steppedBits), EngineStatus::Ok);
            ASSERT_EQ(
                RemoveBorders(bits, settings, directBits, {CropMode{.exact = !guard}, nullptr}),
                EngineStatus::Ok);
            EXPECT_TRUE(steppedBits.bits == directBits.bits);

            if (!decision.measured) {
                EXPECT_EQ(decision.written, (CropRect{0, 0, page.width, page.height}));
                EXPECT_TRUE(stepped.pixels == page.pixels);
            } else {
                const CropRect& w = decision.written;
                EXPECT_EQ(stepped.width, w.right - w.left);
                EXPECT_EQ(stepped.height, w.bottom - w.top + 1);
            }
        }
    }
}

TEST(MeasureThenCrop, CropPageHoldsTheRectangleAndAWhiteRow) {
    PageRaster page = WhitePage(20, 10);
    for (uint32_t i = 0; i < page.pixels.size(); ++i) page.pixels[i] = i;
    PageRaster out;
    ASSERT_EQ(CropPage(page, {3, 2, 7, 5}, out), EngineStatus::Ok);
    ASSERT_EQ(out.width, 4u);
    ASSERT_EQ(out.height, 4u);
    EXPECT_EQ(out.at(0, 0), page.at(2, 3));
    EXPECT_EQ(out.at(2, 3), page.at(4, 6));
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(out.at(3, x), kWhitePixel);
}

// A page 400 x 400 with a dark border 40 pixels wide on every side and a block of "text" in
// the middle, and a measured crop that may cut into it.
struct GuardCase {
    const char* name;
    CropRect measured;
    unsigned guarded;
    CropRect written;
};

class ContentGuardTest : public ::testing::TestWithParam<GuardCase> {};

PageRaster BorderedPage() {
    PageRaster page = WhitePage(400, 400);
    Fill(page, 0, 0, 400, 40);
    Fill(page, 0, 360, 400, 400);
    Fill(page, 0, 0, 40, 400);
    Fill(page, 360, 0, 400, 400);
    // Text: rows of short dashes in columns 100 to 299, rows 100 to 279.
    for (int64_t y = 100; y < 280; y += 20) {
        for (int64_t x = 100; x < 300; x += 10) Fill(page, y, x, y + 8, x + 6);
    }
    // A thin line 5 pixels inside the left border, as photocopies show, and specks of dust.
    Fill(page, 45, 45, 355, 48);
    Fill(page, 60, 300, 63, 303);
    Fill(page, 320, 70, 325, 75);
    return page;
}

TEST_P(ContentGuardTest, MovesOnlySidesThatCutContent) {
    const GuardCase& c = GetParam();
    const PageRaster page = BorderedPage();
    for (const bool bilevel : {false, true}) {
        SCOPED_TRACE(bilevel ? "bilevel" : "raster");
        GuardResult result;
        ASSERT_EQ(bilevel ? GuardCrop(Pack(page), c.measured, result)
                          : GuardCrop(page, c.measured, result),
                  EngineStatus::Ok);
        EXPECT_EQ(result.guardedSides, c.guarded);
        EXPECT_EQ(result.written, c.written);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentGuardTest,
    ::testing::Values(
        // Border, the thin line and the specks cut away: nothing to keep.
        GuardCase{"border_only", {50, 50, 350, 350}, 0, {50, 50, 350, 350}},
        GuardCase{"cut_at_the_text", {100, 100, 300, 280}, 0, {100, 100, 300, 280}},
        // Cuts through the text: those sides move just past it (cell bounds plus 8 pixels).
        GuardCase{"bottom_through_text", {50, 50, 350, 200}, kGuardBottom, {50, 50, 350, 280}},
        GuardCase{"left_and_top_through_text",
                  {150, 150, 350, 350},
                  kGuardLeft | kGuardTop,
                  {88, 88, 350, 350}},
        // Content entirely beyond a cut counts as well.
        GuardCase{"right_beyond_text", {50, 50, 90, 350}, kGuardRight, {50, 50, 304, 350}}),
    [](const auto& param) { return std::string(param.param.name); });

// A page of nothing but text to its edges (a tight scan) keeps all of it: letters reaching the
// edge are not dense enough to pass for a border.
TEST(ContentGuard, TextToTheEdgesIsKept) {
    PageRaster page = WhitePage(300, 300);
    for (int64_t y = 2; y < 300; y += 16) {
        for (int64_t x = 0; x < 300; x += 7) Fill(page, y, x, y + 9, x + 2);
    }
    GuardResult result;
    ASSERT_EQ(GuardCrop(page, {10, 10, 290, 290}, result), EngineStatus::Ok);
    EXPECT_EQ(result.written, (CropRect{0, 0, 300, 300}));
    EXPECT_EQ(result.guardedSides, kGuardLeft | kGuardTop | kGuardRight | kGuardBottom);
}

}  // namespace
}  // namespace marvane
