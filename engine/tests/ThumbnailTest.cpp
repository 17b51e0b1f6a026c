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
