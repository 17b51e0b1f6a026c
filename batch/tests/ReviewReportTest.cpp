// The content guard and the review report through whole runs over the bundled samples: the
// report's facts against the files the run wrote and against each page's known content, the
// guard on and off, and dry runs that write nothing but the report.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "batch/log/LogMerge.h"
#include "batch/output/OutputNames.h"
#include "batch/plan/RunPlan.h"
#include "batch/report/ReportMerge.h"
#include "batch/report/ReportRead.h"
#include "batch/report/ReviewReport.h"
#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"
#include "batch/tests/RunRecorders.h"
#include "batch/tests/TestFolder.h"
#include "tiffio/tests/JpegTestFiles.h"
#include "tools/SampleGen.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TestFolder;

using Collect = testing::PageCollector;

// One page of report.json as read back from the file.
struct JsonPage {
    std::string input;
    std::string output;
    int page = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool measured = false;
    CropRect measuredRect;
    CropRect written;
    std::vector<std::string> guarded;
    bool paperFound = false;
    CropRect paper;
    std::vector<std::string> border;
};

std::vector<std::string> SideNames(const std::string& list) {
    std::vector<std::string> names;
    const std::regex side("\"(\\w+)\"");
    for (auto s = std::sregex_iterator(list.begin(), list.end(), side); s != std::sregex_iterator();
         ++s) {
        names.push_back((*s)[1]);
    }
    return names;
}

// A JSON string's text without its escapes (a Windows path's backslashes are doubled).
std::string Unescaped(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        plain += text[i];
    }
    return plain;
}

std::vector<JsonPage> ReadReportJson(const std::string& path) {
    const std::string text = ReadText(path);
    EXPECT_EQ(text.rfind("{\"pages\": [", 0), 0u) << text.substr(0, 40);
    const std::regex entry(
        R"re(\{"input": "([^"]*)", "output": "([^"]*)", "page": (\d+), "width": (\d+), "height": (\d+), "measured": (null|\[(\d+), (\d+), (\d+), (\d+)\]), "written": \[(\d+), (\d+), (\d+), (\d+)\], "guarded": \[([^\]]*)\], "paper": (null|\[(\d+), (\d+), (\d+), (\d+)\]), "border": \[([^\]]*)\], "check": \[([^\]]*)\][^\n]*\})re");
    std::vector<JsonPage> pages;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const auto n = [&](int i) { return static_cast<uint32_t>(std::stoul(m[i].str())); };
        JsonPage page;
        page.input = Unescaped(m[1]);
        page.output = Unescaped(m[2]);
        page.page = static_cast<int>(n(3));
        page.width = n(4);
        page.height = n(5);
        page.measured = m[6] != "null";
        if (page.measured) page.measuredRect = {n(7), n(8), n(9), n(10)};
        page.written = {n(11), n(12), n(13), n(14)};
        page.guarded = SideNames(m[15]);
        page.paperFound = m[16] != "null";
        if (page.paperFound) page.paper = {n(17), n(18), n(19), n(20)};
        page.border = SideNames(m[21]);
        pages.push_back(page);
    }
    // Every page object was understood.
    size_t objects = 0;
    for (size_t at = text.find("{\"input\""); at != std::string::npos;
         at = text.find("{\"input\"", at + 1)) {
        ++objects;
    }
    EXPECT_EQ(pages.size(), objects);
    return pages;
}

struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const Size&) const = default;
};

std::vector<Size> PageSizes(const std::string& path) {
    std::vector<Size> sizes;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return sizes;
    do {
        Size size;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &size.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &size.height);
        sizes.push_back(size);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return sizes;
}

// Where the text lies on every page of the bundled samples, by input path and page.
std::map<std::string, std::vector<samples::PageTruth>> SampleTruth(const std::string& folder) {
    std::map<std::string, std::vector<samples::PageTruth>> truth;
    for (const samples::SampleFile& file : samples::SampleSet()) {
        for (const samples::PageSpec& spec : file.pages) {
            samples::PageTruth page;
            samples::GeneratePage(spec, page);
            truth[folder + "/" + file.path].push_back(page);
        }
    }
    return truth;
}

class ReviewReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(samples::WriteSampleSet(folder_ / "in", &error)) << error;
    }

    RunResult Run(const std::string& output, bool guard, bool dryRun, RunListener* pages,
                  const std::string& log = {}) {
        RunOptions options;
        options.inputSpec = folder_ / "in/*.tif";
        options.outputFolder = output + "/";
        options.logFilePath = log;
        options.recurse = true;
        options.jobs = 2;
        options.exact = !guard;
        options.dryRun = dryRun;
        options.thumbnailWidth = ReviewReport::kThumbnailWidth;
        RunListener quiet;
        return RunBatch(options, pages ? *pages : quiet);
    }

    TestFolder folder_;
};

// report.json holds every page of the run in list order, with the sizes and pages the outputs
// really have, rectangles inside their pages, the measured ones cut only where the guard did
// not keep a side, and written crops that hold all of each page's text.
TEST_F(ReviewReportTest, ReportMatchesTheWrittenFilesAndKeepsAllText) {
    ReviewReport report(folder_ / "review");
    ASSERT_TRUE(report.Prepare());
    const RunResult result = Run(folder_ / "out", true, false, &report);
    ASSERT_FALSE(result.stoppedOnFailure);
    std::string error;
    ASSERT_TRUE(report.Write(error)) << error;

    const std::vector<JsonPage> pages = ReadReportJson(folder_ / "review/report.json");
    const auto truth = SampleTruth(folder_ / "in");
    size_t expectedPages = 0;
    for (const auto& [path, filePages] : truth) expectedPages += filePages.size();
    ASSERT_EQ(pages.size(), expectedPages);
    EXPECT_EQ(report.Pages(), static_cast<int>(expectedPages));

    std::map<std::string, std::vector<Size>> outputs;
    int guarded = 0;
    std::string lastInput;
    for (size_t i = 0; i < pages.size(); ++i) {
        const JsonPage& page = pages[i];
        SCOPED_TRACE(page.input + " page " + std::to_string(page.page));
        // List order: a file's pages together and in order.
        if (page.input == lastInput) {
            EXPECT_EQ(page.page, pages[i - 1].page + 1);
        } else {
            EXPECT_EQ(page.page, 0);
        }
        lastInput = page.input;

        ASSERT_EQ(truth.count(page.input), 1u);
        const samples::PageTruth& known = truth.at(page.input)[static_cast<size_t>(page.page)];
        if (outputs.count(page.output) == 0) outputs[page.output] = PageSizes(page.output);
        const std::vector<Size>& sizes = outputs[page.output];
        ASSERT_LT(static_cast<size_t>(page.page), sizes.size());
        const CropRect& w = page.written;
        ASSERT_TRUE(w.left < w.right && w.right <= page.width);
        ASSERT_TRUE(w.top < w.bottom && w.bottom <= page.height);
        const uint32_t whiteRow = page.measured ? 1 : 0;
        EXPECT_EQ(sizes[static_cast<size_t>(page.page)],
                  (Size{w.right - w.left, w.bottom - w.top + whiteRow}));

        ASSERT_TRUE(page.measured);
        const CropRect& m = page.measuredRect;
        const auto listed = [](const std::vector<std::string>& sides, const char* side) {
            return std::find(sides.begin(), sides.end(), side) != sides.end();
        };
        // A guarded side is written outside its measured cut.
        EXPECT_TRUE(!listed(page.guarded, "left") || w.left < m.left);
        EXPECT_TRUE(!listed(page.guarded, "top") || w.top < m.top);
        EXPECT_TRUE(!listed(page.guarded, "right") || w.right > m.right);
        EXPECT_TRUE(!listed(page.guarded, "bottom") || w.bottom > m.bottom);
        if (!page.guarded.empty()) ++guarded;
        // The paper found lies on the page, off its edge exactly on the sides with border; a
        // side without border is written at the page's edge.
        if (page.paperFound) {
            const CropRect& p = page.paper;
            EXPECT_TRUE(p.left < p.right && p.right <= page.width);
            EXPECT_TRUE(p.top < p.bottom && p.bottom <= page.height);
            EXPECT_EQ(listed(page.border, "left"), p.left > 0);
            EXPECT_EQ(listed(page.border, "top"), p.top > 0);
            EXPECT_EQ(listed(page.border, "right"), p.right < page.width);
            EXPECT_EQ(listed(page.border, "bottom"), p.bottom < page.height);
            EXPECT_TRUE(listed(page.border, "left") || w.left == 0u);
            EXPECT_TRUE(listed(page.border, "top") || w.top == 0u);
            EXPECT_TRUE(listed(page.border, "right") || w.right == page.width);
            // At the bottom the white row the crop ends with takes the last row's place.
            EXPECT_TRUE(listed(page.border, "bottom") || w.bottom == page.height - 1);
        } else {
            EXPECT_TRUE(page.border.empty());
        }

        EXPECT_LE(w.left, known.text.left);
        EXPECT_LE(w.top, known.text.top);
        EXPECT_GE(w.right, known.text.right);
        EXPECT_GE(w.bottom, known.text.bottom);
    }
    // Every page of every output is in the report.
    for (const auto& [output, sizes] : outputs) {
        EXPECT_EQ(
            static_cast<size_t>(std::count_if(
                pages.begin(), pages.end(), [&](const JsonPage& p) { return p.output == output; })),
            sizes.size())
            << output;
    }
    EXPECT_GT(guarded, 0);
    EXPECT_EQ(result.pagesGuarded, guarded);
    EXPECT_EQ(report.Guarded(), guarded);

    // One JPEG thumbnail per page, each named by the page, as the page's data names it; none
    // of these pages is in doubt, so none has a preview.
    const std::string html = ReadText(report.IndexPath());
    for (const JsonPage& page : pages) {
        const std::string name = ThumbnailName(page.input, page.page);
        EXPECT_NE(html.find("\"" + PictureDigest(page.input) + "\""), std::string::npos) << name;
        EXPECT_EQ(ReadText(folder_ / ("review/" + std::string(name))).substr(0, 3), "\xff\xd8\xff")
            << name;
    }
    EXPECT_EQ(report.ToCheck(), 0);
    EXPECT_FALSE(fs::exists(folder_ / "review/previews"));
}

