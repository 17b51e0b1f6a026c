// The pages to check: which crops are in doubt and why, on hand-made decisions, through a run
// of generated letter pages with plain borders, none of which is, and through a run of the
// generated captures, whose wrong crops all are; and the review's page, whose data no file name
// can turn into markup.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/plan/RunPlan.h"
#include "batch/report/ReviewReport.h"
#include "batch/run/RunOptions.h"
#include "batch/tests/RunRecorders.h"
#include "batch/tests/TestFolder.h"
#include "batch/tests/WrongCrops.h"
#include "tools/SampleGen.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TestFolder;

// A 1000 x 1400 page measured at 50, 60, 950, 1340, whose paper is found at 40, 50, 960, 1350
// with border on every side.
PageRecord Framed() {
    PageRecord page;
    page.input = "scans/a.tif";
    page.width = 1000;
    page.height = 1400;
    // The measured box lies 10 px inside the paper on every side, so a case that falls back to it
    // can be told apart from one that crops to the paper.
    page.decision.measured = CropRect{50, 60, 950, 1340};
    // The border is 40 px wide at left and right (1000 - 960) and 50 px at top and bottom (1400 -
    // 1350). The pixel counts in the expected reasons come from these widths.
    page.decision.border = {true, {40, 50, 960, 1350}, SideSet::All()};
    // The crop starts exactly on the paper's edge, which raises no doubt, so whatever a case
    // reports comes from the fields it changes.
    page.decision.written = page.decision.border.paper;
    return page;
}

