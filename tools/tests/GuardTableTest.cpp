// The content guard over generated pages whose content rectangle is known: every kind of page
// that archives hold, at every resolution, through the bilevel and the raster route.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Crop.h"
#include "engine/RemoveBorders.h"
#include "tools/SampleGen.h"
#include "tools/tests/GenTestSupport.h"

namespace marvane::samples {
namespace {

using gentest::Describe;
using gentest::Holds;
using gentest::Pack;

std::string Describe(const PaperBounds& r) {
    return Describe(CropRect{r.left, r.top, r.right, r.bottom});
}

// A grey scan of the same page: light paper, dark ink and border, but not a pixel pure black.
PageRaster Toned(PageRaster page) {
    for (uint32_t& pixel : page.pixels) pixel = IsBlack(pixel) ? 0xFF302C28u : 0xFFD8DCE0u;
    return page;
}

std::string Name(const PageSpec& spec) {
    std::string name = std::string(BorderShapeName(spec.border)) + "_" +
                       std::to_string(spec.width) + "x" + std::to_string(spec.height) + "_" +
                       std::to_string(spec.dpi) + "dpi" + (spec.picture ? "_picture" : "");
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

class GuardTable : public ::testing::TestWithParam<PageSpec> {};

TEST_P(GuardTable, KeepsTheTextAndOtherwiseCutsAsMeasured) {
    const PageSpec& spec = GetParam();
    PageTruth truth;
    const PageRaster page = GeneratePage(spec, truth);
    ASSERT_GT(truth.text.right, truth.text.left);
    const BorderSettings settings;

    struct Route {
        const char* name;
        CropDecision decision;
    };
    std::vector<Route> routes = {{"bilevel", {}}, {"raster", {}}, {"grey tones", {}}};
    const CropMode mode{.exact = false, .resolution = spec.dpi};
    ASSERT_EQ(MeasureCrop(Pack(page), settings, mode, routes[0].decision), EngineStatus::Ok);
    ASSERT_EQ(MeasureCrop(page, settings, mode, routes[1].decision), EngineStatus::Ok);
    ASSERT_EQ(MeasureCrop(Toned(page), settings, mode, routes[2].decision), EngineStatus::Ok);
    for (const Route& route : routes) {
        const CropDecision& d = route.decision;
        SCOPED_TRACE(std::string(route.name) + ": text " + Describe(truth.text) + ", measured " +
                     (d.measured ? Describe(*d.measured) : "none") + ", written " +
                     Describe(d.written));
        ASSERT_TRUE(d.measured);
        EXPECT_TRUE(Holds(d.written, truth.text));
        // A full black frame whose measured crop keeps the text is cut as measured; on the grey
        // scan, which the rules cannot see, the cut lies at the frame's inner edge all the same.
        if (spec.border == BorderShape::FullFrame && Holds(*d.measured, truth.text)) {
            if (&route == &routes[2]) {
                EXPECT_TRUE(d.written.left + 8 >= routes[0].decision.written.left &&
                            d.written.top + 8 >= routes[0].decision.written.top &&
                            d.written.right <= routes[0].decision.written.right + 8 &&
                            d.written.bottom <= routes[0].decision.written.bottom + 8);
            } else {
                EXPECT_EQ(d.written, *d.measured);
            }
        }
        // Only a side whose measured cut would remove text is written outside it.
        const CropRect& m = *d.measured;
        EXPECT_TRUE(!(d.guardedSides & kGuardLeft) || d.written.left < m.left);
        EXPECT_TRUE(!(d.guardedSides & kGuardTop) || d.written.top < m.top);
        EXPECT_TRUE(!(d.guardedSides & kGuardRight) || d.written.right > m.right);
        EXPECT_TRUE(!(d.guardedSides & kGuardBottom) || d.written.bottom > m.bottom);
        EXPECT_TRUE(!Holds(m, truth.text) || d.guardedSides == 0u);
    }
    // Both routes see the same black pixels and decide alike.
    EXPECT_EQ(routes[0].decision, routes[1].decision);
}

INSTANTIATE_TEST_SUITE_P(ArchiveKinds, GuardTable, ::testing::ValuesIn(ArchiveKinds()),
                         [](const auto& param) { return Name(param.param); });

bool FullBorder(BorderShape shape) {
    return shape == BorderShape::FullFrame || shape == BorderShape::ThinSideLines ||
           shape == BorderShape::RaggedSkewed;
}

// Every page of the bundled set: with a full border the default crop is the measured one, byte for
// byte, on either route; on every page the written crop holds the whole text.
TEST(GuardOnBundledSamples, FullBorderPagesComeOutAlikeAndNoPageLosesText) {
    const BorderSettings settings;
    for (const SampleFile& file : SampleSet()) {
        for (size_t i = 0; i < file.pages.size(); ++i) {
            SCOPED_TRACE(file.path + " page " + std::to_string(i + 1));
            PageTruth truth;
            const PageRaster page = GeneratePage(file.pages[i], truth);
            PageRaster plain, guarded;
            CropDecision decision;
            ASSERT_EQ(RemoveBorders(page, settings, plain), EngineStatus::Ok);
            ASSERT_EQ(RemoveBorders(page, settings, guarded, {CropMode{}, &decision}),
                      EngineStatus::Ok);
            EXPECT_TRUE(Holds(decision.written, truth.text))
                << "text " << Describe(truth.text) << ", written " << Describe(decision.written);
            if (!FullBorder(file.pages[i].border)) continue;
            EXPECT_EQ(decision.guardedSides, 0u);
            EXPECT_EQ(guarded.width, plain.width);
            EXPECT_EQ(guarded.height, plain.height);
            EXPECT_TRUE(guarded.pixels == plain.pixels);
            const BilevelPage bits = Pack(page);
            BilevelPage plainBits, guardedBits;
            ASSERT_EQ(RemoveBorders(bits, settings, plainBits), EngineStatus::Ok);
            ASSERT_EQ(RemoveBorders(bits, settings, guardedBits, {CropMode{}, nullptr}),
                      EngineStatus::Ok);
            EXPECT_TRUE(guardedBits.bits == plainBits.bits);
        }
    }
}

// Cleaning a cleaned page again, and again, keeps its text: the second and later crops find no
// border, and the measured lines fall inside the text.
TEST(GuardOnBundledSamples, CleaningAgainLosesNoText) {
    const BorderSettings settings;
    for (const char* name : {"full-frame.tif", "colour-full-frame.tif", "2005/ledger.tif"}) {
        SCOPED_TRACE(name);
        PageSpec spec;
        for (const SampleFile& file : SampleSet()) {
            if (file.path == name) spec = file.pages[0];
        }
        PageTruth truth;
        PageRaster page = GeneratePage(spec, truth);
        PaperBounds text = truth.text;
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            CropDecision decision;
            PageRaster cleaned;
            ASSERT_EQ(RemoveBorders(page, settings, cleaned, {CropMode{}, &decision}),
                      EngineStatus::Ok);
            ASSERT_TRUE(Holds(decision.written, text))
                << "text " << Describe(text) << ", written " << Describe(decision.written);
            const CropRect& w = decision.written;
            text = {text.left - w.left, text.top - w.top, text.right - w.left, text.bottom - w.top};
            page = std::move(cleaned);
        }
    }
}

}  // namespace
}  // namespace marvane::samples