// In the exact mode every crop is as measured; by default, the same measurements, and the
// outputs of files whose every page is written as measured are byte for byte those of the exact
// mode: the full-border samples among them, whose measured crops are right.
TEST_F(ReviewReportTest, DefaultAndExactModesThroughTheRun) {
    Collect on;
    Collect off;
    const RunResult guarded = Run(folder_ / "on", true, false, &on);
    const RunResult plain = Run(folder_ / "off", false, false, &off);
    EXPECT_EQ(plain.pagesGuarded, 0);
    EXPECT_GT(guarded.pagesGuarded, 0);
    ASSERT_EQ(on.pages.size(), off.pages.size());
    std::map<std::string, bool> fileMoved;
    for (size_t i = 0; i < on.pages.size(); ++i) {
        const PageRecord& a = on.pages[i];
        const PageRecord& b = off.pages[i];
        SCOPED_TRACE(a.input + " page " + std::to_string(a.page));
        ASSERT_EQ(a.input, b.input);
        ASSERT_EQ(a.page, b.page);
        EXPECT_EQ(a.decision.measured, b.decision.measured);
        EXPECT_EQ(b.decision.guardedSides, 0u);
        EXPECT_FALSE(b.decision.border.found);
        ASSERT_TRUE(b.decision.measured);
        EXPECT_EQ(b.decision.written, *b.decision.measured);
        fileMoved[fs::path(a.output).filename().string()] |=
            a.decision.written != b.decision.written;
    }
    for (const auto& [name, moved] : fileMoved) {
        const std::string byDefault = ReadText(folder_ / ("on/" + name));
        ASSERT_FALSE(byDefault.empty()) << name;
        EXPECT_EQ(byDefault == ReadText(folder_ / ("off/" + name)), !moved) << name;
    }
    for (const char* name :
         {"full-frame.tif", "colour-full-frame.tif", "ledger.tif", "ragged-skewed.tif",
          "grey-ragged-skewed.tif", "thin-side-lines.tif"}) {
        EXPECT_FALSE(fileMoved.at(name)) << name;
    }
}

