// The pages to check on the real scans beside the source folder: every page whose crop loses
// content or keeps more than a fifth of its border is among them.
//
// The scans' hand-measured content boxes come from the folder's truth.txt ("name left top right
// bottom border-sides note", right and bottom exclusive). Content is kept when the written
// rectangle holds the box, within 3 pixels; the border kept is, of the dark pixels outside the
// box on the page's bilevel twin (NAME_g4.tif), the share the written rectangle still holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch/plan/RunPlan.h"
#include "batch/report/ReviewReport.h"
#include "batch/run/RunOptions.h"
#include "batch/tests/RunRecorders.h"
#include "engine/tests/RealScans.h"
#include "engine/tests/TestPages.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;

using Truth = test::RealScanTruth;

// The name in the truth file of an input named [PREFIX_]NAME[_g4|_rgb|_gray].tif; empty when none.
std::string TruthName(const std::string& input, const std::map<std::string, Truth>& truth) {
    std::string stem = fs::path(input).stem().string();
    for (const char* suffix : {"_g4", "_rgb", "_gray"}) {
        const std::string s = suffix;
        if (stem.size() > s.size() && stem.compare(stem.size() - s.size(), s.size(), s) == 0) {
            stem.resize(stem.size() - s.size());
            break;
        }
    }
    if (truth.count(stem)) return stem;
    const size_t cut = stem.find('_');
    if (cut != std::string::npos && truth.count(stem.substr(cut + 1))) return stem.substr(cut + 1);
    return {};
}

using Collect = testing::PageCollector;

TEST(PageCheckRealScans, EveryPageThatLosesContentOrKeepsBorderIsToCheck) {
    const std::string folder = test::RealScanFolder();
    MARVANE_REQUIRE_REAL_SCANS(folder);
    const std::map<std::string, Truth> truth = test::ReadRealScanTruth(folder);
    ASSERT_FALSE(truth.empty());

    RunOptions options;
    options.inputSpec = folder + "/*.tif";
    options.outputFolder = "unused/";
    options.dryRun = true;
    options.jobs = 2;
    Collect run;
    RunBatch(options, run);
    ASSERT_FALSE(run.pages.empty());

    int toCheck = 0;
    int judged = 0;
    std::map<std::string, PageRaster> masks;
    for (const PageRecord& page : run.pages) {
        const PageDoubt doubt = CheckPage(page);
        toCheck += doubt.reasons.empty() ? 0 : 1;
        const std::string name = TruthName(page.input, truth);
        if (name.empty()) continue;
        ++judged;
        const Truth& box = truth.at(name);
        if (!masks.count(name)) {
            const auto read = test::ReadRealScan(name + "_g4.tif");
            ASSERT_TRUE(read) << name << "_g4.tif";
            masks[name] = *read;
        }
        const bool lost = !test::KeepsContent(page.decision.written, box.content);
        const double kept =
            box.border ? test::CountBorder(masks[name], box.content, page.decision.written).Share()
                       : 0.0;
        if (lost || kept > 0.2) {
            EXPECT_FALSE(doubt.reasons.empty())
                << page.input << (lost ? " loses content" : " keeps border") << " ("
                << int(kept * 100) << " % of it) but is not among the pages to check";
        }
    }
    EXPECT_GT(judged, 0);
    std::printf("%d of %zu pages to check\n", toCheck, run.pages.size());
}

}  // namespace
}  // namespace marvane
