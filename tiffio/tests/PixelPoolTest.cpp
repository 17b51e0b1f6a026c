// Page pixels kept from page to page: the next page gets the block that fits it best, and
// nothing is kept once the blocks are let go.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tiffio/PixelPool.h"

namespace marvane {
namespace {

// Blocks of a mebibyte and more are kept.
constexpr size_t kUnit = size_t{1} << 18;

std::vector<uint32_t> Block(size_t capacity) {
    std::vector<uint32_t> block;
    block.reserve(capacity);
    block.assign(capacity / 2, 7);
    return block;
}

TEST(PixelPool, GivesTheSmallestBlockThatHoldsThePage) {
    ReleasePagePixels();
    EXPECT_EQ(TakePagePixels(10).capacity(), 0u);
    GivePagePixels(Block(100 * kUnit));
    GivePagePixels(Block(400 * kUnit));
    GivePagePixels(Block(200 * kUnit));
    GivePagePixels({});          // nothing to keep
    GivePagePixels(Block(100));  // small enough for the C library
    struct Case {
        uint64_t count;
        size_t capacity;  // of the block given
    };
    for (const Case c :
         {Case{150 * kUnit, 200 * kUnit}, Case{300 * kUnit, 400 * kUnit}, Case{1, 100 * kUnit}}) {
        const std::vector<uint32_t> block = TakePagePixels(c.count);
        EXPECT_EQ(block.capacity(), c.capacity) << c.count;
        // As the earlier page left it.
        EXPECT_EQ(block.size(), c.capacity / 2);
        EXPECT_EQ(block.front(), 7u);
    }
    EXPECT_EQ(TakePagePixels(1).capacity(), 0u);
}

// A page that no kept block holds gets a fresh, empty block, and the largest kept block goes
// back to the system: the fresh one stands in for it, so that a thread whose pages grow, or
// whose page's samples need more than its decoded pixels did, keeps one block and not both.
TEST(PixelPool, TheLargestBlockTooSmallForAPageMakesWayForIt) {
    ReleasePagePixels();
    GivePagePixels(Block(100 * kUnit));
    GivePagePixels(Block(200 * kUnit));
    const std::vector<uint32_t> fresh = TakePagePixels(300 * kUnit);
    EXPECT_EQ(fresh.size(), 0u);
    EXPECT_GE(fresh.capacity(), 300 * kUnit);
    EXPECT_EQ(TakePagePixels(50 * kUnit).capacity(), 100 * kUnit);  // kept
    EXPECT_EQ(TakePagePixels(1).capacity(), 0u);                    // the 200 went
}

// A fresh block has room for a page an eighth larger, so that pages of much the same size take
// the same block from page to page; no room is set aside for a block too small to keep, nor while
// blocks are not kept, as the block would not be kept for the next page.
TEST(PixelPool, AFreshBlockHoldsTheNextPageOfMuchTheSameSize) {
    ReleasePagePixels();
    std::vector<uint8_t> page = TakePageBytes(16 * kUnit);
    EXPECT_EQ(page.capacity(), 18 * kUnit);
    page.assign(16 * kUnit, 1);
    const uint8_t* block = page.data();
    GivePageBytes(std::move(page));
    const std::vector<uint8_t> larger = TakePageBytes(17 * kUnit);
    EXPECT_EQ(larger.data(), block);

    // Or for as much as the caller knows the next pages of the kind may need.
    EXPECT_EQ(TakePageBytes(16 * kUnit, 40 * kUnit).capacity(), 40 * kUnit);
    EXPECT_EQ(TakePageBytes(100).capacity(), 0u);
    KeepPageBlocks(false);
    EXPECT_EQ(TakePageBytes(16 * kUnit, 40 * kUnit).capacity(), 0u);
    KeepPageBlocks(true);
}

TEST(PixelPool, KeepsNothingOnceLetGo) {
    GivePagePixels(Block(100 * kUnit));
    GivePageBytes(std::vector<uint8_t>(400 * kUnit));
    ReleasePagePixels();
    EXPECT_EQ(TakePagePixels(1).capacity(), 0u);
    EXPECT_EQ(TakePageBytes(1).capacity(), 0u);
}

}  // namespace
}  // namespace marvane