// Another run into the same folder that puts each output in place first: this run keeps those
// and counts the files as skipped, and neither their pages nor their guarded pages as its own.
TEST_F(ReviewReportTest, OutputsAnotherRunPutInPlaceFirstAreNotCounted) {
    class OtherRunFirst : public RunListener {
    public:
        void PageDone(const PageRecord& page) override {
            guarded += page.decision.guardedSides != 0 ? 1 : 0;
            if (!fs::exists(page.output)) testing::WriteText(page.output, "the other run's");
        }
        int guarded = 0;
    } other;
    const RunResult result = Run(folder_ / "out", true, false, &other);
    ASSERT_GT(other.guarded, 0);
    EXPECT_EQ(result.filesProcessed, 0);
    EXPECT_EQ(result.filesSkipped, result.listed);
    EXPECT_EQ(result.pagesWritten, 0);
    EXPECT_EQ(result.pagesGuarded, 0);
}

// A dry run decides every page as the real run does and writes the report, but no output file
// and no log.
TEST_F(ReviewReportTest, DryRunWritesOnlyTheReport) {
    Collect real;
    Run(folder_ / "out", true, false, &real);

    ReviewReport report(folder_ / "preview");
    RunListeners both;
    Collect dry;
    both.Add(&report);
    both.Add(&dry);
    const std::string log = folder_ / "run.log";
    const RunResult result = Run(folder_ / "dry", true, true, &both, log);
    std::string error;
    ASSERT_TRUE(report.Write(error)) << error;

    EXPECT_FALSE(result.stoppedOnFailure);
    EXPECT_FALSE(fs::exists(folder_ / "dry"));
    EXPECT_FALSE(fs::exists(log));
    ASSERT_EQ(dry.pages.size(), real.pages.size());
    for (size_t i = 0; i < dry.pages.size(); ++i) {
        const PageRecord& a = dry.pages[i];
        const PageRecord& b = real.pages[i];
        EXPECT_EQ(a.decision, b.decision) << a.input << " page " << a.page;
        EXPECT_EQ(a.writtenWidth, b.writtenWidth);
        EXPECT_EQ(a.writtenHeight, b.writtenHeight);
        EXPECT_FALSE(a.thumbnailFile.empty());
    }
    EXPECT_EQ(ReadReportJson(folder_ / "preview/report.json").size(), real.pages.size());
}

TEST(GuardWarning, NamesFileAndPageFromOneAndTheSidesKept) {
    PageRecord page;
    page.input = "scans/a.tif";
    page.page = 2;
    page.decision.guardedSides = kGuardTop | kGuardBottom;
    EXPECT_EQ(GuardWarning(page),
              "scans/a.tif page 3: top and bottom kept, the measured cut would remove page "
              "content");
    page.decision.guardedSides = kGuardLeft | kGuardTop | kGuardRight;
    EXPECT_EQ(GuardWarning(page),
              "scans/a.tif page 3: left, top and right kept, the measured cut would remove page "
              "content");
}

// Paths with quotes, backslashes and control characters stay valid JSON; an unmeasured page
// has a null measured rectangle, the whole page written and no paper found.
TEST(ReportJson, EscapesPathsAndWritesNullForUnmeasuredPages) {
    PageRecord page;
    page.input = "a \"b\"\\c\n.tif";
    page.output = "out/x.tif";
    page.width = 50;
    page.height = 40;
    page.decision.written = {0, 0, 50, 40};
    EXPECT_EQ(ReportJson({page}),
              "{\"pages\": [\n  {\"input\": \"a \\\"b\\\"\\\\c\\u000a.tif\", \"output\": "
              "\"out/x.tif\", \"page\": 0, \"width\": 50, \"height\": 40, \"measured\": null, "
              "\"written\": [0, 0, 50, 40], \"guarded\": [], \"paper\": null, \"border\": [], "
              "\"check\": [\"not measured: copied through whole, with any border it has\"], "
              "\"sides\": {\"left\": {\"cut\": \"edge\"}, \"top\": {\"cut\": \"edge\"}, "
              "\"right\": {\"cut\": \"edge\"}, \"bottom\": {\"cut\": "
              "\"edge\"}}}\n],\n\"problems\": []}\n");
    EXPECT_EQ(ReportJson({}), "{\"pages\": [],\n\"problems\": []}\n");
}

