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

// A thumbnail fits a square of the size asked for, whatever the page's shape: its longer side
// is the size (or the page's own, when shorter), a thin page is scaled along both sides, never to
// fewer than one pixel on either; it stays within the memory counted for it, and the bilevel
// route gives what the raster of the same page gives.
TEST(Thumbnail, FitsItsSquareAtAnyShape) {
    struct Case {
        uint32_t width, height, size, thumbWidth, thumbHeight;
    };
    const Case cases[] = {
        {1700, 2200, 200, 155, 200},  // a letter page
        {2200, 1700, 200, 200, 155},  // on its side
        {3, 50000, 1000, 1, 1000},    // a strip of a page
        {160, 2000000, 200, 1, 200},  // the same, far longer
        {50000, 2, 240, 240, 1},      // flat
        {100000, 8, 200, 200, 1},     // flatter
        {120, 80, 240, 120, 80},      // smaller than a thumbnail
        {3, 5, 200, 3, 5},            // tiny
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        BilevelPage page;
        page.width = c.width;
        page.height = c.height;
        page.stride = (c.width + 7) / 8;
        page.bits.assign(size_t{page.stride} * page.height, 0x0F);
        const Thumbnail thumb = MakeThumbnail(page, c.size);
        EXPECT_EQ(thumb.width, c.thumbWidth);
        EXPECT_EQ(thumb.height, c.thumbHeight);
        EXPECT_EQ(thumb.rgb.size(), size_t{thumb.width} * thumb.height * 3);
        EXPECT_LE(thumb.rgb.size() + c.width * sizeof(uint32_t),
                  ThumbnailWorkingBytes(c.width, c.size));
        if (uint64_t{c.width} * c.height <= 4000000) {
            EXPECT_EQ(MakeThumbnail(ToRaster(page), c.size).rgb, thumb.rgb);
        }
    }
}

// The bilevel route, which counts whole bytes and the runs of columns between them, gives what
// the raster of the same page gives, whatever the width, padding (none: the last row ends the
// buffer) and black bit: columns of one pixel, of a few (a small page's thumbnail, ends falling
// inside bytes), of whole bytes and wider than a word.
TEST(Thumbnail, BilevelPagesAsTheirRaster) {
    std::mt19937 random(7);
    for (const uint32_t pageWidth : {1u, 7u, 8u, 9u, 203u, 850u, 1700u}) {
        for (const uint32_t width : {1u, 3u, 155u, 200u}) {
            for (const uint64_t padding : {0u, 2u}) {
                for (const bool blackIsOne : {true, false}) {
                    BilevelPage page;
                    page.width = pageWidth;
                    page.height = 37;
                    page.stride = (pageWidth + 7) / 8 + padding;
                    page.blackIsOne = blackIsOne;
                    page.bits.resize(page.stride * page.height);
                    for (uint8_t& byte : page.bits) byte = static_cast<uint8_t>(random());
                    EXPECT_EQ(MakeThumbnail(page, width).rgb,
                              MakeThumbnail(ToRaster(page), width).rgb)
                        << pageWidth << " " << width << " " << padding << " " << blackIsOne;
                }
            }
        }
    }
}

}  // namespace
}  // namespace marvane
