// Corrections applied to pages of every route a page can take, their report records, and the
// strict reader of the JSON they come in.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "batch/plan/RunPlan.h"
#include "batch/report/Corrections.h"
#include "batch/report/JsonRead.h"
#include "batch/report/ReviewReport.h"
#include "batch/tests/RunRecorders.h"
#include "batch/tests/TestFolder.h"
#include "batch/tests/TinyTiff.h"
#include "tiffio/tests/JpegTestFiles.h"
#include "tools/SampleGen.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using testing::TestFolder;

// Runs a small folder of TIFF files through the batch, then runs chosen pages again with
// hand-given rectangles and compares the decoded output with the same cut of the input. The
// fixture writes the inputs, Plan() checks corrections against the current file list, and Run()
// carries out either a plain run or a planned correction run, with both reporting into one review
// folder. Order matters: outputs and report entries of a plain run must exist before a test can
// tell what a correction run left alone. The remaining tests feed the JSON readers malformed,
// damaged and round-tripped text, and need no folder.
struct Pixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> rgba;
    bool operator==(const Pixels&) const = default;
};

// Decodes the whole page to 32-bit RGBA through libtiff and then copies out the cut, so pages
// stored in different layouts can be compared alike. The right and bottom of rect are exclusive:
// {5, 7, 290, 400} gives 285 by 393 pixels. A file, page or image that cannot be read gives an
// empty Pixels.
Pixels ReadPage(const std::string& path, int page, const CropRect* rect = nullptr) {
    Pixels pixels;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return pixels;
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> all;
    if (TIFFSetDirectory(tif, static_cast<tdir_t>(page))) {
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        all.resize(size_t{width} * height);
        // The top-left orientation puts row 0 at the top, as CropRect counts rows; libtiff's plain
        // RGBA call starts at the bottom row, and the cut would then be taken from the wrong end.
        if (!TIFFReadRGBAImageOriented(tif, width, height, all.data(), ORIENTATION_TOPLEFT, 0)) {
            all.clear();
        }
    }
    TIFFClose(tif);
    if (all.empty()) return pixels;
    const CropRect whole{0, 0, width, height};
    const CropRect& cut = rect ? *rect : whole;
    pixels.width = cut.right - cut.left;
    pixels.height = cut.bottom - cut.top;
    for (uint32_t y = cut.top; y < cut.bottom; ++y) {
        for (uint32_t x = cut.left; x < cut.right; ++x) {
            // The index steps by the width of the full page, not of the cut, and is widened to
            // size_t before the multiplication.
            pixels.rgba.push_back(all[size_t{y} * width + x]);
        }
    }
    return pixels;
}

// A 16-bit grey page with a dark frame: cropped on its stored samples, in its own layout.
void WriteGrey16(const std::string& path, uint32_t width, uint32_t height) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 32);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint16_t> row(width);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The frame is 20 pixels on each side. Adding 20 on the left of the comparison, rather
            // than subtracting it from an unsigned size, keeps a page smaller than 20 from
            // wrapping round. At 300 by 400 the frame runs from 1000 to 1299 across and the inside
            // from 59980 down to 59621.
            const bool frame = y < 20 || y + 20 >= height || x < 20 || x + 20 >= width;
            row[x] = frame ? static_cast<uint16_t>(1000 + x) : static_cast<uint16_t>(60000 - y);
        }
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    }
    TIFFClose(tif);
}

class Corrections : public ::testing::Test {
protected:
    // Writes four files holding five pages: two in jpeg.tif and one in each of the others. Tests
    // that count report entries or processed files depend on these numbers.
    void SetUp() override {
        fs::create_directories(dir_ / "in");
        testfiles::JpegSpec grey;
        grey.colour = false;
        testfiles::WriteJpegTiff(dir_ / "in/jpeg.tif", grey, {1, 2});
        WriteGrey16(dir_ / "in/deep.tif", 300, 400);
        ASSERT_TRUE(testing::WriteTinyTiff(dir_ / "in/tiny.tif", {testing::TinyPage::Grey}));
        ASSERT_TRUE(samples::WriteTiff(
            dir_ / "in/untouched.tif",
            {samples::GeneratePage({425, 550, samples::BorderShape::FullFrame, 7})},
            samples::SampleFormat::Grey8));
        options_.inputSpec = dir_ / "in/*.tif";
        options_.outputFolder = dir_ / "out/";
        options_.thumbnailWidth = ReviewReport::kThumbnailWidth;
    }