// How the run ended and its problems stand in the report, escaped like every text.
TEST(ReviewReport, ListsTheRunsEndAndProblems) {
    TestFolder folder;
    ReviewReport report(folder / "review");
    ASSERT_TRUE(report.Prepare());
    report.SetRunEnd({"Interrupted after in/a.tif; the files after it were not processed."},
                     {{"in/<b>.tif", 2, "a page's data is damaged", "TIFFFillStrip: Read error"},
                      {"in/c.tif", -1, "cannot be opened: permission denied", "", true}});
    std::string error;
    ASSERT_TRUE(report.Write(error)) << error;
    const std::string html = testing::ReadText(report.IndexPath());
    for (const char* part :
         {"<p class=\"ended\">Interrupted after in/a.tif; the files after it were not "
          "processed.</p>",
          "<h2>Problems (2)</h2>",
          "<tr><td>in/&lt;b&gt;.tif</td><td>page 3</td><td>a page's data is damaged</td>"
          "<td class=\"detail\">TIFFFillStrip: Read error</td></tr>",
          "<tr><td>in/c.tif</td><td></td><td>cannot be opened: permission denied</td>"}) {
        EXPECT_NE(html.find(part), std::string::npos) << part;
    }
    // For programs, the same problems after the pages, and read back as they were told.
    const std::string json = testing::ReadText(folder / "review/report.json");
    EXPECT_EQ(json,
              "{\"pages\": [],\n\"problems\": [\n"
              "  {\"file\": \"in/<b>.tif\", \"page\": 2, \"reason\": \"a page's data is damaged\", "
              "\"detail\": \"TIFFFillStrip: Read error\", \"stopped\": false},\n"
              "  {\"file\": \"in/c.tif\", \"page\": null, \"reason\": \"cannot be opened: "
              "permission denied\", \"detail\": \"\", \"stopped\": true}\n]}\n");
    std::vector<ReportEntry> pages;
    std::vector<RunProblem> problems;
    ASSERT_TRUE(marvane::ReadReportJson(json, pages, error, &problems)) << error;
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].file, "in/<b>.tif");
    EXPECT_EQ(problems[0].page, 2);
    EXPECT_EQ(problems[0].detail, "TIFFFillStrip: Read error");
    EXPECT_EQ(problems[1].page, -1);
    EXPECT_EQ(problems[1].reason, "cannot be opened: permission denied");
    EXPECT_FALSE(problems[0].fileStopped);
    EXPECT_TRUE(problems[1].fileStopped);
}

// JPEG pages through a run: one cropped on its blocks, whose report names the sides moved for
// the block grid; one stored in tiles, decoded and encoded again, with a warning naming the
// file, the page and the reason, and the reason in the report.
TEST(ReviewReportJpeg, ShowsTheBlockGridAndThePagesEncodedAgain) {
    TestFolder folder;
    fs::create_directories(folder / "in");
    testfiles::JpegSpec striped;
    striped.rowsPerStrip = 16;
    testfiles::WriteJpegTiff(folder / "in/a.tif", striped, {3});
    testfiles::JpegSpec tiled;
    tiled.tiled = true;
    testfiles::WriteJpegTiff(folder / "in/b.tif", tiled, {4});

    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun);
        const std::string review = folder / (dryRun ? "preview" : "review");
        ReviewReport report(review);
        ASSERT_TRUE(report.Prepare());
        RunListeners both;
        Collect pages;
        both.Add(&report);
        both.Add(&pages);
        // The run's messages, as the sink of the file's library reports hears them.
        struct : RunListener {
            void Report(const TiffReport& report) override { sink.Report(report); }
            testfiles::RecordingSink sink;
        } told;
        both.Add(&told);
        testfiles::RecordingSink& messages = told.sink;
        RunOptions options;
        options.inputSpec = folder / "in/*.tif";
        options.outputFolder = folder / "out/";
        options.overwrite = true;
        options.dryRun = dryRun;
        options.thumbnailWidth = ReviewReport::kThumbnailWidth;
        const RunResult result = RunBatch(options, both);
        std::string error;
        ASSERT_TRUE(report.Write(error)) << error;
        EXPECT_EQ(result.pagesWithProblems, 0);

        ASSERT_EQ(pages.pages.size(), 2u);
        const PageRecord& a = pages.pages[0];
        const PageRecord& b = pages.pages[1];
        EXPECT_TRUE(a.jpegBlocks);
        EXPECT_NE(a.gridSides, 0u);
        EXPECT_EQ(a.decision.written.left % 16, 0u);
        EXPECT_EQ(a.decision.written.top % 16, 0u);
        EXPECT_TRUE(a.jpegReencoded.empty());
        EXPECT_FALSE(b.jpegBlocks);
        EXPECT_EQ(b.jpegReencoded, "it is stored in tiles");

        ASSERT_EQ(messages.warnings.size(), 1u);
        EXPECT_EQ(messages.warnings[0].module, folder / "in/b.tif");
        EXPECT_EQ(messages.warnings[0].text,
                  "Page 1 cannot be cropped on its JPEG blocks, as it is stored in tiles; it is "
                  "decoded and encoded again (a new generation of loss)");

        const std::string json = ReadText(review + "/report.json");
        const std::vector<std::string> sides = GuardedSideNames(a.gridSides);
        std::string grid = "\"grid\": [";
        for (size_t i = 0; i < sides.size(); ++i) grid += (i ? ", \"" : "\"") + sides[i] + "\"";
        EXPECT_NE(json.find(grid + "], \"sides\""), std::string::npos) << json;
        EXPECT_NE(json.find("\"check\": [\"its JPEG data was decoded and encoded again (it is "
                            "stored in tiles): a new generation of loss\""),
                  std::string::npos)
            << json;
        EXPECT_NE(json.find("\"reencoded\": \"it is stored in tiles\", \"sides\""),
                  std::string::npos)
            << json;
        const std::string html = ReadText(review + "/index.html");
        EXPECT_NE(html.find("its JPEG data was decoded and encoded again (it is stored in "
                            "tiles): a new generation of loss"),
                  std::string::npos);
    }
}

