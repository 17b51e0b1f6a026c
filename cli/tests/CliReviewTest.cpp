// The review as it lasts from run to run, corrections applied from it, and the reviews of a run
// split into shards, through the built marvane-cli on generated scans.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "batch/report/ReportRead.h"
#include "batch/tests/TestFolder.h"
#include "cli/tests/ProgramRun.h"
#include "tiffio/tests/HostileFiles.h"
#include "tools/SampleGen.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using namespace marvane::samples;
using testing::ReadText;
using testing::TestFolder;
using testing::WriteText;

using CliRun = testing::ProgramRun;

// Every file below folder with its bytes, by its path below folder.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    // Keys are paths relative to folder, so snapshots of two different folders can be compared
    // with ==. A folder that does not exist gives an empty map, because the error code takes the
    // place of an exception when the walk starts.
    std::map<std::string, std::string> files;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
        // Folders are walked but get no entry of their own, so an empty folder that appears or
        // vanishes does not show as a difference.
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = ReadText(entry.path().string());
        }
    }
    return files;
}

// The files that are in one snapshot only, or in both with other bytes.
std::vector<std::string> Differing(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
    // The result holds first the names of a that b lacks or has with other bytes, then the names
    // found in b alone, so no name comes twice. An empty result means equal snapshots. Tests that
    // compare this list get file names in a failure message, where comparing the maps would print
    // the files' bytes.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : a) {
        if (!b.count(name) || b.at(name) != bytes) names.push_back(name);
    }
    for (const auto& [name, bytes] : b) {
        if (!a.count(name)) names.push_back(name);
    }
    return names;
}

// A page decoded as the library shows it, top row first.
struct Pixels {
    // Zero width and height with no pixels mean that the page could not be read. Otherwise rgba
    // holds width * height values, and the pixel at x, y is at y * width + x.
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> rgba;
};

Pixels ReadPage(const std::string& path, int page) {
    Pixels pixels;
    // A file that does not open, a page number past the end and a failed decode give the same
    // empty Pixels, so callers tell failure by the zero size.
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return pixels;
    // libtiff counts directories from 0, as the "page" field of reports and corrections does, so
    // the number passes through unchanged.
    if (TIFFSetDirectory(tif, static_cast<tdir_t>(page))) {
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &pixels.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &pixels.height);
        pixels.rgba.resize(size_t{pixels.width} * pixels.height);
        // libtiff's plain RGBA call puts the bottom row first. Asking for the top-left origin
        // makes row 0 the top of the page, which the indexing in Cut depends on. The last argument
        // 0 lets decoding go on after an error where the library can.
        if (!TIFFReadRGBAImageOriented(tif, pixels.width, pixels.height, pixels.rgba.data(),
                                       ORIENTATION_TOPLEFT, 0)) {
            pixels = Pixels{};
        }
    }
    TIFFClose(tif);
    return pixels;
}

// The input page's pixels inside rect.
Pixels Cut(const Pixels& page, const CropRect& rect) {
    // Right and bottom are exclusive: [101, 77, 703, 1011] gives 703 - 101 = 602 columns and 1011
    // - 77 = 934 rows. The rectangle must lie inside a page that was decoded, with left <= right
    // and top <= bottom, since the sizes are unsigned and the index is not checked.
    Pixels cut;
    cut.width = rect.right - rect.left;
    cut.height = rect.bottom - rect.top;
    for (uint32_t y = rect.top; y < rect.bottom; ++y) {
        for (uint32_t x = rect.left; x < rect.right; ++x) {
            // Widening y first makes the product a size_t, so it is not cut to 32 bits on a large
            // page.
            cut.rgba.push_back(page.rgba[size_t{y} * page.width + x]);
        }
    }
    return cut;
}

std::vector<ReportEntry> ReadReport(const std::string& path) {
    // ASSERT macros need a function that returns void, so a parse error is recorded with EXPECT
    // and the entries read up to then are returned. Callers check the number of entries as well.
    std::vector<ReportEntry> entries;
    std::string error;
    EXPECT_TRUE(ReadReportJson(ReadText(path), entries, error)) << error;
    return entries;
}

const ReportEntry* Find(const std::vector<ReportEntry>& entries, const std::string& input,
                        int page) {
    // The pointer returned points into entries, so it must not outlive that vector or a change to
    // it. It is null when no entry has both this input and this page.
    for (const ReportEntry& entry : entries) {
        if (entry.page.input == input && entry.page.page == page) return &entry;
    }
    return nullptr;
}

