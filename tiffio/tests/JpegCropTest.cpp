// JPEG pages cropped on their compressed blocks: the kept blocks decode to the input's own
// pixels, the crop's left and top move out to the block grid, and pages whose blocks cannot be
// copied are decoded and encoded again with a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tiffio/JpegCrop.h"
#include "tiffio/PageReader.h"
#include "tiffio/PageWriter.h"
#include "tiffio/tests/JpegTestFiles.h"
#include "tiffio/tests/TiffTestFiles.h"

namespace marvane {
namespace {

using testfiles::JpegSpec;
using testfiles::ReadTiff;
using testfiles::RecordingSink;
using testfiles::TempFolder;
using testfiles::WriteJpegTiff;

// The largest difference of any colour channel between the output's pixels and the input's
// own decoding inside rect (the output's pixel (0, 0) is the input's (rect.left, rect.top)),
// leaving out the rows for which skipRow is true.
int LargestDifference(const testfiles::PageDump& input, const testfiles::PageDump& output,
                      const CropRect& rect, const std::function<bool(uint32_t)>& skipRow = {}) {
    int largest = 0;
    for (uint32_t y = rect.top; y < rect.bottom; ++y) {
        if (skipRow && skipRow(y)) continue;
        for (uint32_t x = rect.left; x < rect.right; ++x) {
            const uint32_t a = input.rgba[size_t{y} * input.width + x];
            const uint32_t b = output.rgba[size_t{y - rect.top} * output.width + (x - rect.left)];
            for (int shift = 0; shift < 24; shift += 8) {
                largest = std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                                     static_cast<int>((b >> shift) & 0xFF)));
            }
        }
    }
    return largest;
}

// Each strip is a JPEG stream of its own, and colour subsampled down the page is smoothed
// between rows of one stream only. Where the output's strips begin on other rows than the
// input's, the two rows at each such boundary are smoothed differently: true for those rows.
bool NextToMovedStripBoundary(uint32_t y, const CropRect& written, uint32_t inputRows,
                              uint32_t outputRows) {
    const auto boundary = [](uint32_t row, uint32_t origin, uint32_t rows) {
        return row > origin && (row - origin) % rows == 0;
    };
    for (const uint32_t row : {y, y + 1}) {
        if (row >= written.bottom) continue;
        if (boundary(row, 0, inputRows) != boundary(row, written.top, outputRows)) return true;
    }
    return false;
}

// Crops the first page of input to rect on its blocks and writes it as the only page of
// output. False when the blocks cannot be copied (reason says why).
bool CropToFile(const std::string& input, const CropRect& rect, const std::string& output,
                CropRect& written, unsigned& moved, std::string& reason) {
    RecordingSink inSink;
    TiffHandle in = OpenTiff(input, "r", &inSink);
    EXPECT_TRUE(in);
    PreparedPage page;
    EXPECT_TRUE(ReadPageLayout(in.get(), page.layout));
    page.tags = CaptureTags(in.get());
    JpegGrid grid;
    if (!JpegBlockGrid(in.get(), page.layout, grid, reason)) return false;
    written = AlignToGrid(rect, grid, page.layout.width, page.layout.height, moved);
    JpegBlockPage blocks;
    if (!CropJpegBlocks(in.get(), page.layout, grid, written, blocks, reason)) return false;
    EXPECT_TRUE(inSink.errors.empty()) << inSink.ErrorText();
    TakeJpegBlocks(std::move(blocks), page);

    RecordingSink outSink;
    TiffHandle out = OpenTiff(output, "w", &outSink);
    OutputFileState state;
    EXPECT_TRUE(WritePreparedPage(out.get(), state, page, &outSink)) << outSink.ErrorText();
    EXPECT_TRUE(FinishOutput(out.get(), state)) << outSink.ErrorText();
    EXPECT_TRUE(outSink.errors.empty()) << outSink.ErrorText();
    return true;
}

