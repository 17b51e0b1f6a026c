#include <gtest/gtest.h>

#include <random>

#include "engine/Thumbnail.h"

namespace marvane {
namespace {

// Each thumbnail pixel is the mean of the page pixels it covers, per channel, rounded.
TEST(Thumbnail, AveragesTheCoveredPixels) {
    PageRaster page{4,
                    2,
                    {0xFF000000u, 0xFFFFFFFFu, 0xFF0000FFu, 0xFF0000FFu,  //
                     0xFF000000u, 0xFFFFFFFFu, 0xFF00FF00u, 0xFF00FF00u}};
    const Thumbnail thumb = MakeThumbnail(page, 2);
    ASSERT_EQ(thumb.width, 2u);
    ASSERT_EQ(thumb.height, 1u);
    EXPECT_EQ(thumb.rgb, (std::vector<uint8_t>{128, 128, 128, 128, 128, 0}));
    // Never wider than the page; an empty page gives nothing.
    EXPECT_EQ(MakeThumbnail(page, 10).width, 4u);
    EXPECT_EQ(MakeThumbnail(PageRaster{}, 10).rgb.size(), 0u);
}

// A thumbnail is never larger than its fixed size, whatever the page's shape: a page thinner
// than the thumbnail's tallest shape is scaled down across as well as down, to one column at
// least; a flat page keeps one row.
TEST(Thumbnail, NeverLargerThanItsSizeWhateverThePagesShape) {
    struct Case {
        uint32_t width, height;
        uint32_t thumbWidth, thumbHeight;
    };
    const Case cases[] = {
        {1700, 2200, 200, 259},  // a letter page
        {200, 800, 200, 800},    // exactly the tallest shape
        {400, 4000, 80, 800},    // thinner
        {8, 100000, 1, 800},     // a strip of a page
        {160, 2000000, 1, 800},  // the same, bilevel below
        {100000, 8, 200, 1},     // flat
        {3, 5, 3, 5},            // smaller than a thumbnail
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        BilevelPage page;
        page.width = c.width;
        page.height = c.height;
        page.stride = (c.width + 7) / 8;
        page.bits.assign(page.stride * page.height, 0x0F);
        const Thumbnail thumb = MakeThumbnail(page, 200);
        EXPECT_EQ(thumb.width, c.thumbWidth);
        EXPECT_EQ(thumb.height, c.thumbHeight);
        EXPECT_EQ(thumb.rgb.size(), size_t{thumb.width} * thumb.height * 3);
        EXPECT_LE(thumb.rgb.size() + c.width * sizeof(uint32_t),
                  ThumbnailWorkingBytes(c.width, 200));
        if (uint64_t{c.width} * c.height <= 4000000) {
            EXPECT_EQ(MakeThumbnail(ToRaster(page), 200).rgb, thumb.rgb);
        }
    }
}

// The bilevel route, which counts eight pixels at a time where it can, gives what the raster of
// the same page gives, whatever the width, padding and black bit.
TEST(Thumbnail, BilevelPagesAsTheirRaster) {
    std::mt19937 random(7);
    for (const uint32_t pageWidth : {1u, 7u, 8u, 9u, 203u, 1700u}) {
        for (const uint32_t width : {1u, 3u, 200u}) {
            for (const bool blackIsOne : {true, false}) {
                BilevelPage page;
                page.width = pageWidth;
                page.height = 37;
                page.stride = (pageWidth + 7) / 8 + 2;
                page.blackIsOne = blackIsOne;
                page.bits.resize(page.stride * page.height);
                for (uint8_t& byte : page.bits) byte = static_cast<uint8_t>(random());
                EXPECT_EQ(MakeThumbnail(page, width).rgb, MakeThumbnail(ToRaster(page), width).rgb)
                    << pageWidth << " " << width << " " << blackIsOne;
            }
        }
    }
}

}  // namespace
}  // namespace marvane
