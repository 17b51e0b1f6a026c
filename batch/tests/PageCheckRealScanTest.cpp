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
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "batch/plan/RunPlan.h"
#include "batch/report/ReviewReport.h"
#include "batch/run/RunOptions.h"
#include "engine/tests/RealScans.h"
#include "engine/tests/TestPages.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kTolerance = 3;

struct Truth {
    CropRect content;
    bool border = false;
};

std::map<std::string, Truth> ReadTruth(const std::string& path) {
    std::map<std::string, Truth> truth;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        std::string sides;
        Truth page;
        fields >> name >> page.content.left >> page.content.top >> page.content.right >>
            page.content.bottom >> sides;
        page.border = sides != "none";
        if (fields) truth[name] = page;
    }
    return truth;
}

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

bool Holds(const CropRect& written, const CropRect& content) {
    return written.left <= content.left + kTolerance && written.top <= content.top + kTolerance &&
           written.right + kTolerance >= content.right &&
           written.bottom + kTolerance >= content.bottom;
}

// Of the dark pixels outside the content box (grown by the tolerance), the share in written.
double BorderKept(const PageRaster& bilevel, const CropRect& content, const CropRect& written) {
    uint64_t total = 0;
    uint64_t kept = 0;
    for (uint32_t y = 0; y < bilevel.height; ++y) {
        for (uint32_t x = 0; x < bilevel.width; ++x) {
            if ((bilevel.pixels[size_t{y} * bilevel.width + x] & 0xFFu) >= 128) continue;
            const bool inContent = x + kTolerance >= content.left &&
                                   x < content.right + kTolerance &&
                                   y + kTolerance >= content.top && y < content.bottom + kTolerance;
            if (inContent) continue;
            ++total;
            if (x >= written.left && x < written.right && y >= written.top && y < written.bottom)
                ++kept;
        }
    }
    return total ? double(kept) / double(total) : 0.0;
}

class Collect : public RunListener {
public:
    void PageDone(const PageRecord& page) override { pages.push_back(page); }
    std::vector<PageRecord> pages;
};

TEST(PageCheckRealScans, EveryPageThatLosesContentOrKeepsBorderIsToCheck) {
    const std::string folder = test::RealScanFolder();
    MARVANE_REQUIRE_REAL_SCANS(folder);
    const std::map<std::string, Truth> truth = ReadTruth(folder + "/truth.txt");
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
        const bool lost = !Holds(page.decision.written, box.content);
        const double kept =
            box.border ? BorderKept(masks[name], box.content, page.decision.written) : 0.0;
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
