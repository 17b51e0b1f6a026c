// The border model on made-up pages: surrounds of any tone, sides without border, a facing
// page beyond the gutter, a spread of two pages, content close to the border, and the memory
// the model says it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>

#include "engine/BorderModel.h"
#include "engine/tests/TestPages.h"

namespace marvane {
namespace {

using test::Describe;
using test::Fill;
using test::FramedPage;
using test::Holds;
using test::WhitePage;

constexpr uint32_t kWidth = 1000;
constexpr uint32_t kHeight = 1400;

uint32_t Grey(uint32_t level) { return 0xFF000000u | level << 16 | level << 8 | level; }

// Lines of word-like dashes filling rect.
void Text(PageRaster& page, const CropRect& rect, uint32_t ink = test::kBlack) {
    for (uint32_t y = rect.top; y + 14 <= rect.bottom; y += 30) {
        for (uint32_t x = rect.left; x + 20 <= rect.right; x += 60) {
            Fill(page, y, x, y + 14, std::min(x + 48, rect.right), ink);
        }
    }
}

// A sheet of paper of tone paper on a surround of tone surround, both given as pixels, with
// text on the paper.
PageRaster Sheet(const CropRect& paperRect, uint32_t paper, uint32_t surround,
                 const CropRect& text) {
    PageRaster page = WhitePage(kWidth, kHeight);
    Fill(page, 0, 0, kHeight, kWidth, surround);
    Fill(page, paperRect.top, paperRect.left, paperRect.bottom, paperRect.right, paper);
    Text(page, text);
    return page;
}

// The ink Text puts into rect, which ends a little inside it.
CropRect InkOf(const CropRect& rect) {
    CropRect ink{rect.left, rect.top, rect.left, rect.top};
    for (uint32_t y = rect.top; y + 14 <= rect.bottom; y += 30) ink.bottom = y + 14;
    for (uint32_t x = rect.left; x + 20 <= rect.right; x += 60) {
        ink.right = std::min(x + 48, rect.right);
    }
    return ink;
}

// outer holds all the ink Text puts into text.
bool HoldsInk(const CropRect& outer, const CropRect& text) {
    return test::Holds(outer, InkOf(text));
}

struct SheetCase {
    const char* name;
    CropRect paper;
    uint32_t paperTone;
    uint32_t surround;
    CropRect text;
    unsigned borderSides;
};

// Whatever the surround's tone (black, mid-grey, brown, a light grey lid), each side with a
// surround is cut at the paper's edge, to within a few pixels, and a side where the paper runs
// to the page's edge stays there; the text is kept whole.
TEST(BorderModel, CutsEachSideAtThePapersEdgeWhateverTheSurround) {
    const SheetCase cases[] = {
        {"black all round",
         {90, 120, 910, 1300},
         Grey(235),
         test::kBlack,
         {200, 250, 800, 1150},
         kGuardLeft | kGuardTop | kGuardRight | kGuardBottom},
        {"mid-grey all round",
         {60, 80, 940, 1330},
         Grey(225),
         Grey(128),
         {200, 250, 800, 1150},
         kGuardLeft | kGuardTop | kGuardRight | kGuardBottom},
        {"brown, open at the top",
         {140, 0, 900, 1250},
         0xFFC8DCE6u,
         0xFF203C5Au,
         {250, 150, 800, 1100},
         kGuardLeft | kGuardRight | kGuardBottom},
        {"light lid on the left only",
         {150, 0, 1000, 1400},
         Grey(245),
         Grey(180),
         {300, 200, 900, 1200},
         kGuardLeft},
        {"no border", {0, 0, 1000, 1400}, Grey(240), Grey(240), {100, 100, 900, 1300}, 0},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PageRaster page = Sheet(c.paper, c.paperTone, c.surround, c.text);
        const CropRect measured{10, 10, kWidth - 10, kHeight - 10};
        MemoryBudget budget;
        const ModelCrop crop = ModelCropOf(page, measured, {}, 200, budget);
        ASSERT_TRUE(crop.border.found);
        EXPECT_EQ(crop.border.sides, SideSet::FromBits(c.borderSides));
        EXPECT_TRUE(HoldsInk(crop.written, c.text)) << test::Describe(crop.written);
        EXPECT_EQ(crop.guardedSides, 0u);
        const CropRect& w = crop.written;
        // Within a few pixels of the paper's edge, never outside it on a side with border.
        EXPECT_TRUE(w.left >= c.paper.left && w.left <= c.paper.left + 4) << w.left;
        EXPECT_TRUE(w.top >= c.paper.top && w.top <= c.paper.top + 4) << w.top;
        EXPECT_TRUE(w.right <= c.paper.right && w.right + 4 >= c.paper.right) << w.right;
        EXPECT_TRUE(w.bottom <= c.paper.bottom && w.bottom + 4 >= c.paper.bottom) << w.bottom;
    }
}

// A dark gutter with a sliver of the facing page beyond it: the cut is at the gutter, and the
// facing page's text is not content of this page.
TEST(BorderModel, CutsAtTheGutterBeforeTheFacingPage) {
    PageRaster page = Sheet({80, 90, 1000, 1310}, Grey(235), test::kBlack, {180, 200, 800, 1200});
    Fill(page, 0, 860, kHeight, 880);    // the gutter
    Text(page, {900, 200, 1000, 1200});  // the facing page's text
    MemoryBudget budget;
    const ModelCrop crop = ModelCropOf(page, {10, 10, kWidth - 10, kHeight - 10}, {}, 200, budget);
    EXPECT_TRUE(HoldsInk(crop.written, {180, 200, 800, 1200})) << test::Describe(crop.written);
    EXPECT_LE(crop.written.right, 860u);
    EXPECT_GE(crop.written.right, 820u);
}

// Two pages of about the same size on either side of a dark gutter, as a microfilm frame of an
// opened book holds them: either could be the page, so both are kept whole, whichever is a
// little larger; a facing page shown only in part stays border (above).
TEST(BorderModel, KeepsBothPagesOfASpread) {
    for (const uint32_t gutterAt : {480u, 520u}) {
        SCOPED_TRACE(gutterAt);
        PageRaster page = Sheet({60, 80, 940, 1320}, Grey(235), test::kBlack, {0, 0, 0, 0});
        Fill(page, 0, gutterAt, kHeight, gutterAt + 30);  // the gutter, reaching the surround
        const CropRect leftText{120, 200, gutterAt - 60, 1200};
        const CropRect rightText{gutterAt + 90, 200, 880, 1200};
        Text(page, leftText);
        Text(page, rightText);
        MemoryBudget budget;
        const ModelCrop crop =
            ModelCropOf(page, {10, 10, kWidth - 10, kHeight - 10}, {}, 200, budget);
        EXPECT_TRUE(HoldsInk(crop.written, leftText)) << test::Describe(crop.written);
        EXPECT_TRUE(HoldsInk(crop.written, rightText)) << test::Describe(crop.written);
        EXPECT_GE(crop.written.left, 50u);
        EXPECT_LE(crop.written.right, 950u);
    }
}

// The measured cut stands where it is right (a full frame), moves in where the border goes on
// past it, and moves out only where it would remove content, which is then kept whole.
TEST(BorderModel, MeasuredCutStandsUnlessItLeavesBorderOrRemovesContent) {
    const PageRaster framed = FramedPage({.left = 80, .right = 70, .top = 90, .bottom = 60});
    CropDecision rules;
    ASSERT_EQ(MeasureCrop(framed, BorderSettings{}, CropMode{.exact = true}, rules),
              EngineStatus::Ok);
    CropDecision model;
    ASSERT_EQ(MeasureCrop(framed, BorderSettings{}, CropMode{}, model), EngineStatus::Ok);
    EXPECT_EQ(model.written, rules.written);
    EXPECT_TRUE(model.border.found);

    const CropRect text{200, 250, 800, 1150};
    const PageRaster sheet = Sheet({100, 120, 900, 1300}, Grey(235), test::kBlack, text);
    MemoryBudget budget;
    // The rules found nothing: each side moves in to the paper.
    const ModelCrop in = ModelCropOf(sheet, {10, 10, kWidth - 10, kHeight - 10}, {}, 0, budget);
    EXPECT_GE(in.written.left, 100u);
    EXPECT_EQ(in.guardedSides, 0u);
    // The rules cut through the text on the left and at the bottom: those sides move out past
    // it and are guarded; the others stay at the paper's edge.
    const ModelCrop out = ModelCropOf(sheet, {400, 120, 900, 900}, SideSet::All(), 0, budget);
    EXPECT_TRUE(HoldsInk(out.written, text)) << test::Describe(out.written);
    EXPECT_EQ(out.guardedSides, kGuardLeft | kGuardBottom);
}

// Stamps meeting the dark surround (a fiscal stamp glued at the sheet's top edge, one
// at its bottom edge) are content: the guard keeps them whole, the part of them the
// border took included, whether the rules found nothing or a line through them. A page stack
// at the page's edge, between the paper's rows, stays border.
TEST(BorderModel, KeepsStampsThatMeetTheSurround) {
    const CropRect text{200, 320, 800, 1100};
    PageRaster page = Sheet({100, 120, 900, 1300}, Grey(235), test::kBlack, text);
    // Stamps engraved in a mid-tone ink: a fine lattice, as dark as ink but less than half of
    // each cell, so the border grows into them from the surround as into a frame's ragged edge.
    const auto stamp = [&](const CropRect& r) {
        for (uint32_t y = r.top; y < r.bottom; y += 4)
            Fill(page, y, r.left, y + 1, r.right, Grey(90));
        for (uint32_t x = r.left; x < r.right; x += 4)
            Fill(page, r.top, x, r.bottom, x + 1, Grey(90));
    };
    const CropRect top{150, 120, 280, 280};
    const CropRect bottom{160, 1160, 300, 1300};
    stamp(top);
    stamp(bottom);
    MemoryBudget budget;
    for (const uint32_t resolution : {200u, 300u}) {
        for (const bool lines : {false, true}) {
            SCOPED_TRACE(std::to_string(resolution) + (lines ? " lines" : " no lines"));
            const CropRect measured =
                lines ? CropRect{110, 700, 890, 1200} : CropRect{10, 10, kWidth - 10, kHeight - 10};
            const ModelCrop crop =
                ModelCropOf(page, measured, lines ? SideSet::All() : SideSet{}, resolution, budget);
            EXPECT_LE(crop.written.top, top.top) << test::Describe(crop.written);
            EXPECT_GE(crop.written.bottom, bottom.bottom) << test::Describe(crop.written);
            EXPECT_TRUE(HoldsInk(crop.written, text)) << test::Describe(crop.written);
            EXPECT_GE(crop.written.left, 90u) << test::Describe(crop.written);
            // Moved out past the stamp from the rules' line, the side keeps a cell of the
            // surround, and says why and how deep a band it keeps.
            const SideCut& cut = crop.sides[static_cast<uint8_t>(Side::Top)];
            if (!lines) {
                EXPECT_EQ(crop.written.top, crop.border.paper.top);
                continue;
            }
            EXPECT_LT(crop.written.top, crop.border.paper.top);
            EXPECT_TRUE(cut.unsure);
            EXPECT_EQ(cut.reason, "a stamp or picture meets the border; " +
                                      std::to_string(crop.border.paper.top - crop.written.top) +
                                      " px of border kept");
        }
    }
}

// Streaks along a side with white between them and beyond them (a page stack thresholded
// mostly white), and a dark band with white beyond it (a ragged binarised edge), are border: the
// side moves in past the band, up to the text and never into it. A rule along the text, with text
// beyond it, is content.
TEST(BorderModel, CutsBandsOfStreaksUpToTheText) {
    const CropRect text{300, 200, 800, 1200};
    PageRaster page = WhitePage(kWidth, kHeight);
    Text(page, text);
    // Broken vertical streaks between 10 and 142 on the left, a ragged band at the bottom.
    for (uint32_t x = 10; x < 150; x += 32) {
        for (uint32_t y = 40 + x % 60; y + 200 < kHeight; y += 300)
            Fill(page, y, x, y + 260, x + 4);
    }
    // The band reaches the page's edge here and there, with white paper between.
    Fill(page, 1340, 40, 1370, 960);
    for (uint32_t x = 40; x < 960; x += 120) Fill(page, 1370, x, kHeight, x + 16);
    // A speck between two streaks, smaller than a word.
    Fill(page, 700, 25, 708, 31);
    // A rule down the text's column, inside it.
    Fill(page, text.top, 560, text.bottom - 20, 563);
    MemoryBudget budget;
    const CropRect loose{10, 10, kWidth - 10, kHeight - 10};
    for (const uint32_t resolution : {0u, 200u, 300u}) {
        SCOPED_TRACE(resolution);
        const ModelCrop crop = ModelCropOf(page, loose, {}, resolution, budget);
        EXPECT_TRUE(HoldsInk(crop.written, text)) << test::Describe(crop.written);
        EXPECT_GE(crop.written.left, 142u) << test::Describe(crop.written);
        EXPECT_LE(crop.written.bottom, 1340u) << test::Describe(crop.written);
        // The border as found says so: the paper begins past the bands.
        EXPECT_GE(crop.border.paper.left, 142u) << test::Describe(crop.border.paper);
        EXPECT_LE(crop.border.paper.bottom, 1340u) << test::Describe(crop.border.paper);
        EXPECT_TRUE(crop.border.sides.Has(Side::Left) && crop.border.sides.Has(Side::Bottom));
        EXPECT_EQ(crop.guardedSides, 0u);
    }
}

// A page of nothing but text to its edges (a tight scan) keeps all of it: letters reaching the
// edge are not dense enough to pass for a border, nor long enough to pass for streaks.
TEST(BorderModel, TextToTheEdgesIsKept) {
    PageRaster page = WhitePage(300, 300);
    for (uint32_t y = 2; y < 300; y += 16) {
        for (uint32_t x = 0; x < 300; x += 7) Fill(page, y, x, y + 9, x + 2);
    }
    MemoryBudget budget;
    const ModelCrop crop = ModelCropOf(page, {10, 10, 290, 290}, {}, 0, budget);
    EXPECT_EQ(crop.written, (CropRect{0, 0, 300, 299}));
}

// On a black-and-white page the bilevel route and the raster route decide alike, whichever bit
// is black and whatever the bits past the page's last pixel hold (953 pixels end a row in the
// first bit of a byte that closes a word of eight).
TEST(BorderModel, BilevelAndRasterRoutesAgree) {
    // The paper reaches the right edge, where black padding would pass for a border.
    const PageRaster sheet = Sheet({100, 120, kWidth, 1300}, test::kBlack | 0xFFFFFF, test::kBlack,
                                   {200, 250, 800, 1150});
    for (const uint32_t width : {kWidth, 953u}) {
        PageRaster page = WhitePage(width, sheet.height);
        for (uint32_t y = 0; y < page.height; ++y) {
            for (uint32_t x = 0; x < width; ++x) page.pixels[y * width + x] = sheet.at(y, x);
        }
        for (const bool blackIsOne : {true, false}) {
            SCOPED_TRACE(std::to_string(width) + (blackIsOne ? " black is one" : " black is zero"));
            BilevelPage bits;
            bits.width = page.width;
            bits.height = page.height;
            bits.stride = (page.width + 7) / 8 + 1;
            bits.blackIsOne = blackIsOne;
            // Every bit black to begin with, padding too; the page's white pixels are cleared.
            bits.bits.assign(bits.height * bits.stride, blackIsOne ? 0xFF : 0x00);
            for (uint32_t y = 0; y < page.height; ++y) {
                for (uint32_t x = 0; x < page.width; ++x) {
                    if (IsBlack(page.at(y, x))) continue;
                    bits.bits[y * bits.stride + x / 8] ^= static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
            for (const uint32_t resolution : {0u, 300u, 600u}) {
                CropDecision raster, bilevel;
                const CropMode mode{.resolution = resolution};
                ASSERT_EQ(MeasureCrop(page, BorderSettings{}, mode, raster), EngineStatus::Ok);
                ASSERT_EQ(MeasureCrop(bits, BorderSettings{}, mode, bilevel), EngineStatus::Ok);
                EXPECT_EQ(raster, bilevel) << resolution;
            }
        }
    }
}

// A sheet lit from one side (a camera's lamp): its tone falls from light at the left to a third
// of it at the right, where it is darker than the page's paper tone by far, on a darker table.
// The shaded half is paper all the same: every side is cut near the sheet's edge, the text
// in the shade is kept, and on an evenly lit page of the same sheet the crop is the same.
TEST(BorderModel, ShadedPaperIsPaper) {
    const CropRect sheet{80, 100, 900, 1300};
    const CropRect text{180, 220, 820, 1200};
    for (const bool shaded : {true, false}) {
        SCOPED_TRACE(shaded ? "shaded" : "evenly lit");
        PageRaster page = WhitePage(kWidth, kHeight);
        Fill(page, 0, 0, kHeight, kWidth, Grey(30));
        for (uint32_t x = sheet.left; x < sheet.right; ++x) {
            const uint32_t light =
                shaded ? 230 - 150 * (x - sheet.left) / (sheet.right - sheet.left) : 230;
            Fill(page, sheet.top, x, sheet.bottom, x + 1, Grey(light));
        }
        Text(page, text, Grey(5));
        MemoryBudget budget;
        const ModelCrop crop =
            ModelCropOf(page, {10, 10, kWidth - 10, kHeight - 10}, {}, 200, budget);
        ASSERT_TRUE(crop.border.found);
        EXPECT_TRUE(Holds(crop.written, text)) << Describe(crop.written);
        const CropRect& w = crop.written;
        EXPECT_TRUE(w.left >= sheet.left && w.left <= sheet.left + 16) << w.left;
        EXPECT_TRUE(w.top >= sheet.top && w.top <= sheet.top + 16) << w.top;
        EXPECT_TRUE(w.right <= sheet.right && w.right + 16 >= sheet.right) << w.right;
        EXPECT_TRUE(w.bottom <= sheet.bottom && w.bottom + 16 >= sheet.bottom) << w.bottom;
    }
}

// A stated resolution is used where it fits the page; otherwise the page's size gives one, as if
// its longer side were 11 inches.
TEST(BorderModel, ResolutionFromThePageWhereTheStatedOneDoesNotFit) {
    const struct {
        uint64_t width, height;
        uint32_t stated, used;
    } cases[] = {
        {1700, 2200, 200, 200},    {1700, 2200, 0, 200},    {1700, 2200, 1, 200},
        {1700, 2200, 65535, 200},  {1700, 2200, 1200, 200}, {1700, 2200, 600, 600},
        {429, 776, 300, 300},      {400, 300, 300, 50},     {20000, 30000, 600, 600},
        {20000, 30000, 100, 1200}, {2200, 1700, 49, 200},   {2200, 1700, 4801, 200},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModelResolution(c.width, c.height, c.stated), c.used)
            << c.width << " x " << c.height << " at " << c.stated;
    }
}

// The model's working memory is what it says it is: it fits in ModelWorkingBytes, and not in much
// less; MeasureWorkingBytes holds it and the rules' share.
TEST(BorderModel, TakesTheMemoryItSays) {
    const PageRaster page =
        Sheet({100, 120, 900, 1300}, Grey(235), test::kBlack, {200, 250, 800, 1150});
    for (const uint32_t resolution : {0u, 300u, 600u}) {
        SCOPED_TRACE(resolution);
        const uint64_t bytes = ModelWorkingBytes(kWidth, kHeight, resolution);
        MemoryBudget enough(bytes);
        EXPECT_NO_THROW(
            ModelCropOf(page, {10, 10, kWidth - 10, kHeight - 10}, {}, resolution, enough));
        MemoryBudget short_(bytes / 4);
        EXPECT_THROW(ModelCropOf(page, {10, 10, kWidth - 10, kHeight - 10}, {}, resolution, short_),
                     std::bad_alloc);
        EXPECT_GE(MeasureWorkingBytes(kWidth, kHeight, CropMode{.resolution = resolution}), bytes);
    }
    EXPECT_LT(ModelWorkingBytes(kWidth, kHeight, 600), ModelWorkingBytes(kWidth, kHeight, 0));
    EXPECT_EQ(ModelWorkingBytes(uint64_t{1} << 40, uint64_t{1} << 40, 0), UINT64_MAX);
}

}  // namespace
}  // namespace marvane
