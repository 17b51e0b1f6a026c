// The content guard on real scans: what the measuring rules cut and what the guard keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Crop.h"
#include "engine/tests/TestPages.h"

namespace marvane {
namespace {

// Writes the edges in the order left, top, right, bottom, so a rectangle {3, 2, 7, 5} reads "[3,
// 2, 7, 5]".
std::string Describe(const CropRect& r) {
    return "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + "]";
}

// Turns a mask of guard bits into words. The order comes from the list below, not from the bit
// values: kGuardBottom | kGuardLeft gives "left bottom". A mask of 0 gives "-", so the printed
// column is never empty.
std::string Sides(unsigned sides) {
    std::string text;
    for (auto [bit, name] : {std::pair{kGuardLeft, "left"}, std::pair{kGuardTop, "top"},
                             std::pair{kGuardRight, "right"}, std::pair{kGuardBottom, "bottom"}}) {
        if (sides & bit) text += text.empty() ? name : std::string(" ") + name;
    }
    return text.empty() ? "-" : text;
}

const char* const kScans[] = {
    "01_chronam_national-tribune_1898-11-10_p1_g4.tif",
    "02_impact_sciences-p2_darkbg.tif",
    "02_impact_sciences-p2_darkbg_g4.tif",
    "03_impact_sciences-p2_binarized-ragged.tif",
    "04_impact_sciences-spread_darkbg.tif",
    "04_impact_sciences-spread_darkbg_g4.tif",
    "05_impact_00046135_thin-outline.tif",
    "06_impact_sciences-p2_noborder-control.tif",
    "06_impact_sciences-p2_noborder-control_g4.tif",
    "07_impact_typewriter_near-control.tif",
    "07_impact_typewriter_near-control_g4.tif",
    "multipage_01-02-05_g4.tif",
};

// Prints one line per page to be read by eye and expects no particular rectangle. What it does
// check is that every scan can be read and measured, and that a page's bilevel form leads to the
// same decision as its raster.
TEST(GuardOnRealScans, PrintsTheRectangles) {
    // A missing folder is a failure here, even on a machine where MARVANE_REQUIRE_REAL_SCANS would
    // only skip the test.
    ASSERT_TRUE(std::filesystem::is_directory(test::RealScanFolder()))
        << "the real scans are missing: " << test::RealScanFolder();
    const BorderSettings settings;
    for (const char* file : kScans) {
        const auto pages = test::ReadRealScanPages(file);
        // The assertion ends the whole test, so files later in the list are not printed. It has to
        // come before pages is dereferenced in the loop.
        ASSERT_TRUE(pages) << file;
        for (size_t i = 0; i < pages->size(); ++i) {
            const test::RealScanPage& page = (*pages)[i];
            CropDecision decision;
            ASSERT_EQ(MeasureCrop(page.raster, settings, true, decision), EngineStatus::Ok);
            // The strings made by Describe and Sides are temporaries that live until the printf
            // call is complete, so their c_str() pointers stay valid while it prints.
            std::printf("%-50s %zu %5u x %-5u measured %-24s written %-24s %s\n", file, i,
                        page.raster.width, page.raster.height,
                        decision.measured ? Describe(*decision.measured).c_str() : "none",
                        Describe(decision.written).c_str(), Sides(decision.guardedSides).c_str());
            // Only pages stored with one bit and one sample per pixel carry a bilevel form. For
            // the others there is no second route to compare.
            if (page.bilevel) {
                CropDecision bits;
                ASSERT_EQ(MeasureCrop(*page.bilevel, settings, true, bits), EngineStatus::Ok);
                EXPECT_EQ(bits, decision) << file << " page " << i;
            }
        }
    }
}

// One scan and the mask expected for it. A mask of 0 asks for more than unmoved sides: the test
// then also compares the guarded output with the plain one.
struct ScanCase {
    const char* file;
    unsigned guarded;  // the sides the guard is to move on every page of the file
};

// Where the measured crop removes only border (or paper) the guard changes nothing, byte for
// byte on both routes; where it cuts text (07 loses its last lines; 06 is a tight crop of text
// that runs to the page's edges) the guard moves those sides and leaves the others as measured.
// 03's broken, binarised book edge is not dense enough to pass for border: the guard keeps it.
class GuardOnRealScan : public ::testing::TestWithParam<ScanCase> {};

// Crops each page twice, first plainly and then with the guard, and checks the guard's decision
// against the expected mask. The two outputs are compared only where the guard is expected to do
// nothing.
TEST_P(GuardOnRealScan, MovesOnlyTheSidesThatCutContent) {
    const ScanCase& c = GetParam();
    const auto pages = test::ReadRealScanPages(c.file);
    ASSERT_TRUE(pages) << "cannot read " << test::RealScanFolder() << "/" << c.file;
    const BorderSettings settings;
    for (size_t i = 0; i < pages->size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        const test::RealScanPage& page = (*pages)[i];
        PageRaster plain, guarded;
        CropDecision decision;
        ASSERT_EQ(RemoveBorders(page.raster, settings, plain), EngineStatus::Ok);
        // The decision is filled in by the same call that crops, so the checks below judge the
        // rectangle this output was cut to.
        ASSERT_EQ(RemoveBorders(page.raster, settings, guarded, {}, {true, &decision}),
                  EngineStatus::Ok);
        // Each of these scans must be large enough to measure, and the value must be there before
        // it is dereferenced below.
        ASSERT_TRUE(decision.measured);
        EXPECT_EQ(decision.guardedSides, c.guarded) << Describe(decision.written);
        const CropRect& m = *decision.measured;
        const CropRect& w = decision.written;
        // The guard may only enlarge the kept rectangle: left and top can get smaller, right and
        // bottom larger. Equal edges pass, which is the case for sides it leaves alone.
        EXPECT_TRUE(w.left <= m.left && w.top <= m.top && w.right >= m.right &&
                    w.bottom >= m.bottom);
        // With a side moved, the guarded output is meant to differ from the plain one. The loop
        // goes on instead of returning, so that the remaining pages of a multipage file are still
        // checked.
        if (c.guarded != 0) continue;
        EXPECT_TRUE(guarded.pixels == plain.pixels);
        if (page.bilevel) {
            BilevelPage plainBits, guardedBits;
            ASSERT_EQ(RemoveBorders(*page.bilevel, settings, plainBits), EngineStatus::Ok);
            // The decision was already checked on the raster, so none is asked for here and only
            // the bits are compared.
            ASSERT_EQ(RemoveBorders(*page.bilevel, settings, guardedBits, {}, {true, nullptr}),
                      EngineStatus::Ok);
            EXPECT_TRUE(guardedBits.bits == plainBits.bits);
        }
    }
}

// The mask applies to every page of a file, so all pages of the multipage scan must be left as
// measured. The two forms of 06 have different masks: all four sides for the first, only right and
// bottom for the g4 one.
INSTANTIATE_TEST_SUITE_P(
    Scans, GuardOnRealScan,
    ::testing::Values(ScanCase{"01_chronam_national-tribune_1898-11-10_p1_g4.tif", 0},
                      ScanCase{"02_impact_sciences-p2_darkbg.tif", 0},
                      ScanCase{"02_impact_sciences-p2_darkbg_g4.tif", 0},
                      ScanCase{"03_impact_sciences-p2_binarized-ragged.tif", kGuardBottom},
                      ScanCase{"04_impact_sciences-spread_darkbg.tif", 0},
                      ScanCase{"04_impact_sciences-spread_darkbg_g4.tif", 0},
                      ScanCase{"05_impact_00046135_thin-outline.tif", 0},
                      ScanCase{"06_impact_sciences-p2_noborder-control.tif",
                               kGuardLeft | kGuardTop | kGuardRight | kGuardBottom},
                      ScanCase{"06_impact_sciences-p2_noborder-control_g4.tif",
                               kGuardRight | kGuardBottom},
                      ScanCase{"07_impact_typewriter_near-control.tif", kGuardBottom},
                      ScanCase{"07_impact_typewriter_near-control_g4.tif", kGuardBottom},
                      ScanCase{"multipage_01-02-05_g4.tif", 0}),
    [](const auto& param) {
        // A test name may hold only letters, digits and underscores. The name is cut at its first
        // dot and the rest replaced, so "02_impact_sciences-p2_darkbg.tif" becomes
        // "02_impact_sciences_p2_darkbg". Files in the list must differ before that dot, since
        // test names have to be unique.
        std::string name = param.param.file;
        name = name.substr(0, name.find('.'));
        for (char& ch : name) {
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char can hold.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

}  // namespace
}  // namespace marvane