// A page with pictures, as a run tells it: unmeasured (copied through whole, so to check) or
// with its border found and removed (nothing in doubt, no preview).
PageRecord PageWithPictures(const std::string& input, bool toCheck) {
    PageRecord page;
    page.input = input;
    page.output = "out/" + input;
    page.width = page.writtenWidth = 400;
    page.height = page.writtenHeight = 500;
    page.decision.written = {0, 0, 400, 500};
    if (!toCheck) {
        page.decision.measured = CropRect{20, 20, 380, 480};
        page.decision.border = {true, {20, 20, 380, 480}, SideSet::All()};
        page.decision.written = {20, 20, 380, 479};
        page.writtenWidth = 360;
        page.writtenHeight = 460;
    }
    page.thumbnail.width = 160;
    page.thumbnail.height = 200;
    page.thumbnail.rgb.assign(size_t{160} * 200 * 3, 200);
    if (toCheck) page.preview = page.thumbnail;
    return page;
}

// Writes into dir the review an earlier run leaves of the inputs' pages, each to check; the
// pages it gives to check.
int WriteReviewOf(const std::string& dir, std::initializer_list<const char*> inputs) {
    ReviewReport earlier(dir);
    EXPECT_TRUE(earlier.Prepare());
    for (const char* input : inputs) earlier.PageDone(PageWithPictures(input, true));
    std::string error;
    EXPECT_TRUE(earlier.Write(error)) << error;
    return earlier.ToCheck();
}

