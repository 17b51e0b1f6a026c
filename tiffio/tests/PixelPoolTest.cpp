// Page pixels kept from page to page: the next page gets the block that fits it best, and
// nothing is kept once the blocks are let go.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tiffio/PixelPool.h"

namespace marvane {
namespace {

std::vector<uint32_t> Block(size_t capacity) {
    std::vector<uint32_t> block;
    block.reserve(capacity);
    block.assign(capacity / 2, 7);
    return block;
}

TEST(PixelPool, GivesTheSmallestBlockThatHoldsThePageOrElseTheLargest) {
    ReleasePagePixels();
    EXPECT_EQ(TakePagePixels(10).capacity(), 0u);
    GivePagePixels(Block(100));
    GivePagePixels(Block(400));
    GivePagePixels(Block(200));
    GivePagePixels({});  // nothing to keep
    struct Case {
        uint64_t count;
        size_t capacity;  // of the block given
    };
    for (const Case c : {Case{150, 200}, Case{1000, 400}, Case{1, 100}}) {
        const std::vector<uint32_t> block = TakePagePixels(c.count);
        EXPECT_EQ(block.capacity(), c.capacity) << c.count;
        // As the earlier page left it.
        EXPECT_EQ(block.size(), c.capacity / 2);
        EXPECT_EQ(block.front(), 7u);
    }
    EXPECT_EQ(TakePagePixels(1).capacity(), 0u);
}

TEST(PixelPool, KeepsNothingOnceLetGo) {
    GivePagePixels(Block(100));
    ReleasePagePixels();
    EXPECT_EQ(TakePagePixels(1).capacity(), 0u);
}

}  // namespace
}  // namespace marvane