    // Runs the list with a review in review/, as the command line does.
    RunResult Run(const CorrectionRun* corrections) {
        RunPlan plan(options_);
        // Each call opens a new report on the same folder. After a correction run, report.json
        // therefore still holds the entries of files that only the earlier plain run processed.
        ReviewReport report(dir_ / "review");
        EXPECT_TRUE(report.Prepare());
        std::vector<std::string> inputs;
        // The report is given every listed input, also when only some of them are about to be
        // corrected.
        for (const FileJob& file : plan.Files()) inputs.push_back(file.input);
        report.SetInputs(inputs);
        const RunResult result =
            corrections ? RunCorrections(*corrections, plan.Options(), report) : plan.Run(report);
        std::string error;
        EXPECT_TRUE(report.Write(error)) << error;
        return result;
    }

    // Builds a new RunPlan each time, so a file the test has added since SetUp() is found too. The
    // result keeps what was checked here; a later change to the files does not alter it.
    CorrectionRun Plan(const std::vector<Correction>& corrections) {
        CorrectionRun run;
        std::string error;
        EXPECT_TRUE(PlanCorrections(corrections, RunPlan(options_).Files(), run, error)) << error;
        return run;
    }

    TestFolder dir_;
    RunOptions options_;
};

TEST_F(Corrections, EachRouteWritesExactlyTheRectangle) {
    Run(nullptr);
    // Kept as bytes rather than pixels, to show later that the correction run did not even rewrite
    // the file differently.
    const std::string untouched = testing::ReadText(dir_ / "out/untouched.tif");
    const std::string in = dir_ / "in/";
    // The JPEG page's left and top fall inside blocks of 8: they move out to 8 and 16.
    const CropRect jpeg{13, 21, 400, 530}, jpegOnGrid{8, 16, 400, 530};
    const CropRect deep{5, 7, 290, 400}, tiny{1, 1, 15, 11};
    // Pages are counted from 0 here, so the 1 for jpeg.tif is its second page.
    const CorrectionRun corrections =
        Plan({{in + "jpeg.tif", 1, jpeg}, {in + "deep.tif", 0, deep}, {in + "tiny.tif", 0, tiny}});
    const RunResult result = Run(&corrections);
    EXPECT_EQ(result.filesProcessed, 3);
    EXPECT_EQ(result.pagesWithProblems, 0);

    // The match must be exact although the page is JPEG; decoding and compressing it again would
    // normally shift some pixel values.
    EXPECT_EQ(ReadPage(dir_ / "out/jpeg.tif", 1), ReadPage(in + "jpeg.tif", 1, &jpegOnGrid));
    EXPECT_EQ(ReadPage(dir_ / "out/deep.tif", 0), ReadPage(in + "deep.tif", 0, &deep));
    EXPECT_EQ(ReadPage(dir_ / "out/tiny.tif", 0), ReadPage(in + "tiny.tif", 0, &tiny));
    EXPECT_EQ(testing::ReadText(dir_ / "out/untouched.tif"), untouched);

    std::vector<ReportEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadReportJson(testing::ReadText(dir_ / "review/report.json"), entries, error))
        << error;
    ASSERT_EQ(entries.size(), 5u);
    for (const ReportEntry& entry : entries) {
        // The first JPEG page lies in a file that is written again, yet its own entry must not be
        // marked as corrected.
        const bool corrected = entry.page.input != in + "untouched.tif" &&
                               !(entry.page.input == in + "jpeg.tif" && entry.page.page == 0);
        EXPECT_EQ(entry.page.decision.corrected, corrected) << entry.json;
        if (entry.page.input == in + "jpeg.tif" && entry.page.page == 1) {
            EXPECT_EQ(entry.page.decision.written, jpegOnGrid);
            // Only the sides that moved are flagged. The bottom stays at 530 although that is not
            // a multiple of 8, because the last blocks may be cut short.
            EXPECT_EQ(entry.page.gridSides, unsigned{kGuardLeft | kGuardTop});
        }
        if (entry.page.input == in + "tiny.tif") {
            EXPECT_EQ(entry.page.decision.written, tiny);
            EXPECT_FALSE(entry.page.decision.measured) << "too small to measure";
        }
    }
}