// GoogleTest builds a new fixture for each test, so each starts with its own folder and the same
// four scans: one page in a.tif, three in b.tif, one in c.tif and one in d.tif. The totals of 6
// pages in the tests come from these, and a new scan here changes them.
class CliReview : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can take cli_ as
        // set.
        cli_ = testing::BuiltProgram("marvane-cli");
        ASSERT_FALSE(cli_.empty()) << testing::kRunThroughCtest;
        // Half-size letter pages keep the runs short under the sanitizers.
        const auto page = [](BorderShape border, uint32_t seed) {
            // The size matters beyond speed: the refused rectangles further down are chosen to lie
            // just past 850 columns or 1100 rows. The seeds 1 to 6 are distinct across the scans.
            return GeneratePage({850, 1100, border, seed});
        };
        fs::create_directories(dir_ / "in");
        // Between them the four files use both bilevel polarities, grey and colour, so a
        // correction can be checked on different pixel layouts. Three-page b.tif lets a test
        // correct one page and watch its neighbours.
        ASSERT_TRUE(WriteTiff(dir_ / "in/a.tif", {page(BorderShape::FullFrame, 1)},
                              SampleFormat::BilevelG4MinIsWhite));
        ASSERT_TRUE(WriteTiff(dir_ / "in/b.tif",
                              {page(BorderShape::FullFrame, 2), page(BorderShape::TwoSides, 3),
                               page(BorderShape::ThreeSides, 4)},
                              SampleFormat::Rgb8));
        ASSERT_TRUE(WriteTiff(dir_ / "in/c.tif", {page(BorderShape::RaggedSkewed, 5)},
                              SampleFormat::Grey8));
        ASSERT_TRUE(WriteTiff(dir_ / "in/d.tif", {page(BorderShape::None, 6)},
                              SampleFormat::BilevelG4MinIsBlack));
    }

    CliRun Cli(const std::vector<std::string>& args) const {
        // Arguments are paths relative to the test's folder, so logs, reports and messages hold
        // short names like in/b.tif that the tests can spell out.
        return testing::RunProgram(dir_.root(), cli_, args);
    }

    // The run being corrected, with its log and review.
    void FirstRun() {
        // Later runs in the tests repeat these names for the log, the review and the output
        // folder, because what they check is how a second run treats the files left here.
        const CliRun run = Cli({"-q", "-l", "run.log", "--report", "review", "in/*.tif", "out"});
        ASSERT_EQ(run.status, 0) << run.err;
    }

    TestFolder dir_;
    std::string cli_;
};

