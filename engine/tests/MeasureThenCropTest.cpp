// Measuring and cropping as two steps, on small made-up pages.
#include <gtest/gtest.h>

#include "engine/Crop.h"
#include "engine/RemoveBorders.h"
#include "engine/tests/TestPages.h"

namespace marvane {
namespace {

using test::FramedPage;
using test::RandomPage;
using test::WhitePage;

// The page as bits with black a clear bit, as most bilevel scans store it.
BilevelPage Pack(const PageRaster& page) { return test::Pack(page, false); }

// Two routes, one answer: measuring, then cropping to the decision, gives what RemoveBorders
// gives, with the guard on and off, for rasters and bilevel pages, measured or too small.
TEST(MeasureThenCrop, GivesWhatRemoveBordersGives) {
    // The last page is too narrow to be measured, which sends it through the branch below where
    // the decision holds no measured rectangle.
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
            // The mode states the opposite of the guard: exact is true when the guard is off.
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
                // An unmeasured page is kept whole and gets no white row, so here bottom is the
                // page height itself and the output equals the input.
                EXPECT_EQ(decision.written, (CropRect{0, 0, page.width, page.height}));
                EXPECT_TRUE(stepped.pixels == page.pixels);
            } else {
                const CropRect& w = decision.written;
                EXPECT_EQ(stepped.width, w.right - w.left);
                // The right edge is exclusive, and so is the bottom one for copied rows. The extra
                // 1 is the white row added below them.
                EXPECT_EQ(stepped.height, w.bottom - w.top + 1);
            }
        }
    }
}

// A corrected decision holds exactly its rectangle, without the white row, measured or not,
// for rasters and bilevel pages alike.
TEST(MeasureThenCrop, ACorrectedDecisionHoldsExactlyItsRectangle) {
    PageRaster page = RandomPage(37, 23, 0.4, 5);
    const CropRect rect{3, 2, 30, 23};
    for (const bool measured : {false, true}) {
        CropDecision decision;
        if (measured) decision.measured = CropRect{0, 0, 10, 10};
        decision.written = rect;
        decision.corrected = true;
        PageRaster cropped;
        ASSERT_EQ(ApplyCrop(page, decision, cropped), EngineStatus::Ok);
        ASSERT_EQ(cropped.width, 27u);
        ASSERT_EQ(cropped.height, 21u);
        for (uint32_t y = 0; y < cropped.height; ++y) {
            for (uint32_t x = 0; x < cropped.width; ++x) {
                ASSERT_EQ(cropped.at(y, x), page.at(y + 2, x + 3)) << x << ", " << y;
            }
        }
        // The same page in bits, cropped, is the bits of the cropped raster.
        BilevelPage bits;
        ASSERT_EQ(ApplyCrop(Pack(page), decision, bits), EngineStatus::Ok);
        EXPECT_EQ(bits.height, 21u);
        EXPECT_EQ(bits.bits.size(), bits.stride * 21);
        EXPECT_TRUE(ToRaster(bits).pixels == ToRaster(Pack(cropped)).pixels);
    }
}

TEST(MeasureThenCrop, CropPageHoldsTheRectangleAndAWhiteRow) {
    PageRaster page = WhitePage(20, 10);
    // Each pixel holds its own index, so a pixel taken from the wrong place cannot pass unnoticed.
    for (uint32_t i = 0; i < page.pixels.size(); ++i) page.pixels[i] = i;
    PageRaster out;
    // Keeps columns 3 to 6 and rows 2 to 4. With the white row that makes 4 by 4 pixels.
    ASSERT_EQ(CropPage(page, {3, 2, 7, 5}, out), EngineStatus::Ok);
    ASSERT_EQ(out.width, 4u);
    ASSERT_EQ(out.height, 4u);
    // The row comes first in at(), so this is row 2, column 3, with the value 2 * 20 + 3 = 43.
    EXPECT_EQ(out.at(0, 0), page.at(2, 3));
    EXPECT_EQ(out.at(2, 3), page.at(4, 6));
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(out.at(3, x), kWhitePixel);
}

}  // namespace
}  // namespace marvane