TEST_F(Corrections, PagesThatChangedSinceTheCheckAreWrittenAsMeasured) {
    // Checked against a larger page, applied to a smaller one: the rectangle no longer fits.
    const CorrectionRun run = Plan({{dir_ / "in/deep.tif", 0, {0, 0, 300, 400}}});
    // Replaces the file between planning and running. The planned right edge of 300 now lies
    // beyond the new width of 200.
    WriteGrey16(dir_ / "in/deep.tif", 200, 300);
    const RunResult result = Run(&run);
    EXPECT_EQ(result.filesProcessed, 1);
    TIFF* tif = TIFFOpen((dir_ / "out/deep.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t width = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFClose(tif);
    // A width below 200 shows that the page was still cropped by its own measurement; a page
    // copied whole would have kept all 200 columns.
    EXPECT_LT(width, 200u);
}

TEST_F(Corrections, ACorrectionThatCannotBeAppliedIsNamed) {
    // A page no decoder can read is copied through as it is stored: it cannot hold a rectangle.
    ASSERT_TRUE(testing::WriteTinyTiff(dir_ / "in/odd.tif", {testing::TinyPage::Undecodable}));
    // Planning accepts this correction; the failure shows only when the run tries to crop the
    // page.
    const CorrectionRun corrections = Plan({{dir_ / "in/odd.tif", 0, {1, 1, 9, 9}}});
    testing::ErrorCollector errors;
    const RunResult result = RunCorrections(corrections, RunPlan(options_).Options(), errors);
    EXPECT_GE(result.pagesWithProblems, 2);  // copied through, and not corrected
    ASSERT_FALSE(errors.texts.empty());
    // Messages count pages from 1, so page 0 of the correction is named as page 1.
    EXPECT_EQ(errors.texts.back(),
              "The correction of page 1 was not applied: the page could not be cropped");
}

TEST(JsonReader, RefusesWhatIsNotStrictJson) {
    // Brackets the depth limit: 64 nested arrays are read and 65 are refused.
    const std::string deepest = std::string(64, '[') + std::string(64, ']');
    const std::string tooDeep = std::string(65, '[') + std::string(65, ']');
    const struct {
        std::string text;
        const char* said;  // empty: read
    } cases[] = {
        {"{\"a\": [1, -2, 3.5e+2, \"\\u00e9\\ud83d\\ude00\", true, false, null]}", ""},
        {deepest, ""},
        {tooDeep, "nested too deeply"},
        {"", "the text ends where a value should be"},
        {"[1,]", "not a JSON value"},
        {"[01]", "a malformed number"},
        {"[1.]", "a malformed number"},
        {"[-]", "a malformed number"},
        {"[" + std::string(41, '1') + "]", "a number too long"},
        {"[\"a\nb\"]", "a control character inside a string"},
        {"[\"\\ud800\"]", "a lone surrogate"},
        {"[\"\\udc00\"]", "a lone surrogate"},
        {"[\"\\x41\"]", "an unknown escape"},
        {"[\"\xc0\xaf\"]", "not UTF-8"},
        {"[\"\xed\xa0\x80\"]", "not UTF-8"},
        {"[\"\xf4\x90\x80\x80\"]", "not UTF-8"},
        {"[\"abc", "a string that does not end"},
        {"{\"a\": 1, \"a\": 2}", "the name \"a\" twice"},
        {"{\"a\" 1}", "expected ':'"},
        {"[1] [2]", "more text after the value"},
        {"[nul]", "not a JSON value"},
        {"// comment\n[1]", "not a JSON value"},
    };
    for (const auto& c : cases) {
        json::Value value;
        std::string error;
        const bool read = json::Parse(c.text, value, error);
        EXPECT_EQ(read, std::string(c.said).empty()) << c.text << ": " << error;
        // Searches for a part of the message, since the reader puts the line and column in front.
        // For rows that should be read, the empty text is found at position 0, so this check
        // passes and the one above decides.
        EXPECT_NE(error.find(c.said), std::string::npos) << c.text << ": " << error;
    }
    json::Value value;
    std::string error;
    ASSERT_TRUE(
        json::Parse("{\"s\": \"\\u00e9\\ud83d\\ude00\\n\", \"n\": 4294967295}", value, error));
    // The escaped pair d83d, de00 must join into the single code point U+1F600, which takes four
    // bytes in UTF-8, and not into two separate three-byte sequences.
    EXPECT_EQ(value.Member("s")->text, "\xc3\xa9\xf0\x9f\x98\x80\n");
    int64_t n = 0;
    // Both bounds are inclusive: the largest 32-bit value passes with itself as the upper bound
    // and fails with one less.
    EXPECT_TRUE(value.Member("n")->Integer(0, 4294967295, n));
    EXPECT_FALSE(value.Member("n")->Integer(0, 4294967294, n));
    EXPECT_EQ(json::Parse("[1,\n 2,\n x]", value, error), false);
    // Lines and columns count from 1, and the column starts again after each line break: the x
    // follows one space on the third line.
    EXPECT_EQ(error, "line 3, column 2: not a JSON value");
}

// Every damaged copy of a good file is read or refused with a reason, never past its end.
TEST(JsonReader, DamagedCopiesAreReadOrRefusedWithAReason) {
    const std::string good =
        "{\"corrections\": [{\"input\": \"in/caf\\u00e9.tif\", \"page\": 3, "
        "\"written\": [120, 80, 1650, 2140]}, {\"input\": \"b\", \"page\": 0, "
        "\"written\": [0, 0, 1, 1]}]}";
    // A fixed seed gives the same damaged texts on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        std::string text = good;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
                case 0:
                    text[at] = static_cast<char>(random());
                    break;
                case 1:
                    // Removes 1 to 8 bytes; erase() stops at the end of the text when fewer are
                    // left.
                    text.erase(at, 1 + random() % 8);
                    break;
                default:
                    text.insert(at, 1, "{}[]\",:\\0-e."[random() % 12]);
            }
            // The next change takes a remainder by the text's size, which must not be zero.
            if (text.empty()) text = "x";
        }
        // An exact copy of the text's bytes, so that a read past its end is caught.
        const std::vector<char> bytes(text.begin(), text.end());
        std::vector<Correction> corrections;
        std::string error;
        if (!ParseCorrections(std::string_view(bytes.data(), bytes.size()), corrections, error)) {
            EXPECT_FALSE(error.empty()) << text;
            // A refusal must not leave behind the corrections read before the damage. Texts that
            // are still accepted are not checked further, as a changed digit can leave a valid
            // file.
            EXPECT_TRUE(corrections.empty());
        }
    }
}

