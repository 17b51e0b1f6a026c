// The pages to check on the real scans beside the source folder: every page whose crop loses
// content or keeps more than a fifth of its border is among them.
//
// The scans' hand-measured content boxes come from the folder's truth.txt ("name left top right
// bottom border-sides note", right and bottom exclusive); the border kept is counted on the
// page's bilevel twin (NAME_g4.tif).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "batch/plan/RunPlan.h"
#include "batch/report/ReviewReport.h"
#include "batch/run/RunOptions.h"
#include "batch/tests/RunRecorders.h"
#include "batch/tests/WrongCrops.h"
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

    int judged = 0;
    std::map<std::string, PageRaster> twins;
    testing::ExpectWrongCropsToCheck(
        run.pages, [&](const PageRecord& page) -> std::optional<testing::ContentTruth> {
            const std::string name = TruthName(page.input, truth);
            if (name.empty()) return std::nullopt;
            ++judged;
            if (!twins.count(name)) {
                const auto read = test::ReadRealScan(name + "_g4.tif");
                if (!read) {
                    ADD_FAILURE() << name << "_g4.tif cannot be read";
                    return std::nullopt;
                }
                twins[name] = *read;
            }
            const Truth& box = truth.at(name);
            return testing::ContentTruth{box.content, box.border, &twins.at(name)};
        });
    EXPECT_GT(judged, 0);
}

}  // namespace
}  // namespace marvane