// The review lasts with its reasons and pictures: a page kept from the earlier report keeps
// the reasons to check it as that report has them and its preview, and its card shows both;
// a page told again that is no longer in doubt loses its preview.
TEST(ReviewReport, KeptPagesKeepTheirReasonsAndPictures) {
    TestFolder folder;
    const std::string dir = folder / "review";
    EXPECT_EQ(WriteReviewOf(dir, {"in/a.tif", "in/b.tif"}), 2);
    const std::string before = ReadText(dir + "/report.json");
    for (const char* input : {"in/a.tif", "in/b.tif"}) {
        EXPECT_EQ(ReadText(dir + "/" + ThumbnailName(input, 0)).substr(0, 3), "\xff\xd8\xff");
        EXPECT_EQ(ReadText(dir + "/" + PreviewName(input, 0)).substr(0, 3), "\xff\xd8\xff");
    }

    ReviewReport second(dir);
    ASSERT_TRUE(second.Prepare());
    second.SetInputs({"in/a.tif", "in/b.tif"});
    second.PageDone(PageWithPictures("in/b.tif", false));
    std::string error;
    ASSERT_TRUE(second.Write(error)) << error;
    EXPECT_EQ(second.Pages(), 2);
    EXPECT_EQ(second.PagesKept(), 1);
    EXPECT_EQ(second.ToCheck(), 1);

    std::vector<ReportEntry> entries;
    ASSERT_TRUE(ReadReportJson(ReadText(dir + "/report.json"), entries, error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    // a.tif's record word for word, with its reasons.
    EXPECT_EQ(before.substr(0, before.find("\n", 14)),
              ReadText(dir + "/report.json").substr(0, before.find("\n", 14)));
    EXPECT_EQ(entries[0].check, std::vector<std::string>{
                                    "not measured: copied through whole, with any border it has"});
    EXPECT_EQ(entries[0].preview, PreviewName("in/a.tif", 0));
    EXPECT_TRUE(entries[1].check.empty());
    EXPECT_TRUE(entries[1].preview.empty());
    EXPECT_TRUE(fs::exists(dir + "/" + PreviewName("in/a.tif", 0)));
    EXPECT_FALSE(fs::exists(dir + "/" + PreviewName("in/b.tif", 0)));
    EXPECT_TRUE(fs::exists(dir + "/" + ThumbnailName("in/b.tif", 0)));
    // The page's data: a.tif with a thumbnail and a preview (3) and its reason, b.tif with a
    // thumbnail alone (1) and none.
    const std::string html = ReadText(dir + "/index.html");
    EXPECT_NE(html.find(",3,2,[\"not measured: copied through whole, with any border it has\"]]"),
              std::string::npos);
    EXPECT_NE(html.find(",1,0,[]]"), std::string::npos);
    EXPECT_NE(html.find("\"" + PictureDigest("in/a.tif") + "\""), std::string::npos);
}

// The pictures are written on the page's worker under temporary names, and take their names only
// once their page is told, in list order: a page prepared but never told (a run stopped before
// it) leaves no file behind, and the picture an earlier report has for it stays as it was, as
// does everything when the report is never written.
TEST(ReviewReport, PicturesMadeOnTheWorkersTakeTheirNamesWhenTheirPageIsTold) {
    TestFolder folder;
    const std::string dir = folder / "review";
    WriteReviewOf(dir, {"in/b.tif"});
    const auto files = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            names.insert(fs::relative(entry.path(), dir).generic_string());
        }
        return names;
    };
    const std::string earlier = ReadText(dir + "/" + ThumbnailName("in/b.tif", 0));
    const std::set<std::string> before = files();

    PageRecord a = PageWithPictures("in/a.tif", true);
    PageRecord b = PageWithPictures("in/b.tif", true);
    b.thumbnail.rgb.assign(b.thumbnail.rgb.size(), 40);  // not the earlier report's picture
    {
        ReviewReport unwritten(dir);
        ASSERT_TRUE(unwritten.Prepare());
        unwritten.PagePrepared(b);
        EXPECT_TRUE(fs::exists(b.thumbnailAside));
    }
    EXPECT_EQ(files(), before);

    ReviewReport report(dir);
    ASSERT_TRUE(report.Prepare());
    report.SetInputs({"in/a.tif", "in/b.tif"});
    report.PagePrepared(a);
    report.PagePrepared(b);
    ASSERT_FALSE(a.thumbnailAside.empty());
    EXPECT_FALSE(a.previewAside.empty());
    report.PageDone(a);
    std::string error;
    ASSERT_TRUE(report.Write(error)) << error;
    EXPECT_EQ(report.Pages(), 2);
    EXPECT_EQ(report.PagesKept(), 1);
    EXPECT_EQ(ReadText(dir + "/" + ThumbnailName("in/b.tif", 0)), earlier);
    EXPECT_EQ(ReadText(dir + "/" + ThumbnailName("in/a.tif", 0)),
              std::string(a.thumbnailFile.begin(), a.thumbnailFile.end()));
    std::set<std::string> expected = before;
    expected.insert({ThumbnailName("in/a.tif", 0), PreviewName("in/a.tif", 0)});
    EXPECT_EQ(files(), expected);

    // Those a run left when it was killed go when the next run prepares the report; those of a
    // run still going stay.
    TemporaryWriter ended = ThisWriter();
    ended.pid = 999999999;  // no process has it
    const std::string killed = TemporaryOutputName("a.jpg", ended);
    const std::string going = TemporaryOutputName("b.jpg");
    for (const std::string& name : {killed, "thumbs/" + killed, going}) {
        testing::WriteText(dir + "/" + name, "\xff\xd8\xff");
    }
    ReviewReport next(dir);
    ASSERT_TRUE(next.Prepare());
    expected.insert(going);
    EXPECT_EQ(files(), expected);
}

