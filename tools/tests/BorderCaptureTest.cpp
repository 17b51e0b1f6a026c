// The border model over generated captures of every kind (surrounds of several tones, page
// stacks, gutters with the facing page, microfilm spreads, banners and caption strips, edge
// lines, ruled registers, handwritten sheets with worn edges, skew, 100 to 600 dpi): each
// capture and its bilevel twin keep all their content, and little of the border stays, pooled
// over the captures with a border, apart for bilevel and for colour or grey pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/Crop.h"
#include "tools/SampleGen.h"
#include "tools/tests/GenTestSupport.h"

namespace marvane::samples {
namespace {

using gentest::Describe;
using gentest::Holds;
using gentest::Pack;

constexpr uint32_t kTolerance = 3;
// The most border that may stay, in per cent of its dark pixels, pooled.
constexpr double kBilevelGoal = 5.0;
constexpr double kColourGoal = 10.0;

struct BorderCount {
    uint64_t total = 0;
    uint64_t left = 0;
};

// Of the twin's dark pixels outside the content box (grown by the tolerance), all and those the
// written rectangle still holds.
BorderCount CountBorder(const PageRaster& twin, const PaperBounds& c, const CropRect& w) {
    BorderCount count;
    for (uint32_t y = 0; y < twin.height; ++y) {
        for (uint32_t x = 0; x < twin.width; ++x) {
            if (!IsBlack(twin.at(y, x))) continue;
            if (x + kTolerance >= c.left && x < c.right + kTolerance && y + kTolerance >= c.top &&
                y < c.bottom + kTolerance) {
                continue;
            }
            ++count.total;
            count.left += x >= w.left && x < w.right && y >= w.top && y < w.bottom;
        }
    }
    return count;
}

double Share(const BorderCount& c) {
    return c.total ? 100.0 * double(c.left) / double(c.total) : 0;
}

TEST(BorderOnCaptures, KeepsContentAndLeavesLittleBorder) {
    BorderCount bilevel, colour;
    for (const CaptureSpec& spec : CaptureKinds()) {
        SCOPED_TRACE(spec.name);
        CaptureTruth truth;
        const PageRaster page = GenerateCapture(spec, truth);
        const PageRaster twin = BilevelTwin(page);
        const CropMode mode{.exact = false, .resolution = spec.dpi};
        CropDecision decision, bits;
        ASSERT_EQ(MeasureCrop(page, BorderSettings{}, mode, decision), EngineStatus::Ok);
        ASSERT_EQ(MeasureCrop(Pack(twin), BorderSettings{}, mode, bits), EngineStatus::Ok);
        const CropRect content{truth.content.left, truth.content.top, truth.content.right,
                               truth.content.bottom};
        EXPECT_TRUE(Holds(decision.written, truth.content, kTolerance))
            << "colour written " << Describe(decision.written) << ", content " << Describe(content);
        EXPECT_TRUE(Holds(bits.written, truth.content, kTolerance))
            << "bilevel written " << Describe(bits.written) << ", content " << Describe(content);
        const BorderCount c = CountBorder(twin, truth.content, decision.written);
        const BorderCount b = CountBorder(twin, truth.content, bits.written);
        std::printf("%-36s %4u dpi  colour %-24s %5.1f %%  bilevel %-24s %5.1f %%\n",
                    spec.name.c_str(), spec.dpi, Describe(decision.written).c_str(), Share(c),
                    Describe(bits.written).c_str(), Share(b));
        if (truth.borderSides.Empty()) continue;
        colour.total += c.total;
        colour.left += c.left;
        bilevel.total += b.total;
        bilevel.left += b.left;
    }
    std::printf("pooled: bilevel %.1f %%, colour %.1f %%\n", Share(bilevel), Share(colour));
    EXPECT_LE(Share(bilevel), kBilevelGoal);
    EXPECT_LE(Share(colour), kColourGoal);
}

// A page whose file states no resolution, or one that does not fit it (1, 65535, 1200, or 600
// on a page of 200 dpi or less), keeps its content as with the right one: the model takes its
// resolution from the page's size, and says so.
TEST(BorderOnCaptures, KeepContentWithoutAResolutionThatFits) {
    for (const CaptureSpec& spec : CaptureKinds()) {
        SCOPED_TRACE(spec.name);
        CaptureTruth truth;
        const PageRaster page = GenerateCapture(spec, truth);
        const BilevelPage twin = Pack(BilevelTwin(page));
        for (const uint32_t stated : {0u, 1u, 65535u, 1200u, 600u}) {
            SCOPED_TRACE(stated);
            if (stated == 600 && spec.dpi > 200) continue;
            const CropMode mode{.exact = false, .resolution = stated};
            CropDecision decision, bits;
            ASSERT_EQ(MeasureCrop(page, BorderSettings{}, mode, decision), EngineStatus::Ok);
            ASSERT_EQ(MeasureCrop(twin, BorderSettings{}, mode, bits), EngineStatus::Ok);
            EXPECT_TRUE(Holds(decision.written, truth.content)) << Describe(decision.written);
            EXPECT_TRUE(Holds(bits.written, truth.content)) << Describe(bits.written);
            // 1200 fits the largest captures (at 600 dpi) and is used there; 600 is known for too
            // high by the strokes of small pages only.
            if (stated != 1200 && stated != 600) {
                EXPECT_TRUE(decision.resolutionFromPage);
                EXPECT_NE(decision.resolution, stated);
            }
        }
    }
}

}  // namespace
}  // namespace marvane::samples