struct BlockCase {
    const char* name;
    JpegSpec spec;
    CropRect rect;
    CropRect written;  // rect on the grid
    unsigned moved;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

JpegSpec Grey(uint32_t rowsPerStrip) {
    JpegSpec spec;
    spec.colour = false;
    spec.rowsPerStrip = rowsPerStrip;
    return spec;
}

JpegSpec Colour(uint32_t rowsPerStrip, uint16_t h = 2, uint16_t v = 2) {
    JpegSpec spec;
    spec.rowsPerStrip = rowsPerStrip;
    spec.subsampleH = h;
    spec.subsampleV = v;
    return spec;
}

JpegSpec Rgb() {
    JpegSpec spec;
    spec.rgb = true;
    spec.rowsPerStrip = 24;
    return spec;
}

class JpegBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(JpegBlocks, KeepTheInputsPixelsInsideTheGridMovedRectangle) {
    const BlockCase& c = GetParam();
    TempFolder folder;
    const std::string input = folder.File("in.tif");
    const std::string output = folder.File("out.tif");
    WriteJpegTiff(input, c.spec, {7});

    CropRect written;
    unsigned moved = 0;
    std::string reason;
    ASSERT_TRUE(CropToFile(input, c.rect, output, written, moved, reason)) << reason;
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(moved, c.moved);