// A report of an earlier version, whose thumbnails were PNG files and whose pages had no
// reasons to check them: its kept pages keep their pictures, which the page's data marks as
// PNG (5: a thumbnail, PNG), and no reason to check them, as that report gave none.
TEST(ReviewReport, KeptPagesOfAnEarlierVersionKeepTheirPngThumbnails) {
    TestFolder folder;
    const std::string dir = folder / "review";
    fs::create_directories(dir + "/thumbs");
    testing::WriteText(dir + "/report.json",
                       "{\"pages\": [\n  {\"input\": \"in/a.tif\", \"output\": \"out/a.tif\", "
                       "\"page\": 0, \"width\": 400, \"height\": 500, \"measured\": null, "
                       "\"written\": [0, 0, 400, 500], \"guarded\": [], \"paper\": null, "
                       "\"border\": []}\n]}\n");
    const std::string png = ThumbnailName("in/a.tif", 0, ".png");
    testing::WriteText(dir + "/" + png, "\x89PNG\r\n\x1a\n");
    ReviewReport report(dir);
    ASSERT_TRUE(report.Prepare());
    report.SetInputs({"in/a.tif", "in/b.tif"});
    report.PageDone(PageWithPictures("in/b.tif", false));
    std::string error;
    ASSERT_TRUE(report.Write(error)) << error;
    EXPECT_EQ(report.PagesKept(), 1);
    EXPECT_EQ(report.ToCheck(), 0);
    EXPECT_TRUE(fs::exists(dir + "/" + png));
    const std::string html = ReadText(dir + "/index.html");
    EXPECT_NE(html.find("null,0,0,5,0,[]]"), std::string::npos)
        << html.substr(html.find("\"pages\""));
}

// The shards' reviews merged carry every page's thumbnail and the previews of the pages to
// check, under the same names as one run's review.
TEST(ReviewReport, MergedShardReviewsCarryThumbnailsAndPreviews) {
    TestFolder folder;
    const std::string dir = folder / "split";
    for (int shard = 1; shard <= 2; ++shard) {
        const std::string part = ShardReportFolder(dir, shard, 2);
        ReviewReport report(part);
        ASSERT_TRUE(report.Prepare());
        report.PageDone(PageWithPictures("in/" + std::to_string(shard) + ".tif", shard == 1));
        std::string error;
        ASSERT_TRUE(report.Write(error)) << error;
        ShardEnd end;
        end.shard = shard;
        end.shards = 2;
        end.begin = static_cast<size_t>(shard - 1);
        end.end = static_cast<size_t>(shard);
        end.listed = 2;
        ASSERT_TRUE(WriteShardReportEnd(part, end, error)) << error;
    }
    const ReportMergeResult merged = MergeShardReports(dir, 2);
    EXPECT_TRUE(merged.Complete()) << merged.error;
    EXPECT_EQ(merged.pages, 2);
    for (const char* input : {"in/1.tif", "in/2.tif"}) {
        EXPECT_EQ(ReadText(dir + "/" + ThumbnailName(input, 0)),
                  ReadText(ShardReportFolder(dir, input[3] - '0', 2) + ThumbnailName(input, 0)));
    }
    EXPECT_EQ(ReadText(dir + "/" + PreviewName("in/1.tif", 0)),
              ReadText(ShardReportFolder(dir, 1, 2) + PreviewName("in/1.tif", 0)));
    EXPECT_FALSE(fs::exists(dir + "/" + PreviewName("in/2.tif", 0)));
    EXPECT_NE(ReadText(dir + "/index.html").find(",3,2,[\"not measured"), std::string::npos);
}

// A report folder that cannot be made is found before a run starts.
TEST(ReviewReport, PrepareFailsWhereTheFolderCannotBeMade) {
    TestFolder folder;
    testing::WriteText(folder / "file", "x");
    ReviewReport report(folder / "file/review");
    EXPECT_FALSE(report.Prepare());
}

}  // namespace
}  // namespace marvane