// A first run gives the outputs and review to compare with, then a second run applies three
// corrections. The corrected pages are checked by pixels against the input, the rest against the
// first run.
TEST_F(CliReview, CorrectedPagesHoldExactlyTheirRectanglesAndNothingElseChanges) {
    FirstRun();
    // Both are read before the second run, which writes into the same folders and replaces what is
    // there.
    const auto outputsBefore = Snapshot(dir_ / "out");
    const auto reviewBefore = ReadReport(dir_ / "review/report.json");
    ASSERT_EQ(reviewBefore.size(), 6u);

    // Page 1 of b.tif (colour), the grey page of c.tif and a bilevel page kept whole before.
    const CropRect rgb{101, 77, 703, 1011}, grey{3, 0, 850, 1099}, bilevel{0, 0, 850, 1100};
    // The text must keep the same numbers as the constants above, in the order left, top, right,
    // bottom. The page of b.tif becomes 602 x 934, that of c.tif loses its first 3 columns and
    // last row and becomes 847 x 1099, and that of d.tif stays at its full 850 x 1100.
    WriteText(dir_ / "fix.json",
              "{\"corrections\": [\n"
              " {\"input\": \"in/b.tif\", \"page\": 1, \"written\": [101, 77, 703, 1011]},\n"
              " {\"input\": \"in/c.tif\", \"page\": 0, \"written\": [3, 0, 850, 1099]},\n"
              " {\"input\": \"in/d.tif\", \"page\": 0, \"written\": [0, 0, 850, 1100]}\n"
              "]}\n");
    // The outputs exist already and no option asks to overwrite them: having a correction is what
    // gets a file written again. The log checked below therefore names b.tif, c.tif and d.tif but
    // not a.tif.
    const CliRun run = Cli({"-q", "-l", "run.log", "--report", "review", "--corrections",
                            "fix.json", "in/*.tif", "out"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("3 corrected pages in 3 files.\n"), std::string::npos) << run.out;

    // Each corrected page holds exactly its rectangle of the input, pixel for pixel.
    for (const auto& [input, page, rect] :
         {std::tuple{"b.tif", 1, rgb}, std::tuple{"c.tif", 0, grey},
          std::tuple{"d.tif", 0, bilevel}}) {
        // The same page index serves for output and input, so this also checks that a corrected
        // page keeps its place in the file.
        const Pixels written = ReadPage(dir_ / ("out/" + std::string(input)), page);
        const Pixels expected = Cut(ReadPage(dir_ / ("in/" + std::string(input)), page), rect);
        // The sizes are compared apart from the pixels, because two pages of different shape can
        // hold equally long pixel lists. The pixels go through EXPECT_TRUE so that a failure does
        // not print hundreds of thousands of numbers.
        EXPECT_EQ(written.width, expected.width) << input;
        EXPECT_EQ(written.height, expected.height) << input;
        EXPECT_TRUE(written.rgba == expected.rgba) << input;
    }
    // The other pages of b.tif as a run writes them; the files without a correction untouched.
    for (const int page : {0, 2}) {
        const std::string earlier = dir_ / "earlier-b.tif";
        // ReadPage needs a file, so the earlier bytes of b.tif go back to disk, outside out so
        // that the next snapshot of that folder is not affected. Pages 0 and 2 must be compared by
        // pixels, since the file around them has changed.
        WriteText(earlier, outputsBefore.at("b.tif"));
        const Pixels now = ReadPage(dir_ / "out/b.tif", page);
        const Pixels before = ReadPage(earlier, page);
        EXPECT_EQ(now.width, before.width);
        EXPECT_TRUE(now.rgba == before.rgba) << "page " << page;
    }
    const auto outputsAfter = Snapshot(dir_ / "out");
    // A file without a correction must keep its bytes, not just its pixels. The check on b.tif
    // after it shows that the second run did write.
    EXPECT_EQ(outputsAfter.at("a.tif"), outputsBefore.at("a.tif"));
    EXPECT_NE(outputsAfter.at("b.tif"), outputsBefore.at("b.tif"));

    // The log tells of the files written again; the review of the corrected pages, in place.
    EXPECT_EQ(ReadText(dir_ / "run.log"),
              "Starting file: in/b.tif\nProcessed 3 images in in/b.tif\n"
              "Starting file: in/c.tif\nProcessed 1 images in in/c.tif\n"
              "Starting file: in/d.tif\nProcessed 1 images in in/d.tif\n");
    const auto reviewAfter = ReadReport(dir_ / "review/report.json");
    // Stopping here on a different size keeps the loop below from indexing past the end of
    // reviewBefore.
    ASSERT_EQ(reviewAfter.size(), reviewBefore.size());
    for (size_t i = 0; i < reviewAfter.size(); ++i) {
        const ReportEntry& now = reviewAfter[i];
        const ReportEntry& before = reviewBefore[i];
        EXPECT_EQ(now.page.input, before.page.input);
        EXPECT_EQ(now.page.page, before.page.page);
        // c.tif and d.tif have one page each, so the name is enough for them, while b.tif needs
        // its page number too.
        const bool corrected = (now.page.input == "in/b.tif" && now.page.page == 1) ||
                               now.page.input == "in/c.tif" || now.page.input == "in/d.tif";
        EXPECT_EQ(now.page.decision.corrected, corrected) << now.json;
        if (!corrected) {
            // This holds for pages 0 and 2 of b.tif as well, whose file was written again: their
            // entries must come out as the same text.
            EXPECT_EQ(now.json, before.json);
        }
    }
    // The review gives the rectangle in the input page's coordinates, as the corrections file
    // does.
    EXPECT_EQ(Find(reviewAfter, "in/b.tif", 1)->page.decision.written, rgb);
    EXPECT_NE(Find(reviewAfter, "in/b.tif", 1)->json.find("\"corrected\": true"),
              std::string::npos);
    for (const ReportEntry& entry : reviewAfter) {
        EXPECT_TRUE(fs::exists(dir_ / ("review/" + entry.thumbnail))) << entry.thumbnail;
    }
}

// Each case runs the same command with a different corrections file, and the outputs, review and
// log must afterwards equal those of the first run. One bad correction refuses the whole file,
// also when the one before it is good.
TEST_F(CliReview, ABadCorrectionIsRefusedAndNothingChanges) {
    FirstRun();
    WriteText(dir_ / "in/notes.txt", "not a scan");
    // These are taken once, before the loop, so a change made by one case also shows in the cases
    // after it.
    const auto outputs = Snapshot(dir_ / "out");
    const auto review = Snapshot(dir_ / "review");
    const std::string log = ReadText(dir_ / "run.log");
    // The brackets are balanced, 200 opened and 200 closed, so it is the depth that must be
    // refused and not the syntax.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // Each case checks its own message as well as the refusal, so that a file refused for another
    // reason fails the test. Several sit right at a limit: 851 is one column past the page's 850,
    // 1101 one row past its 1100, page 3 one past the last of 0 to 2, and [9, 1, 9, 9] has left
    // equal to right.
    const struct {
        const char* name;
        std::string file;  // the corrections file's text; empty: no file at all
        const char* said;  // part of the message
    } cases[] = {
        {"no file", "", "does not exist"},
        {"not JSON", "corrections: b.tif 1", "line 1, column 1: expected '{'"},
        {"cut short", "{\"corrections\": [{\"input\": \"in/b.tif\"", "line 1, column"},
        {"nested too deeply", "{\"corrections\": " + deep + "}", "nested too deeply"},
        {"trailing comma",
         "{\"corrections\": [{\"input\": \"in/b.tif\", \"page\": 0, \"written\": [1, 1, 9, 9]},]}",
         "not a JSON value"},
        {"another field at the top", "{\"corrections\": [], \"pages\": []}",
         "a field \"pages\" that a corrections file does not have"},
        {"no list", "{}", "no \"corrections\" list"},
        {"a page that is a string",
         "{\"corrections\": [{\"input\": \"in/b.tif\", \"page\": \"1\", \"written\": [1, 1, 9, "
         "9]}]}",
         "correction 1 (\"input\": \"in/b.tif\"): its \"page\" is missing or not a page number"},
        {"a fraction",
         "{\"corrections\": [{\"input\": \"in/b.tif\", \"page\": 1, \"written\": [1.5, 1, 9, 9]}]}",
         "not four whole numbers"},
        {"a negative side",
         "{\"corrections\": [{\"input\": \"in/b.tif\", \"page\": 1, \"written\": [-1, 1, 9, 9]}]}",
         "not four whole numbers"},
        {"three sides",
         "{\"corrections\": [{\"input\": \"in/b.tif\", \"page\": 1, \"written\": [1, 1, 9]}]}",
         "not four numbers"},
        {"empty",
         "{\"corrections\": [{\"input\": \"in/b.tif\", \"page\": 1, \"written\": [9, 1, 9, 9]}]}",
         "is empty"},
        {"outside the page",
         "{\"corrections\": [{\"input\": \"in/b.tif\", \"page\": 1, \"written\": [0, 0, 851, 9]}]}",
         "correction 1 (\"input\": \"in/b.tif\", \"page\": 1): the rectangle [0, 0, 851, 9] lies "
         "outside the page, which is 850 x 1100 pixels"},
        {"a page the file lacks",
         "{\"corrections\": [{\"input\": \"in/b.tif\", \"page\": 3, \"written\": [0, 0, 9, 9]}]}",
         "the file has no such page (it has 3 pages, 0 to 2)"},
        {"a file the run does not list",
         "{\"corrections\": [{\"input\": \"in/z.tif\", \"page\": 0, \"written\": [0, 0, 9, 9]}]}",
         "the run does not list this file"},
        {"the second of two is wrong",
         "{\"corrections\": [{\"input\": \"in/a.tif\", \"page\": 0, \"written\": [0, 0, 9, 9]},\n"
         " {\"input\": \"in/c.tif\", \"page\": 0, \"written\": [0, 0, 9, 1101]}]}",
         "correction 2 (\"input\": \"in/c.tif\", \"page\": 0): the rectangle"},
        {"a page twice",
         "{\"corrections\": [{\"input\": \"in/a.tif\", \"page\": 0, \"written\": [0, 0, 9, 9]},\n"
         " {\"input\": \"in/a.tif\", \"page\": 0, \"written\": [0, 0, 8, 8]}]}",
         "corrected twice, also by correction 1"},
        {"a name twice",
         "{\"corrections\": [{\"input\": \"in/a.tif\", \"input\": \"in/b.tif\", \"page\": 0, "
         "\"written\": [0, 0, 9, 9]}]}",
         "the name \"input\" twice"},
        {"a byte that is not UTF-8", "{\"corrections\": [{\"input\": \"in/\xff.tif\"}]}",
         "not UTF-8"},
        {"a field corrections lack",
         "{\"corrections\": [{\"input\": \"in/a.tif\", \"page\": 0, \"written\": [0, 0, 9, 9], "
         "\"whole\": true}]}",
         "a field \"whole\" that corrections do not have"},
    };
    for (const auto& c : cases) {
        // Without this the text of the case before would still be there, and a case meant to have
        // no file would find one.
        fs::remove(dir_ / "fix.json");
        if (!c.file.empty()) WriteText(dir_ / "fix.json", c.file);
        const CliRun run = Cli({"-q", "-l", "run.log", "--report", "review", "--corrections",
                                "fix.json", "in/*.tif", "out"});
        // Status 2 is the one for a request refused before work starts, apart from 3, which a
        // finished run gives when pages had problems.
        EXPECT_EQ(run.status, 2) << c.name;
        EXPECT_NE(run.err.find("marvane-cli: the corrections in fix.json cannot be applied: "),
                  std::string::npos)
            << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << c.name;
        EXPECT_EQ(Snapshot(dir_ / "out"), outputs) << c.name;
        EXPECT_EQ(Snapshot(dir_ / "review"), review) << c.name;
        EXPECT_EQ(ReadText(dir_ / "run.log"), log) << c.name;
    }
    // A folder or a pipe in the file's place is refused without waiting for it.
    fs::create_directories(dir_ / "folder.json");
    // Opening a pipe to read blocks until something opens it to write, and nothing here does. A
    // program that opened the file before checking its kind would hang the test.
    ASSERT_EQ(mkfifo((dir_ / "pipe.json").c_str(), 0600), 0);
    for (const auto& [file, said] : {std::pair{"folder.json", "it is a folder"},
                                     std::pair{"pipe.json", "not a regular file"}}) {
        const CliRun run = Cli({"-q", "--corrections", file, "in/*.tif", "out"});
        EXPECT_EQ(run.status, 2) << file;
        EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
        EXPECT_EQ(Snapshot(dir_ / "out"), outputs) << file;
    }
    // Corrections replace outputs, and an input only with --in-place, as a run does.
    WriteText(dir_ / "fix.json",
              "{\"corrections\": [{\"input\": \"in/a.tif\", \"page\": 0, \"written\": [0, 0, 9, "
              "9]}]}");
    // The correction just written is a valid one, so the refusal below can come only from where
    // the output would go.
    const auto inputs = Snapshot(dir_ / "in");
    // With in as the output folder, the output of in/a.tif is in/a.tif itself.
    const CliRun inPlace = Cli({"-q", "--corrections", "fix.json", "in/*.tif", "in"});
    EXPECT_EQ(inPlace.status, 2) << inPlace.err;
    EXPECT_NE(inPlace.err.find("--in-place"), std::string::npos) << inPlace.err;
    EXPECT_EQ(Snapshot(dir_ / "in"), inputs);
}

// The second runs name the same log and review as the first. Opening either for writing before
// knowing that there is work would empty it, which the comparisons below would show.
TEST_F(CliReview, ARunWithNothingToDoLeavesTheLogAndReviewAsTheyWere) {
    FirstRun();
    const auto review = Snapshot(dir_ / "review");
    const std::string log = ReadText(dir_ / "run.log");
    // Every output is there: nothing to do. A pattern that matches nothing, and a run that is
    // refused before it starts (its input folder mistyped), do nothing either.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"in/*.tif", "out"},
                                                 {"in/*.tiff", "out"},
                                                 {"inn/*.tif", "out"}}) {
        // The options are the same for the three runs, and the pattern and output folder that
        // differ follow them.
        std::vector<std::string> all = {"-q", "-l", "run.log", "--report", "review"};
        all.insert(all.end(), args.begin(), args.end());
        const CliRun run = Cli(all);
        // A pattern with no match in a folder that exists is a run with nothing to do and ends
        // with 0. A folder that does not exist is an error and ends with 2.
        EXPECT_EQ(run.status, args[0] == "inn/*.tif" ? 2 : 0) << run.err;
        EXPECT_EQ(ReadText(dir_ / "run.log"), log) << args[0];
        EXPECT_EQ(Snapshot(dir_ / "review"), review) << args[0];
    }
    // The first case is run once more to check what the user is told about the log and the review
    // being left alone.
    const CliRun again = Cli({"-q", "-l", "run.log", "--report", "review", "in/*.tif", "out"});
    EXPECT_NE(again.out.find("Nothing was done: the log of the earlier run was left as it was.\n"),
              std::string::npos)
        << again.out;
    EXPECT_NE(again.out.find("Nothing to review: the report in review/index.html was left as it "
                             "was\n"),
              std::string::npos)
        << again.out;
}