    const auto before = ReadTiff(input, false);
    const auto after = ReadTiff(output, false);
    ASSERT_EQ(after.size(), 1u);
    const testfiles::PageDump& page = after[0];
    EXPECT_EQ(page.width, written.right - written.left);
    EXPECT_EQ(page.height, written.bottom - written.top);
    EXPECT_EQ(page.compression, COMPRESSION_JPEG);
    EXPECT_EQ(page.photometric, c.spec.rgb      ? PHOTOMETRIC_RGB
                                : c.spec.colour ? PHOTOMETRIC_YCBCR
                                                : PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(page.samplesPerPixel, c.spec.colour ? 3 : 1);
    EXPECT_EQ(page.bitsPerSample, 8);
    // Blocks decode alone, to the very same pixels, unless colour is subsampled: it is smoothed
    // across neighbouring samples; the grid-moved sides keep that as it was, except where
    // strips begin on other rows.
    const uint32_t inputRows = c.spec.rowsPerStrip ? c.spec.rowsPerStrip : c.spec.height;
    const uint32_t outputRows = std::min(inputRows, page.height);
    const auto movedBoundary = [&](uint32_t y) {
        return c.spec.colour && c.spec.subsampleV == 2 &&
               NextToMovedStripBoundary(y, written, inputRows, outputRows);
    };
    const bool subsampled =
        c.spec.colour && !c.spec.rgb && (c.spec.subsampleH > 1 || c.spec.subsampleV > 1);
    EXPECT_LE(LargestDifference(before[0], page, written, movedBoundary), subsampled ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rects, JpegBlocks,
    ::testing::Values(
        BlockCase{"GreyOnGrid", Grey(64), {40, 64, 400, 500}, {40, 64, 400, 500}, 0},
        BlockCase{"GreyOffGrid",
                  Grey(16),
                  {45, 70, 399, 501},
                  {40, 64, 399, 501},
                  kGuardLeft | kGuardTop},
        BlockCase{
            "GreyOneStrip", Grey(0), {3, 9, 433, 560}, {0, 8, 433, 560}, kGuardLeft | kGuardTop},
        // An even width and height would end on the second pixel of a colour sample.
        BlockCase{"Colour420",
                  Colour(16),
                  {37, 50, 410, 530},
                  {32, 48, 411, 531},
                  kGuardLeft | kGuardTop | kGuardRight | kGuardBottom},
        // The top moves into a strip: the output's strips begin on other rows.
        BlockCase{"Colour420TopInStrip",
                  Colour(64),
                  {16, 21, 417, 548},
                  {16, 16, 417, 549},
                  kGuardTop | kGuardBottom},
        BlockCase{"Colour420WholePage", Colour(64), {0, 0, 433, 560}, {0, 0, 433, 560}, 0},
        BlockCase{"Colour420OneBlock",
                  Colour(64),
                  {200, 300, 201, 301},
                  {192, 288, 201, 301},
                  kGuardLeft | kGuardTop},
        BlockCase{"Colour420LastRows",
                  Colour(16),
                  {100, 545, 300, 560},
                  {96, 544, 301, 560},
                  kGuardLeft | kGuardTop | kGuardRight},
        BlockCase{"Colour422",
                  Colour(32, 2, 1),
                  {21, 13, 300, 400},
                  {16, 8, 301, 400},
                  kGuardLeft | kGuardTop | kGuardRight},
        BlockCase{"Colour444",
                  Colour(0, 1, 1),
                  {21, 13, 300, 400},
                  {16, 8, 300, 400},
                  kGuardLeft | kGuardTop},
        BlockCase{"Rgb", Rgb(), {21, 13, 300, 400}, {16, 8, 300, 400}, kGuardLeft | kGuardTop}),
    [](const auto& param) { return std::string(param.param.name); });

// Every page of input prepared with options and, unless only measured, appended to output.
struct Prepared {
    std::vector<PreparedPage> pages;
    TiffMessageLog messages;
};

Prepared PrepareAll(const std::string& input, const std::string& output,
                    const PrepareOptions& options) {
    Prepared result;
    RecordingSink inSink;
    RecordingSink outSink;
    InputPages in;
    OutputPages out;
    EXPECT_TRUE(in.Open(input, &inSink));
    const bool writing = !options.measureOnly;
    if (writing) {
        EXPECT_TRUE(out.Create(output, &outSink));
    }
    do {
        PreparedPage page;
        EXPECT_TRUE(PreparePage(in.Current(), BorderSettings{}, output, page, result.messages,
                                DecodeRoute::Fastest, options));
        if (writing) {
            EXPECT_TRUE(out.Append(page)) << outSink.ErrorText();
        }
        page.stored = StoredPage{};
        page.raster = PageRaster{};
        result.pages.push_back(std::move(page));
    } while (in.Next());
    if (writing) {
        EXPECT_TRUE(out.Finish());
    }
    EXPECT_TRUE(inSink.errors.empty()) << inSink.ErrorText();
    EXPECT_TRUE(outSink.errors.empty()) << outSink.ErrorText();
    return result;
}

std::vector<float> FloatsOf(TIFF* tif, uint32_t tag, size_t count) {
    float* values = nullptr;
    if (!TIFFGetField(tif, tag, &values) || !values) return {};
    return std::vector<float>(values, values + count);
}

// The pages of a colour scan stored as JPEG, quality 90, subsampled 2 x 2, in strips of 16
// rows: each comes out in its own layout and tags, cropped on its blocks, its pixels those of
// the input's own decoding; a measuring-only run decides the same.
TEST(JpegPages, CroppedOnTheirBlocksWithTheirLayoutAndTags) {
    TempFolder folder;
    const std::string input = folder.File("in.tif");
    const std::string output = folder.File("out.tif");
    JpegSpec spec;
    spec.rowsPerStrip = 16;
    WriteJpegTiff(input, spec, {3, 4, 5});

    PrepareOptions options;
    options.jpegBlocks = true;
    options.exact = true;  // the measured crop, against which the block grid is checked
    const Prepared done = PrepareAll(input, output, options);
    options.measureOnly = true;
    const Prepared measured = PrepareAll(input, output, options);
    EXPECT_TRUE(done.messages.messages.empty());

    const auto before = ReadTiff(input, false);
    const auto after = ReadTiff(output, false);
    ASSERT_EQ(after.size(), 3u);
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        const PreparedPage& page = done.pages[i];
        ASSERT_TRUE(page.facts.decision.measured);
        EXPECT_TRUE(page.facts.jpegBlocks);
        EXPECT_TRUE(page.facts.jpegReencoded.empty());
        const CropRect& m = *page.facts.decision.measured;
        const CropRect& w = page.facts.decision.written;
        // Left and top out to the 16-pixel grid, right and bottom at most one pixel out; never
        // inside the measured crop.
        EXPECT_EQ(w.left % 16, 0u);
        EXPECT_EQ(w.top % 16, 0u);
        EXPECT_TRUE(w.left <= m.left && m.left - w.left < 16) << w.left << " " << m.left;
        EXPECT_TRUE(w.top <= m.top && m.top - w.top < 16) << w.top << " " << m.top;
        EXPECT_TRUE(w.right == m.right || w.right == m.right + 1);
        EXPECT_TRUE(w.bottom == m.bottom || w.bottom == m.bottom + 1);
        const unsigned moved =
            (w.left != m.left ? kGuardLeft : 0u) | (w.top != m.top ? kGuardTop : 0u) |
            (w.right != m.right ? kGuardRight : 0u) | (w.bottom != m.bottom ? kGuardBottom : 0u);
        EXPECT_EQ(page.facts.gridSides, moved);
        EXPECT_EQ(measured.pages[i].facts.decision, page.facts.decision);
        EXPECT_EQ(measured.pages[i].facts.gridSides, page.facts.gridSides);
        EXPECT_EQ(measured.pages[i].width, page.width);
        EXPECT_EQ(measured.pages[i].height, page.height);

        EXPECT_EQ(after[i].width, w.right - w.left);
        EXPECT_EQ(after[i].height, w.bottom - w.top);
        EXPECT_EQ(after[i].compression, COMPRESSION_JPEG);
        EXPECT_EQ(after[i].photometric, PHOTOMETRIC_YCBCR);
        EXPECT_EQ(after[i].samplesPerPixel, 3);
        EXPECT_EQ(after[i].bitsPerSample, 8);
        EXPECT_LE(LargestDifference(before[i], after[i], w), 2);
    }
    // The first page crops at least one side off the grid, or the test shows nothing.
    EXPECT_NE(done.pages[0].facts.gridSides, 0u);

    RecordingSink sink;
    TiffHandle in = OpenTiff(input, "r", &sink);
    TiffHandle out = OpenTiff(output, "r", &sink);
    ASSERT_TRUE(in && out);
    uint16_t h = 0;
    uint16_t v = 0;
    TIFFGetFieldDefaulted(out.get(), TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(v, 2);
    float resolution = 0;
    EXPECT_TRUE(TIFFGetField(out.get(), TIFFTAG_XRESOLUTION, &resolution));
    EXPECT_EQ(resolution, 300.0f);
    const char* description = nullptr;
    ASSERT_TRUE(TIFFGetField(out.get(), TIFFTAG_IMAGEDESCRIPTION, &description));
    EXPECT_STREQ(description, "a scanned page");
    EXPECT_EQ(FloatsOf(out.get(), TIFFTAG_REFERENCEBLACKWHITE, 6),
              FloatsOf(in.get(), TIFFTAG_REFERENCEBLACKWHITE, 6));
    uint32_t rowsPerStrip = 0;
    TIFFGetField(out.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    EXPECT_EQ(rowsPerStrip, 16u);
}

struct FallbackCase {
    const char* name;
    JpegSpec spec;
    const char* reason;  // how the warning's reason begins
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

JpegSpec Tiled() {
    JpegSpec spec;
    spec.tiled = true;
    return spec;
}

JpegSpec BottomUp() {
    JpegSpec spec;
    spec.orientation = ORIENTATION_BOTLEFT;
    return spec;
}

JpegSpec MixedQuality() {
    JpegSpec spec;
    spec.rowsPerStrip = 16;
    spec.laterQuality = 50;
    return spec;
}

class JpegFallback : public ::testing::TestWithParam<FallbackCase> {};

// Pages whose blocks cannot be copied are decoded, cropped and encoded again as any other page,
// with one warning that names the page and the reason.
TEST_P(JpegFallback, DecodedAndEncodedAgainWithAWarning) {
    const FallbackCase& c = GetParam();
    TempFolder folder;
    const std::string input = folder.File("in.tif");
    WriteJpegTiff(input, c.spec, {3});
    PrepareOptions options;
    options.jpegBlocks = true;
    options.exact = true;  // the measured crop, against which the block grid is checked
    const Prepared done = PrepareAll(input, folder.File("out.tif"), options);
    ASSERT_EQ(done.pages.size(), 1u);
    const PreparedPage& page = done.pages[0];
    EXPECT_FALSE(page.facts.jpegBlocks);
    EXPECT_EQ(page.facts.gridSides, 0u);
    EXPECT_EQ(page.facts.jpegReencoded.rfind(c.reason, 0), 0u) << page.facts.jpegReencoded;

    std::vector<std::string> warnings;
    for (const TiffMessageLog::Message& message : done.messages.messages) {
        if (!message.error && message.module == input) warnings.push_back(message.text);
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Page 1 cannot be cropped on its JPEG blocks, as " +
                               page.facts.jpegReencoded +
                               "; it is decoded and encoded again (a new generation of loss)");

    // Written as any other page: the measured crop and the white last row.
    ASSERT_TRUE(page.facts.decision.measured);
    EXPECT_EQ(page.facts.decision.written, *page.facts.decision.measured);
    const auto after = ReadTiff(folder.File("out.tif"), false);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].width, page.facts.decision.written.right - page.facts.decision.written.left);
    EXPECT_EQ(after[0].height,
              page.facts.decision.written.bottom - page.facts.decision.written.top + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, JpegFallback,
    ::testing::Values(FallbackCase{"Tiled", Tiled(), "it is stored in tiles"},
                      FallbackCase{"BottomUp", BottomUp(),
                                   "its rows are stored in another orientation"},
                      FallbackCase{"MixedQuality", MixedQuality(),
                                   "its strips are quantised with different tables"}),
    [](const auto& param) { return std::string(param.param.name); });

// The pages libjpeg turns into pixels itself are decoded straight into the raster, and give
// exactly the library's RGBA reading, row for row; the others are left to the library.
struct DirectCase {
    const char* name;
    JpegSpec spec;
    bool direct;
};

void PrintTo(const DirectCase& c, std::ostream* os) { *os << c.name; }

class JpegPixels : public ::testing::TestWithParam<DirectCase> {};

TEST_P(JpegPixels, DecodedStraightAsTheRgbaReadingDecodesThem) {
    const DirectCase& c = GetParam();
    TempFolder folder;
    const std::string input = folder.File("in.tif");
    WriteJpegTiff(input, c.spec, {3});
    RecordingSink sink;
    TiffHandle in = OpenTiff(input, "r", &sink);
    ASSERT_TRUE(in);
    PageLayout layout;
    ASSERT_TRUE(ReadPageLayout(in.get(), layout));
    PageRaster direct;
    ASSERT_EQ(DecodeJpegPixels(in.get(), layout, direct), c.direct);
    EXPECT_TRUE(sink.errors.empty() && sink.warnings.empty()) << sink.ErrorText();
    if (!c.direct) {
        EXPECT_TRUE(direct.pixels.empty());
        return;
    }
    const auto library = ReadTiff(input, false);
    ASSERT_EQ(library.size(), 1u);
    EXPECT_EQ(direct.width, c.spec.width);
    EXPECT_EQ(direct.height, c.spec.height);
    EXPECT_TRUE(direct.pixels == library[0].rgba);
}

JpegSpec GreyWhole() {
    JpegSpec spec = Grey(0);
    spec.height = 301;
    return spec;
}

INSTANTIATE_TEST_SUITE_P(Pages, JpegPixels,
                         ::testing::Values(DirectCase{"Colour420", Colour(16), true},
                                           DirectCase{"Colour422", Colour(64, 2, 1), true},
                                           DirectCase{"ColourUnsubsampled", Colour(8, 1, 1), true},
                                           DirectCase{"ColourOneStrip", Colour(0), true},
                                           DirectCase{"Grey", Grey(24), true},
                                           DirectCase{"GreyOneOddStrip", GreyWhole(), true},
                                           DirectCase{"Rgb", Rgb(), false},
                                           DirectCase{"Tiled", Tiled(), false},
                                           DirectCase{"BottomUp", BottomUp(), false}),
                         [](const auto& param) { return std::string(param.param.name); });

// The blocks kept from decoding a page crop it to the very strips that reading its blocks again
// gives, on every layout cropped on its blocks.
TEST_P(JpegPixels, BlocksKeptFromDecodingCropAsTheStripsRead) {
    const DirectCase& c = GetParam();
    if (!c.direct) return;
    TempFolder folder;
    const std::string input = folder.File("in.tif");
    WriteJpegTiff(input, c.spec, {5});
    RecordingSink sink;
    TiffHandle in = OpenTiff(input, "r", &sink);
    ASSERT_TRUE(in);
    PageLayout layout;
    ASSERT_TRUE(ReadPageLayout(in.get(), layout));
    PageRaster raster;
    JpegBlocksRead read;
    ASSERT_TRUE(DecodeJpegPixels(in.get(), layout, raster, &read));
    ASSERT_GT(read.components, 0);
    JpegGrid grid;
    std::string reason;
    ASSERT_TRUE(JpegBlockGrid(in.get(), layout, grid, reason)) << reason;
    for (const CropRect rect :
         {CropRect{0, 0, layout.width, layout.height},
          CropRect{37, 45, layout.width - 3, layout.height - 21}, CropRect{200, 100, 233, 117}}) {
        unsigned moved = 0;
        const CropRect written = AlignToGrid(rect, grid, layout.width, layout.height, moved);
        JpegBlockPage again;
        JpegBlockPage kept;
        ASSERT_TRUE(CropJpegBlocks(in.get(), layout, grid, written, again, reason)) << reason;
        ASSERT_TRUE(CropJpegBlocks(in.get(), layout, grid, written, kept, reason, &read)) << reason;
        EXPECT_TRUE(kept.strips == again.strips) << rect.left << ", " << rect.top;
        EXPECT_TRUE(kept.tables == again.tables);
        EXPECT_EQ(kept.rowsPerStrip, again.rowsPerStrip);
    }
    EXPECT_TRUE(sink.errors.empty() && sink.warnings.empty()) << sink.ErrorText();
}

// A stream cut short is not decoded here: the library's reading decodes it and reports the
// damage, as for any other page.
TEST(JpegPixels, ACutStreamIsLeftToTheLibrary) {
    TempFolder folder;
    const std::string input = folder.File("in.tif");
    WriteJpegTiff(input, Colour(0), {3});
    uint64_t offset = 0;
    uint64_t bytes = 0;
    {
        RecordingSink sink;
        TiffHandle in = OpenTiff(input, "r", &sink);
        ASSERT_TRUE(in);
        offset = TIFFGetStrileOffset(in.get(), 0);
        bytes = TIFFGetStrileByteCount(in.get(), 0);
    }
    // The second half of the one strip's blocks overwritten with zeros.
    {
        FILE* file = std::fopen(input.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fseek(file, static_cast<long>(offset + bytes / 2), SEEK_SET);
        const std::vector<uint8_t> zeros(static_cast<size_t>(bytes - bytes / 2), 0);
        std::fwrite(zeros.data(), 1, zeros.size(), file);
        std::fclose(file);
    }
    RecordingSink sink;
    TiffHandle in = OpenTiff(input, "r", &sink);
    ASSERT_TRUE(in);
    PageLayout layout;
    ASSERT_TRUE(ReadPageLayout(in.get(), layout));
    PageRaster direct;
    EXPECT_FALSE(DecodeJpegPixels(in.get(), layout, direct));
    EXPECT_TRUE(direct.pixels.empty());
}

}  // namespace
}  // namespace marvane