TEST(ReportRead, NamesComeBackAsTheRunListedThem) {
    // A Latin-1 name and one with a line break, as report.json writes them.
    PageRecord page;
    // The byte e9 is not valid UTF-8 on its own here, so the name can only come back unchanged if
    // writer and reader agree on how to carry such bytes.
    page.input = "in/caf\xe9\n.tif";
    page.output = "out/caf\xe9\n.tif";
    page.width = page.height = 100;
    page.decision.written = {0, 0, 100, 100};
    std::vector<ReportEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadReportJson(ReportJson({page}), entries, error)) << error;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].page.input, page.input);
    EXPECT_EQ(entries[0].page.output, page.output);
    // Writing the record again compares its other reported fields too, not just the two names.
    EXPECT_EQ(ReportJson({entries[0].page}), ReportJson({page}));
    // A record whose rectangle leaves its page is no record of ours.
    std::string wrong = ReportJson({page});
    // The text replaced is 16 characters long. A right edge of 100 just fits the page's width of
    // 100, and 101 is one too many.
    wrong.replace(wrong.find("[0, 0, 100, 100]"), 16, "[0, 0, 101, 100]");
    EXPECT_FALSE(ReadReportJson(wrong, entries, error));
    EXPECT_NE(error.find("its field \"written\" is missing or wrong"), std::string::npos) << error;
    // Damaged copies are read or refused, never past their end.
    page.decision.measured = CropRect{1, 2, 99, 98};
    page.jpegBlocks = true;
    page.gridSides = kGuardLeft;
    // Two records, so that the separator between entries can also be hit.
    const std::string good = ReportJson({page, page});
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        std::string text = good;
        // Overwrites one byte with one of 17 characters that mean something in JSON, keeping the
        // length the same.
        text[random() % text.size()] = "0123456789[],\"-:n"[random() % 17];
        const std::vector<char> bytes(text.begin(), text.end());
        if (!ReadReportJson(std::string_view(bytes.data(), bytes.size()), entries, error)) {
            EXPECT_FALSE(error.empty()) << text;
        }
    }
}

}  // namespace
}  // namespace marvane