// Each case changes one framed page and states the full list of reasons CheckPage must give, word
// for word, so a change to a message's wording or to a limit shows up here.
TEST(PageCheck, NamesTheDoubtsOfEachKindOfCrop) {
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas that capture nothing, so a case can depend
        // on nothing but the page it is handed.
        void (*change)(PageRecord&);
        // An empty list means the page is not in doubt, and its weight must then not be positive.
        std::vector<std::string> reasons;
    };
    const Case cases[] = {
        {"border found and removed", [](PageRecord&) {}, {}},
        {"no border, kept whole",
         [](PageRecord& p) {
             // The paper covers the whole scan and no side has border, so the two guarded sides
             // keep nothing that could be doubted. The crop ending one row short, at 1399, raises
             // nothing either.
             p.decision.border = {true, {0, 0, 1000, 1400}, SideSet{}};
             p.decision.written = {0, 0, 1000, 1399};
             p.decision.guardedSides = kGuardTop | kGuardBottom;
         },
         {}},
        {"the guard kept the side to the scan's edge, across the border",
         [](PageRecord& p) {
             // The cut moves from 960 to 1000, across all 40 px of the right border, so the reason
             // speaks of the scan's edge and not only of border kept.
             p.decision.written.right = 1000;
             p.decision.guardedSides = kGuardRight;
         },
         {"the right side is kept to the edge of the scan, across the 40 px of border found "
          "there, for what the content guard took for content: the page may go on beyond the "
          "scan, or border was kept"}},
        {"the guard kept most of a side's border",
         [](PageRecord& p) {
             // 990 - 960 keeps 30 of the 40 px of border, but stops short of the scan's edge,
             // which gives the other wording.
             p.decision.written.right = 990;
             p.decision.guardedSides = kGuardRight;
         },
         {"the right side keeps 30 px of border: the content guard moved the cut out past the "
          "paper's edge, for what it took for content there"}},
        {"the guard kept a deep band of a deeper border",
         [](PageRecord& p) {
             // 200 - 160 keeps 40 px, only a fifth of this 200 px border. The share alone is
             // small; the depth of the band is what puts the page in doubt.
             p.decision.border.paper.left = 200;
             p.decision.written.left = 160;
             p.decision.guardedSides = kGuardLeft;
         },
         {"the left side keeps 40 px of border: the content guard moved the cut out past the "
          "paper's edge, for what it took for content there"}},
        {"a JPEG page's side moved out to its block grid, beside one that keeps border",
         [](PageRecord& p) {
             p.decision.written.left = 16;  // 24 px out, most of the left border without the grid
             // The top keeps its whole 50 px and is neither guarded nor moved to the grid, so it
             // is reported in the wording used without the guard.
             p.decision.written.top = 0;
             p.decision.guardedSides = kGuardLeft;
             p.jpegBlocks = true;
             // Marking the left side as moved to the grid is what silences it: its 24 of 40 px
             // would otherwise count as border kept. The mark covers that side alone and leaves
             // the top in doubt.
             p.gridSides = kGuardLeft;
         },
         {"the top side keeps 50 px of border beyond the paper as found"}},
        {"content reaching into the inner part of a border (a stamp at the paper's edge)",
         [](PageRecord& p) {
             // 975 - 960 keeps 15 of 40 px, less than half of the border. Together with the 30 px
             // case above, this brackets the limit for a guarded side.
             p.decision.written.right = 975;
             p.decision.guardedSides = kGuardRight;
         },
         {}},
        {"the guard stopped just inside the paper's edge",
         [](PageRecord& p) {
             // 1350 - 1320 leaves the cut 30 px inside the paper, near enough to its edge for
             // content beyond the cut to be at risk.
             p.decision.written.bottom = 1320;
             p.decision.guardedSides = kGuardBottom;
         },
         {"the bottom side is cut 30 px inside the paper's edge, just past what the content "
          "guard took for content: content close to the edge may be cut off"}},
        {"the guard stopped in the paper's margin (below a page number)",
         [](PageRecord& p) {
             // Here the cut is 60 px inside the paper, twice as deep as in the case before, and
             // counts as ordinary margin.
             p.decision.written.bottom = 1290;
             p.decision.guardedSides = kGuardBottom;
         },
         {}},
        {"a few pixels from the paper are not in doubt",
         [](PageRecord& p) {
             // Both directions are tried at once: the left cut lies 3 px outside the paper (40 -
             // 37) and the bottom cut 3 px inside it (1350 - 1347).
             p.decision.written.left = 37;
             p.decision.written.bottom = 1347;
             p.decision.guardedSides = kGuardLeft | kGuardBottom;
         },
         {}},
        {"a resolution from the page's size",
         [](PageRecord& p) {
             p.decision.resolution = 127;
             p.decision.resolutionFromPage = true;
         },
         {"the file states no resolution that fits the page: it was measured as 127 dpi, from "
          "its size"}},
        {"border kept without the guard",
         [](PageRecord& p) { p.decision.written.top = 0; },
         {"the top side keeps 50 px of border beyond the paper as found"}},
        {"a shallow band kept without the guard",
         [](PageRecord& p) { p.decision.written.top = 20; },
         {}},
        {"a thin line at the scan's edge, cut off inside the paper",
         [](PageRecord& p) {
             // The border is only 2 px wide and the cut falls 8 px inside the paper. No side is
             // guarded, so nothing suggests that content was met there.
             p.decision.border.paper.right = 998;
             p.decision.written.right = 990;
         },
         {}},
        {"content running up to a thin line at the scan's edge",
         [](PageRecord& p) {
             // The cut equals the paper's edge, so no border is kept and nothing is cut. The doubt
             // comes from a guarded side meeting a border of just 2 px.
             p.decision.border.paper.right = 998;
             p.decision.written.right = 998;
             p.decision.guardedSides = kGuardRight;
         },
         {"the content runs up to the right edge of the scan, where the border found is 2 px "
          "thin: the page may go on beyond the scan, or its border was missed"}},
        {"content guarded just inside a thin line at the scan's edge",
         [](PageRecord& p) {
             // 998 - 975 gives the 23 px in the reason. A thin border does not replace the check
             // for a cut close inside the paper.
             p.decision.border.paper.right = 998;
             p.decision.written.right = 975;
             p.decision.guardedSides = kGuardRight;
         },
         {"the right side is cut 23 px inside the paper's edge, just past what the content "
          "guard took for content: content close to the edge may be cut off"}},
        {"no paper found, cut by the rules",
         [](PageRecord& p) {
             // A default BorderFound stands for no paper found, and the crop falls back to the
             // measured box that Framed has set.
             p.decision.border = BorderFound{};
             p.decision.written = *p.decision.measured;
         },
         {"no paper was found on the page: its crop rests on the measuring rules and the "
          "content guard alone"}},
        {"no paper found, kept whole by the guard",
         [](PageRecord& p) {
             // All four sides are guarded and the crop misses only the last row, 1399 of 1400,
             // which still counts as written whole.
             p.decision.border = BorderFound{};
             p.decision.written = {0, 0, 1000, 1399};
             p.decision.guardedSides = kGuardLeft | kGuardTop | kGuardRight | kGuardBottom;
         },
         {"no paper was found on the page, and it is written whole: any border it has is kept"}},
        {"no paper found, nothing cut",
         [](PageRecord& p) {
             // The crop is the same as in the case before, but no side is guarded. The guard's
             // part in keeping the page whole is what makes the difference.
             p.decision.border = BorderFound{};
             p.decision.written = {0, 0, 1000, 1399};
         },
         {}},
        {"not measured",
         [](PageRecord& p) {
             // A fresh decision clears the measured box as well as the border, and the missing box
             // is what marks the page as not measured.
             p.decision = CropDecision{};
             p.decision.written = {0, 0, 1000, 1400};
         },
         {"not measured: copied through whole, with any border it has"}},
        {"encoded again",
         [](PageRecord& p) { p.jpegReencoded = "it is stored in tiles"; },
         {"its JPEG data was decoded and encoded again (it is stored in tiles): a new "
          "generation of loss"}},
        {"the measuring rules alone",
         [](PageRecord& p) {
             // Border and crop are those of the case cut by the rules without paper. Only this
             // flag differs, and it drops the doubt, since a crop by the rules alone is then what
             // the page is meant to have.
             p.exact = true;
             p.decision.border = BorderFound{};
             p.decision.written = *p.decision.measured;
         },
         {}},
    };
    for (const Case& c : cases) {
        // Each case gets its own framed page, so no change carries over into the next.
        PageRecord page = Framed();
        c.change(page);
        const PageDoubt doubt = CheckPage(page);
        // The lists must match in number, order and text, so an extra reason fails as surely as a
        // missing one.
        EXPECT_EQ(doubt.reasons, c.reasons) << c.what;
        EXPECT_EQ(doubt.weight > 0, !c.reasons.empty()) << c.what;
    }
    // Content that may be lost weighs more than border kept.
    PageRecord kept = Framed();
    // The kept page holds 50 px of border while the cut page loses only 30 px of paper, so the
    // order of the weights cannot come from the pixel counts alone.
    kept.decision.written.top = 0;
    PageRecord cut = Framed();
    cut.decision.written.bottom = 1320;
    cut.decision.guardedSides = kGuardBottom;
    EXPECT_GT(CheckPage(cut).weight, CheckPage(kept).weight);
}

