// Two routes, one answer: a bilevel page measured and cropped from its bits against the same
// page as a raster.
#include <gtest/gtest.h>

#include <random>

#include "engine/Detection.h"
#include "engine/RemoveBorders.h"
#include "engine/tests/TestPages.h"

namespace marvane {
namespace {

using test::FramedPage;
using test::FramedSpec;

// The page's pixels as bits with either black bit, in rows wider than they need be, with
// random bytes in the padding and past the row, which must play no part.
BilevelPage Pack(const PageRaster& page, bool blackIsOne, uint32_t spareBytes, uint32_t seed) {
    // A fixed seed gives the same noise on each run, so a failure that depends on the padding can
    // be repeated.
    std::mt19937 random(seed);
    BilevelPage bits;
    bits.width = page.width;
    bits.height = page.height;
    // Whole bytes for the pixels, then the spare ones: 53 pixels with 3 spare bytes make rows of 7
    // + 3 = 10 bytes.
    bits.stride = (uint64_t{page.width} + 7) / 8 + spareBytes;
    bits.blackIsOne = blackIsOne;
    bits.bits.resize(bits.height * bits.stride);
    // The noise goes in before the pixels. The loop below sets or clears only the bits of real
    // pixels, so the padding keeps its random values.
    for (uint8_t& byte : bits.bits) byte = static_cast<uint8_t>(random());
    for (uint32_t y = 0; y < page.height; ++y) {
        for (uint32_t x = 0; x < page.width; ++x) {
            uint8_t& byte = bits.bits[y * bits.stride + x / 8];
            // The leftmost pixel is the byte's highest bit: x = 10 falls in byte 1 under mask
            // 0x20.
            const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
            // A bit is set for a black pixel when black is one and for a white pixel when black is
            // zero. The other branch must clear it, because the byte starts out random.
            if (IsBlack(page.at(y, x)) == blackIsOne) {
                byte |= bit;
            } else {
                byte &= static_cast<uint8_t>(~bit);
            }
        }
    }
    return bits;
}

// Black and white pixels of a bilevel page, and its padding bits, which must be white.
PageRaster Unpack(const BilevelPage& bits) {
    PageRaster page;
    page.width = bits.width;
    page.height = bits.height;
    for (uint32_t y = 0; y < bits.height; ++y) {
        // Runs over the whole stride, past the width, to reach the padding: a row of 53 pixels in
        // 7 bytes has bits 53 to 55 checked as well.
        for (uint64_t x = 0; x < bits.stride * 8; ++x) {
            const bool set = (bits.bits[y * bits.stride + x / 8] >> (7 - x % 8) & 1) != 0;
            const bool black = set == bits.blackIsOne;
            if (x < bits.width) {
                // Pixels are appended row by row, and only inside the width, so they end up in
                // raster order without gaps. Black is the same value BlackAndWhite writes, which
                // lets whole pixel vectors be compared.
                page.pixels.push_back(black ? test::kBlack : kWhitePixel);
            } else {
                EXPECT_FALSE(black) << "padding at row " << y << ", bit " << x;
            }
        }
    }
    return page;
}

// Black pixels black, every other pixel white: what a bilevel page can hold.
PageRaster BlackAndWhite(PageRaster page) {
    for (uint32_t& pixel : page.pixels) pixel = IsBlack(pixel) ? test::kBlack : kWhitePixel;
    return page;
}

TEST(BilevelCountTable, CountsEveryWindowAsTheRasterTableDoes) {
    // 53 columns are six whole bytes and five bits, so each packed row ends inside a byte with
    // noise right behind it.
    const PageRaster page = test::RandomPage(53, 41, 0.4, 3);
    for (const bool blackIsOne : {true, false}) {
        SCOPED_TRACE(blackIsOne ? "black is one" : "black is zero");
        const BilevelPage bits = Pack(page, blackIsOne, 3, 4);
        MemoryBudget budget;
        const BlackCountTable fromRaster(page, budget);
        const BlackCountTable fromBits(bits, budget);
        ASSERT_EQ(fromBits.Width(), page.width);
        ASSERT_EQ(fromBits.Height(), page.height);
        std::vector<uint32_t> expected(64), counted(64);
        for (uint64_t size = 1; size <= 40; ++size) {
            // Only rows where the window fits in height: at size 40 on 41 rows, just rows 0 and 1.
            for (uint64_t row = 0; row + size <= page.height; ++row) {
                for (uint64_t step = 1; step <= 3; ++step) {
                    // Sixty windows at step 3 start as far as column 177, well past the 53
                    // columns, so the two tables must also agree on windows off the right edge.
                    // The size stops at 36 here, while Black below gets the full size up to 40.
                    fromRaster.CountRow(row, 0, 60, std::min<uint64_t>(size, 36), step,
                                        expected.data());
                    fromBits.CountRow(row, 0, 60, std::min<uint64_t>(size, 36), step,
                                      counted.data());
                    ASSERT_EQ(counted, expected) << "size " << size << " row " << row;
                }
                for (uint64_t column = 0; column + size <= page.width; ++column) {
                    // Windows above the table's reach are counted from the bits themselves.
                    ASSERT_EQ(fromBits.Black(row, column, size),
                              fromRaster.Black(row, column, size))
                        << "size " << size << " at " << row << ", " << column;
                }
            }
        }
    }
}

struct BilevelCase {
    const char* name;
    FramedSpec page;
    BorderSettings settings;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const BilevelCase& c, std::ostream* out) { *out << c.name; }

class BilevelRemoveBorders : public ::testing::TestWithParam<BilevelCase> {};

TEST_P(BilevelRemoveBorders, CropsAsTheRasterRouteDoes) {
    const BilevelCase& c = GetParam();
    // Reduced to two tones before either route sees it, since the final comparison is pixel for
    // pixel and bits can hold nothing else.
    const PageRaster page = BlackAndWhite(FramedPage(c.page));
    PageRaster expected;
    ASSERT_EQ(RemoveBorders(page, c.settings, expected), EngineStatus::Ok);
    for (const bool blackIsOne : {true, false}) {
        SCOPED_TRACE(blackIsOne ? "black is one" : "black is zero");
        // One pass has tightly packed rows, the other two spare bytes a row, so a route that took
        // the stride from the width would fail the second.
        const BilevelPage bits = Pack(page, blackIsOne, blackIsOne ? 0 : 2, c.page.seed);
        const BilevelPage before = bits;
        BilevelPage cropped;
        ASSERT_EQ(RemoveBorders(bits, c.settings, cropped), EngineStatus::Ok);
        EXPECT_TRUE(bits.bits == before.bits) << "the input is only read";
        // The result's rows are tight even where the input's had spare bytes.
        EXPECT_EQ(cropped.stride, (uint64_t{cropped.width} + 7) / 8);
        EXPECT_EQ(cropped.blackIsOne, blackIsOne);
        // Unpacking also checks that the cropped page's padding is white.
        const PageRaster unpacked = Unpack(cropped);
        EXPECT_EQ(unpacked.width, expected.width);
        EXPECT_EQ(unpacked.height, expected.height);
        EXPECT_TRUE(unpacked.pixels == expected.pixels);
    }
}

// The widths vary how a row ends: 1703 leaves seven pixels in its last byte, 1699 three, 77 and
// 901 five, and 1304 none. Case names become part of the test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pages, BilevelRemoveBorders,
    ::testing::Values(
        BilevelCase{"WideFrameOddWidth",
                    {.width = 1703,
                     .left = 200,
                     .right = 181,
                     .top = 150,
                     .bottom = 160,
                     .ragged = 8,
                     .seed = 21},
                    {}},
        BilevelCase{"ThinFrameSideAndBottomLines",
                    {.width = 1699,
                     .left = 33,
                     .right = 27,
                     .ragged = 2,
                     .bottomLine = 2100,
                     .sideLines = true,
                     .seed = 22},
                    {}},
        BilevelCase{"NoBorderWholeBytes", {.width = 1304, .height = 1100, .seed = 23}, {}},
        BilevelCase{"TooSmallToMeasure", {.width = 77, .height = 300, .seed = 24}, {}},
        // Windows wider than the count table takes are counted pixel by pixel.
        BilevelCase{"WindowsBeyondTheTable",
                    {.width = 901, .height = 1200, .left = 60, .right = 70, .seed = 25},
                    {.edgeWindow = 40}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace marvane