// Removing one output makes the next run do that file alone. Its review must still hold the pages
// of the files it skips, which it takes from the earlier report.
TEST_F(CliReview, AResumedRunsReviewCoversEveryPage) {
    FirstRun();
    const auto before = ReadReport(dir_ / "review/report.json");
    // b.tif has 3 of the 6 pages, so 3 are measured again and the other 3, from a.tif, c.tif and
    // d.tif, come from the earlier report. The message checked below counts them so.
    fs::remove(dir_ / "out/b.tif");
    const CliRun run = Cli({"-q", "-l", "run.log", "--report", "review", "in/*.tif", "out"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(
        run.out.find("Report of 6 pages in review/index.html (3 of them as the earlier report "
                     "has them): "),
        std::string::npos)
        << run.out;
    const auto after = ReadReport(dir_ / "review/report.json");
    ASSERT_EQ(after.size(), before.size());
    // The texts are compared whole, so an entry must not hold anything that differs from one run
    // to the next, such as a time.
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].json, before[i].json);
    EXPECT_EQ(ReadText(dir_ / "review/index.html").find("Skipping"), std::string::npos);
    // Every picture the page shows is there, and no other.
    std::vector<std::string> pictures, shown;
    for (const auto& entry : fs::directory_iterator(dir_ / "review/thumbs")) {
        // The folder is put back in front of the name because the entries give their pictures
        // relative to the review folder.
        pictures.push_back("thumbs/" + entry.path().filename().string());
    }
    for (const ReportEntry& entry : after) shown.push_back(entry.thumbnail);
    // A directory is listed in no fixed order, so both lists are sorted. Comparing them as lists
    // finds a missing picture, a leftover one and one that two entries share.
    std::sort(pictures.begin(), pictures.end());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(pictures, shown);
    // The log is this run's: the skipped files, then b.tif.
    EXPECT_EQ(ReadText(dir_ / "run.log"),
              "Skipping file that exists: out/a.tif\nStarting file: in/b.tif\n"
              "Processed 3 images in in/b.tif\nSkipping file that exists: out/c.tif\n"
              "Skipping file that exists: out/d.tif\n");
}