// A file of letter pages with a plain dark frame, of half the size (which keeps a run short
// under the sanitizers).
bool WriteLetters(const std::string& path, uint32_t count) {
    std::vector<PageRaster> pages;
    for (uint32_t seed = 1; seed <= count; ++seed) {
        samples::PageSpec spec = samples::SheetSpec(samples::PaperSize::Letter, 200,
                                                    samples::BorderShape::FullFrame, seed);
        // Letter at 200 dpi is 1700 x 2200, so the pages come out at 850 x 1100. The preview test
        // below relies on that width.
        spec.width /= 2;
        spec.height /= 2;
        pages.push_back(samples::GeneratePage(spec));
    }
    fs::create_directories(fs::path(path).parent_path());
    std::string error;
    const bool written =
        samples::WriteTiff(path, pages, samples::SampleFormat::BilevelG4MinIsWhite, &error);
    // This check does not end the function, so the result still reaches the caller, whose own
    // assertion stops the test.
    EXPECT_TRUE(written) << error;
    return written;
}

// Letter pages with a plain dark frame, as most archives hold them: a run over forty of them
// names none to check.
TEST(PageCheck, PlainBorderedLetterPagesAreNotInDoubt) {
    TestFolder folder;
    ASSERT_TRUE(WriteLetters(folder / "in/letters.tif", 40));
    std::string error;
    ReviewReport report(folder / "review");
    ASSERT_TRUE(report.Prepare());
    RunOptions options;
    options.inputSpec = folder / "in/*.tif";
    options.outputFolder = folder / "out/";
    options.dryRun = true;
    options.jobs = 2;
    // The picture settings must be in the options before the run starts, because the run makes the
    // pictures and the report only receives them with each page.
    ReviewReport::AskForPictures(options);
    RunBatch(options, report);
    ASSERT_TRUE(report.Write(error)) << error;
    EXPECT_EQ(report.Pages(), 40);
    const std::string json = ReadText(folder / "review/report.json");
    EXPECT_EQ(report.ToCheck(), 0) << json;
    // A non-empty list of reasons would begin with this text, so the written data is checked as
    // well as the report's own count.
    EXPECT_EQ(json.find("\"check\": [\""), std::string::npos);
    // A page large is made for the pages to check alone.
    EXPECT_FALSE(fs::exists(folder / "review/previews"));
    EXPECT_TRUE(fs::exists(folder / ("review/" + ThumbnailName(folder / "in/letters.tif", 39))));
}

// The generated captures (surrounds of every tone, stacks, gutters, spreads, banners, edge
// lines, registers, handwriting): every page whose crop keeps more than a fifth of its border or
// loses content is among the pages to check.
TEST(PageCheck, CapturesWithWrongCropsAreToCheck) {
    TestFolder folder;
    std::string error;
    ASSERT_TRUE(samples::WriteCaptureSet(folder / "captures", &error)) << error;
    std::map<std::string, std::pair<CropRect, bool>> truth;
    std::map<std::string, PageRaster> twins;
    for (const samples::CaptureSpec& spec : samples::CaptureKinds()) {
        samples::CaptureTruth drawn;
        // The captures are drawn a second time from the same specs, because the files carry no
        // truth. GenerateCapture fills drawn during this call, so it may be read only afterwards.
        twins[spec.name] = samples::BilevelTwin(samples::GenerateCapture(spec, drawn));
        const auto& c = drawn.content;
        truth[spec.name] = {CropRect{c.left, c.top, c.right, c.bottom}, !drawn.borderSides.Empty()};
    }
    struct : RunListener {
        void PageDone(const PageRecord& page) override { pages.push_back(page); }
        std::vector<PageRecord> pages;
    } run;
    RunOptions options;
    options.inputSpec = folder / "captures/*.tif";
    options.outputFolder = folder / "out/";
    options.dryRun = true;
    options.jobs = 2;
    RunBatch(options, run);
    // Each capture is expected as two pages, one from its own file and one from its _g4 file. A
    // capture that was dropped would otherwise go unjudged without a failure.
    ASSERT_EQ(run.pages.size(), 2 * twins.size());
    testing::ExpectWrongCropsToCheck(
        run.pages, [&](const PageRecord& page) -> std::optional<testing::ContentTruth> {
            std::string name = fs::path(page.input).stem().string();
            // The length check keeps size() - 3 from wrapping around and a bare suffix from
            // becoming an empty name. Both files of a capture then share one truth and one twin.
            if (name.size() > 3 && name.compare(name.size() - 3, 3, "_g4") == 0)
                name.resize(name.size() - 3);
            // Looked up before the [] below, which would quietly add an empty box for an unknown
            // name and judge the page against it.
            if (!truth.count(name)) {
                ADD_FAILURE() << page.input << " is no capture";
                return std::nullopt;
            }
            // The pointer stays good because the map is not changed during the judging and
            // outlives the call.
            return testing::ContentTruth{truth[name].first, truth[name].second, &twins.at(name)};
        });
}