// The run is started without waiting, signalled once its first output is there, and then resumed.
// The review must match the outputs after the signal and cover the whole list after the second
// run.
TEST_F(CliReview, ARunEndedBySigtermWritesTheReviewOfWhatItDid) {
    // There must be enough files that two threads still have work left when the signal arrives.
    // The check on written below fails the test if they do not.
    constexpr int kFiles = 24;
    fs::create_directories(dir_ / "many");
    for (int i = 0; i < kFiles; ++i) {
        // The leading zero makes the order by name the order by number: 7 gives p07.tif and 12
        // gives p12.tif.
        const std::string name = std::string(i < 10 ? "p0" : "p") + std::to_string(i) + ".tif";
        const auto page = [i](uint32_t k) {
            // File i takes seeds 100 + 2i and 101 + 2i, so no two pages share one: file 0 has 100
            // and 101, file 1 has 102 and 103, and the last, file 23, has 146 and 147.
            return GeneratePage(
                {850, 1100, BorderShape::FullFrame, static_cast<uint32_t>(100 + 2 * i + k)});
        };
        ASSERT_TRUE(WriteTiff(dir_ / ("many/" + name), {page(0), page(1)},
                              SampleFormat::BilevelG4MinIsWhite));
    }
    const pid_t pid = testing::StartProgram(
        cli_, dir_.root(), {"-q", "-j", "2", "--report", "review", "many/*.tif", "out"});
    ASSERT_GT(pid, 0);
    // Waiting for a finished output makes sure that there is something to review. The wait gives
    // up after 6000 tries of 5 ms, about 30 seconds, so a run that writes nothing cannot hang the
    // test here.
    for (int tries = 0; tries < 6000 && !fs::exists(dir_ / "out/p00.tif"); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // This is true only if the program exited by itself, so it must have caught the signal. A
    // process killed by SIGTERM would fail here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    size_t written = 0;
    for (const auto& entry : fs::directory_iterator(dir_ / "out")) {
        // A name that starts with a dot would be a file not yet under its own name, so finding one
        // means that the run stopped in the middle of a write.
        ASSERT_NE(entry.path().filename().string().front(), '.') << entry.path();
        ++written;
    }
    ASSERT_LT(written, static_cast<size_t>(kFiles)) << "the run ended before the signal";
    // One record a page done, and every file of the review whole under its own name.
    EXPECT_EQ(ReadReport(dir_ / "review/report.json").size(), 2 * written);
    EXPECT_TRUE(fs::exists(dir_ / "review/index.html"));
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "review")) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
    // The run resumed: the review covers every page.
    const CliRun rest = Cli({"-q", "--report", "review", "many/*.tif", "out"});
    ASSERT_EQ(rest.status, 0) << rest.err;
    // The 48 entries are those kept from the interrupted run together with those of the files done
    // now.
    EXPECT_EQ(ReadReport(dir_ / "review/report.json").size(), static_cast<size_t>(2 * kFiles));
}

// One run over the whole list gives the review to expect. Three shards of the same list are then
// reviewed apart and merged, and the result must equal it byte for byte.
TEST_F(CliReview, ShardsReviewsMergedAreOneRunsReview) {
    // The shards below use the same pattern and output folder as this run, because the entries
    // hold the input and output paths and would otherwise differ.
    const CliRun one = Cli({"-q", "-n", "--report", "one", "in/*.tif", "out"});
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        const CliRun run =
            Cli({"-q", "-n", "--shard", shard, "--report", "split", "in/*.tif", "out"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const CliRun merged = Cli({"--merge-reports", "split", "3"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, "3 shard reviews joined into split: 6 pages.\n");
    // The snapshots take in the page, the JSON and the pictures, so the merge must bring the
    // shards' pictures together too.
    const auto whole = Snapshot(dir_ / "one");
    auto joined = Snapshot(dir_ / "split");
    for (auto it = joined.begin(); it != joined.end();) {
        // The shards' own folders, such as 2-of-3, stay below split and have no match in one, so
        // they are left out. erase returns the next element, which keeps the iterator valid while
        // the map shrinks.
        it = it->first.find("-of-3/") != std::string::npos ? joined.erase(it) : std::next(it);
    }
    EXPECT_EQ(joined, whole);

    // A shard that has not ended is named at the review's top, and the merge says so.
    fs::remove(dir_ / "split/2-of-3/shard.done");
    // Shard 2's report.json is still there and only its shard.done was removed, so this shows that
    // the merge goes by that marker. It ends with 1 but writes the review all the same.
    const CliRun part = Cli({"--merge-reports", "split", "3"});
    EXPECT_EQ(part.status, 1);
    EXPECT_NE(part.err.find("shard 2 of 3 has not ended"), std::string::npos) << part.err;
    const std::string html = ReadText(dir_ / "split/index.html");
    EXPECT_NE(html.find("This review covers only part of the run"), std::string::npos);
    // The other shards' pages are all there.
    ASSERT_GT(ReadReport(dir_ / "split/2-of-3/report.json").size(), 0u);
    // The check before this one matters: if shard 2 had no pages, the totals would agree without
    // showing that the merge had left it out.
    EXPECT_EQ(ReadReport(dir_ / "split/report.json").size(),
              6u - ReadReport(dir_ / "split/2-of-3/report.json").size());
}

// A stand-in for Slurm's sbatch, for the cluster's submitter: runs each job at once in the
// folder it is asked from, an array's tasks one after the other (but those named in
// LOSE_TASKS, which never run), a job that depends on another once that one has ended; prints the
// job's id, notes each call in sbatch.calls beside itself, and with --wait ends with the job's
// highest status.
// clang-format off
constexpr const char* kSbatch = R"sh(#!/bin/bash
set -u
here="$(dirname "$0")"
echo "$*" >>"$here/sbatch.calls"
id=$((100 + $(wc -l <"$here/sbatch.calls")))
array="" output="" wrap="" after="" wait=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --array=*) array="${1#--array=}" ;;
    --output=*) output="${1#--output=}" ;;
    --dependency=afterany:*) after="${1#--dependency=afterany:}" ;;
    --wrap) wrap="$2"; shift ;;
    --wait) wait=1 ;;
    --*) ;;
    *) break ;;
  esac
  shift