// A run makes the larger picture for the pages its options pick, from what it knows of each
// page once the crop is decided, and the thumbnail for every page; neither larger than asked.
TEST(PageCheck, ARunMakesPreviewsForThePagesPicked) {
    TestFolder folder;
    ASSERT_TRUE(WriteLetters(folder / "in/a.tif", 4));
    testing::PageCollector run;
    RunOptions options;
    options.inputSpec = folder / "in/*.tif";
    options.outputFolder = folder / "out/";
    options.dryRun = true;
    options.jobs = 2;
    options.thumbnailWidth = 200;
    options.previewSize = 500;
    // Asking for the measured box shows that the choice is made after the crop is decided: called
    // any earlier, it would refuse the odd pages and their previews would be missing.
    options.previewFor = [](const PageRecord& page) {
        return page.page % 2 == 1 && page.width == 850 && page.decision.measured.has_value();
    };
    RunBatch(options, run);
    ASSERT_EQ(run.pages.size(), 4u);
    for (const PageRecord& page : run.pages) {
        // The limit applies to the longer side, here the height: an 850 x 1100 page becomes about
        // 155 x 200, and its preview about 386 x 500.
        EXPECT_EQ(std::max(page.thumbnail.width, page.thumbnail.height), 200u) << page.page;
        EXPECT_EQ(std::max(page.preview.width, page.preview.height), page.page % 2 ? 500u : 0u)
            << page.page;
    }
}

// File names are whatever the disk holds: in the page's data a name that closes the script or
// opens markup stays text, and nothing outside printable ASCII is written as it is.
TEST(ReviewPage, NamesCannotBecomeMarkup) {
    TestFolder folder;
    ReviewReport report(folder / "review");
    ASSERT_TRUE(report.Prepare());
    PageRecord page;
    page.input = "in/</script><img src=x onerror=alert(1)>&\"'\xe2\x80\xa8\xf0\x9f\x93\x84.tif";
    // Inside a script element this opener changes how an HTML parser looks for the closing tag, so
    // it must not appear unescaped either.
    page.output = "out/<!--.tif";
    page.width = page.writtenWidth = 50;
    page.height = page.writtenHeight = 40;
    page.decision.written = {0, 0, 50, 40};
    report.PageDone(page);
    std::string error;
    ASSERT_TRUE(report.Write(error)) << error;
    const std::string html = ReadText(report.IndexPath());
    const size_t data = html.find("<script id=\"report-data\"");
    ASSERT_NE(data, std::string::npos);
    // The search starts at the data element, so markup in the page ahead of it does not count.
    const std::string tail = html.substr(data);
    EXPECT_EQ(tail.find("<img"), std::string::npos);
    EXPECT_EQ(tail.find("<!--"), std::string::npos);
    // The element's own closing tag is legitimate, so the search includes the < that follows only
    // in the file name.
    EXPECT_EQ(tail.find("</script><"), std::string::npos);
    // The doubled backslashes look for the escapes as literal text in the page. U+1F4C4 appears as
    // the surrogate pair d83d, dcc4.
    EXPECT_NE(tail.find("in/\\u003c/script\\u003e\\u003cimg src=x onerror=alert(1)\\u003e\\u0026"
                        "\\u0022\\u0027\\u2028\\ud83d\\udcc4.tif"),
              std::string::npos);
    // The high bit is tested over the whole page, not just its data, and the test works whether
    // char is signed or not.
    EXPECT_TRUE(std::none_of(html.begin(), html.end(), [](char c) { return c & 0x80; }));
}

}  // namespace
}  // namespace marvane