done
echo "$id"
for _ in $(seq 1 3000); do [[ -z "$after" || -e "$here/ended.$after" ]] && break; sleep 0.05; done
status=0
if [[ -n "$wrap" ]]; then
  sh -c "$wrap" >"${output//%j/$id}" 2>&1 || status=$?
else
  last="${array#1-}"
  for ((k = 1; k <= last; k++)); do
    if [[ " ${LOSE_TASKS:-} " == *" $k "* ]]; then status=1; continue; fi
    SLURM_ARRAY_TASK_ID=$k SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=$last \
      SLURM_ARRAY_TASK_COUNT=$last bash "$@" >"marvane-${id}_$k.out" 2>&1 ||
      { s=$?; if ((s > status)); then status=$s; fi; }
  done
fi
touch "$here/ended.$id"
[[ $wait -eq 1 ]] || status=0
exit $status
)sh";
// clang-format on

// The cluster's submitter, with the stand-in for sbatch: the step it submits after the array
// joins the shards' logs and reviews into those one run writes, however the array ended, and
// names a shard that never ran.
TEST_F(CliReview, ClusterSubmitMergesTheShardsLogsAndReviews) {
    // The submitter is run twice with the script above in place of sbatch, once with every task
    // and once with task 2 lost. What it leaves is compared with one unsplit run.
    const char* source = std::getenv("MARVANE_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "run through ctest, which sets MARVANE_SOURCE_DIR";
    const std::string submit = std::string(source) + "/cluster/submit";
    const CliRun one = Cli({"-q", "-l", "one.log", "--report", "one", "in/*.tif", "out"});
    ASSERT_EQ(one.status, 0) << one.err;
    // The folder is moved and not written elsewhere from the start, so that the entries in one
    // name out/ just as the shards' entries will. Left in place, the outputs would also make the
    // shards skip their files.
    fs::rename(dir_ / "out", dir_ / "one-out");

    WriteText(dir_ / "slurm/sbatch", kSbatch);
    fs::permissions(dir_ / "slurm/sbatch", fs::perms::owner_all);
    // This is a copy, because the pointer from getenv may not outlast the setenv below, and the
    // old value is needed to put PATH back.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    // The colon is part of the joined name, so the result reads as the slurm folder, a colon and
    // the old path. Standing first, this folder's sbatch is found before one installed on the
    // machine.
    setenv("PATH", ((dir_ / "slurm:") + path).c_str(), 1);
    // The tests' own build is named here so that the jobs run the same program as the reference
    // run.
    setenv("MARVANE_CLI", cli_.c_str(), 1);
    const CliRun split = testing::RunProgram(
        dir_.root(), submit,
        {"-n", "3", "--wait", "-l", "run.log", "--report", "split", "in/*.tif", "out"});
    // A task of the second array that never runs: the merge runs all the same (and its folder's
    // name reaches it as it is).
    setenv("LOSE_TASKS", "2", 1);
    // The space, the ampersand and the tab would split or end a command if the name went unquoted
    // into the text for --wrap, which the script runs through sh -c. The output folder is a new
    // one, so that no file is skipped as done.
    const CliRun lost = testing::RunProgram(
        dir_.root(), submit,
        {"-n", "3", "-l", "lost.log", "--report=lost &\tfound", "in/*.tif", "out-lost"});
    // The variables belong to the test process and would carry over to later tests. They are put
    // back before the first check on these runs, since a failed ASSERT leaves the function at
    // once.
    unsetenv("LOSE_TASKS");
    unsetenv("MARVANE_CLI");
    setenv("PATH", path.c_str(), 1);

    ASSERT_EQ(split.status, 0) << split.out << split.err;
    EXPECT_NE(
        split.out.find(
            "joins the logs into run.log and the reviews into split when the array has ended"),
        std::string::npos)
        << split.out;
    // Equal bytes mean that the joined log follows the order of the whole list, whichever shard
    // did a file.
    EXPECT_EQ(ReadText(dir_ / "run.log"), ReadText(dir_ / "one.log"));
    auto joined = Snapshot(dir_ / "split");
    for (auto it = joined.begin(); it != joined.end();) {
        it = it->first.find("-of-3/") != std::string::npos ? joined.erase(it) : std::next(it);
    }
    EXPECT_EQ(Differing(joined, Snapshot(dir_ / "one")), std::vector<std::string>{});
    EXPECT_EQ(Differing(Snapshot(dir_ / "out"), Snapshot(dir_ / "one-out")),
              std::vector<std::string>{});
    // The merge was submitted to start once the array had ended, however it ended.
    const std::string calls = ReadText(dir_ / "slurm/sbatch.calls");
    // The script numbers its calls from 101, so the first array is 101. With afterany Slurm starts
    // the merge however that job ended, whereas afterok would leave it out after a failed shard.
    EXPECT_NE(calls.find("--dependency=afterany:101 --wrap"), std::string::npos) << calls;

    EXPECT_EQ(lost.status, 0) << lost.err;  // submitted, without waiting
    EXPECT_NE(lost.out.find("joins the logs into lost.log and the reviews into lost &\tfound when"),
              std::string::npos)
        << lost.out;
    EXPECT_FALSE(fs::exists(dir_ / "lost.log"));  // never a log that looks whole
    EXPECT_NE(
        ReadText(dir_ / "lost &\tfound/index.html").find("This review covers only part of the run"),
        std::string::npos);
    // Each submission calls sbatch twice, for the array and then for the merge: 101 and 102 the
    // first time, 103 and 104 the second. Another call in the submitter would change this name.
    const std::string merged = ReadText(dir_ / "marvane-merge-104.out");
    EXPECT_NE(merged.find("shard 2 of 3"), std::string::npos) << merged;
    // The lost shard left no report to count, so its size is taken from the first submission,
    // which split the same list into the same 3 shards.
    EXPECT_EQ(ReadReport(dir_ / "lost &\tfound/report.json").size(),
              6u - ReadReport(dir_ / "split/2-of-3/report.json").size());
}

// A run's problems are the review's too: the shards' reviews merged list them as the one run's
// review does, file by file in list order.
TEST_F(CliReview, ShardsReviewsMergedKeepTheRunsProblems) {
    // By name b2.tif falls between b.tif and c.tif, and e.tif comes last. The problems thus lie in
    // the middle and at the end of the list, which tests the order in which the merge puts them.
    ASSERT_TRUE(hostile::WriteBytes(dir_ / "in/b2.tif",
                                    hostile::OnePageTiff(hostile::CorruptGroup4Strip())));
    ASSERT_TRUE(
        hostile::WriteBytes(dir_ / "in/e.tif", hostile::OnePageTiff(hostile::PackBitsOverrun())));
    const CliRun one = Cli({"-q", "-n", "--report", "one", "in/*.tif", "out"});
    ASSERT_EQ(one.status, 3) << one.err;  // finished, with pages that had problems
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        const CliRun run =
            Cli({"-q", "-n", "--shard", shard, "--report", "split", "in/*.tif", "out"});
        // A shard ends with 3 only if one of the two damaged files fell to it, so both values are
        // right here.
        ASSERT_TRUE(run.status == 0 || run.status == 3) << run.err;
    }
    const CliRun merged = Cli({"--merge-reports", "split", "3"});
    // The merge reports on the joining alone: it ends with 0 although shards ended with 3.
    ASSERT_EQ(merged.status, 0) << merged.err;
    std::vector<ReportEntry> pages;
    std::vector<RunProblem> problems;
    std::string error;
    ASSERT_TRUE(ReadReportJson(ReadText(dir_ / "one/report.json"), pages, error, &problems))
        << error;
    // The size must be settled first, since the next lines index both elements.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].file, "in/b2.tif");
    EXPECT_EQ(problems[1].file, "in/e.tif");
    // The one run's report was just shown to list both problems in order, so equal bytes prove the
    // same for the merged one.
    EXPECT_EQ(ReadText(dir_ / "split/report.json"), ReadText(dir_ / "one/report.json"));
    EXPECT_EQ(ReadText(dir_ / "split/index.html"), ReadText(dir_ / "one/index.html"));
}

}  // namespace
}  // namespace marvane
