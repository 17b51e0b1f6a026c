// JPEG pages cropped on their compressed blocks: the kept blocks decode to the input's own
// pixels, the crop's left and top move out to the block grid, and pages whose blocks cannot be
// copied are decoded and encoded again with a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tiffio/JpegCrop.h"
#include "tiffio/PageReader.h"
#include "tiffio/PageWriter.h"
#include "tiffio/tests/TiffTestFiles.h"
#include "tools/SampleGen.h"

namespace marvane {
namespace {

using testfiles::ReadTiff;
using testfiles::RecordingSink;
using testfiles::TempFolder;

// How a JPEG test page is stored.
struct JpegSpec {
    uint32_t width = 433;
    uint32_t height = 560;
    bool colour = true;  // YCbCr; otherwise grey
    uint16_t subsampleH = 2;
    uint16_t subsampleV = 2;
    uint32_t rowsPerStrip = 64;  // 0: the whole page in one strip
    uint16_t orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;
};

// A generated scan in the colours of a real one: cream paper whose tint drifts slowly across
// the sheet, dark brown-grey border and ink.
std::vector<uint8_t> ScanRow(const PageRaster& page, uint32_t y, bool colour) {
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < page.width; ++x) {
        const bool ink = IsBlack(page.at(y, x));
        const int drift = static_cast<int>((x + y) % 200) / 40;
        const int red = ink ? 34 : 240 - drift;
        const int green = ink ? 31 : 236 - drift;
        const int blue = ink ? 28 : 222 - drift;
        if (colour) {
            row.insert(row.end(), {static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                                   static_cast<uint8_t>(blue)});
        } else {
            row.push_back(static_cast<uint8_t>(green));
        }
    }
    return row;
}

PageRaster Scan(uint32_t width, uint32_t height, uint32_t seed) {
    samples::PageSpec spec;
    spec.width = width;
    spec.height = height;
    spec.border = seed % 2 ? samples::BorderShape::FullFrame : samples::BorderShape::RaggedSkewed;
    spec.seed = seed;
    return samples::GeneratePage(spec);
}

// Writes pages as JPEG at quality 90 through libtiff, the way scanners' TIFFs hold them:
// abbreviated strips (or tiles) sharing the JPEGTables tag.
void WriteJpegTiff(const std::string& path, const JpegSpec& spec, std::vector<uint32_t> seeds) {
    RecordingSink sink;
    TiffHandle out = OpenTiff(path, "w", &sink);
    ASSERT_TRUE(out) << sink.ErrorText();
    TIFF* tif = out.get();
    for (const uint32_t seed : seeds) {
        const PageRaster page = Scan(spec.width, spec.height, seed);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, spec.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, spec.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spec.colour ? 3 : 1);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     spec.colour ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
        if (spec.colour) {
            TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, spec.subsampleH, spec.subsampleV);
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        TIFFSetField(tif, TIFFTAG_ORIENTATION, spec.orientation);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "a scanned page");
        if (spec.tiled) {
            const uint32_t side = 64;
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, side);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, side);
            const size_t samples = spec.colour ? 3 : 1;
            std::vector<uint8_t> tile(side * side * samples);
            for (uint32_t ty = 0; ty < spec.height; ty += side) {
                for (uint32_t tx = 0; tx < spec.width; tx += side) {
                    std::fill(tile.begin(), tile.end(), 255);
                    for (uint32_t y = ty; y < std::min(ty + side, spec.height); ++y) {
                        const std::vector<uint8_t> row = ScanRow(page, y, spec.colour);
                        const uint32_t end = std::min(tx + side, spec.width);
                        std::copy(row.begin() + tx * samples, row.begin() + end * samples,
                                  tile.begin() + (y - ty) * side * samples);
                    }
                    ASSERT_GT(TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0), 0) << sink.ErrorText();
                }
            }
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                         spec.rowsPerStrip ? spec.rowsPerStrip : spec.height);
            for (uint32_t y = 0; y < spec.height; ++y) {
                std::vector<uint8_t> row = ScanRow(page, y, spec.colour);
                ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1) << sink.ErrorText();
            }
        }
        ASSERT_TRUE(TIFFWriteDirectory(tif)) << sink.ErrorText();
    }
    out.reset();
    ASSERT_TRUE(sink.errors.empty()) << sink.ErrorText();
}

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
    EXPECT_EQ(page.photometric, c.spec.colour ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(page.samplesPerPixel, c.spec.colour ? 3 : 1);
    EXPECT_EQ(page.bitsPerSample, 8);
    // Grey blocks decode alone, to the very same pixels. Subsampled colour is smoothed across
    // neighbouring samples; the grid-moved sides keep that as it was, except where strips
    // begin on other rows.
    const uint32_t inputRows = c.spec.rowsPerStrip ? c.spec.rowsPerStrip : c.spec.height;
    const uint32_t outputRows = std::min(inputRows, page.height);
    const auto movedBoundary = [&](uint32_t y) {
        return c.spec.colour && c.spec.subsampleV == 2 &&
               NextToMovedStripBoundary(y, written, inputRows, outputRows);
    };
    EXPECT_LE(LargestDifference(before[0], page, written, movedBoundary), c.spec.colour ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rects, JpegBlocks,
    ::testing::Values(
        BlockCase{"GreyOnGrid", Grey(64), {40, 64, 400, 500}, {40, 64, 400, 500}, 0},
        BlockCase{"GreyOffGrid", Grey(16), {45, 70, 399, 501}, {40, 64, 399, 501},
                  kGuardLeft | kGuardTop},
        BlockCase{"GreyOneStrip", Grey(0), {3, 9, 433, 560}, {0, 8, 433, 560},
                  kGuardLeft | kGuardTop},
        // An even width and height would end on the second pixel of a colour sample.
        BlockCase{"Colour420", Colour(16), {37, 50, 410, 530}, {32, 48, 411, 531},
                  kGuardLeft | kGuardTop | kGuardRight | kGuardBottom},
        // The top moves into a strip: the output's strips begin on other rows.
        BlockCase{"Colour420TopInStrip", Colour(64), {16, 21, 417, 548}, {16, 16, 417, 549},
                  kGuardTop | kGuardBottom},
        BlockCase{"Colour420WholePage", Colour(64), {0, 0, 433, 560}, {0, 0, 433, 560}, 0},
        BlockCase{"Colour420OneBlock", Colour(64), {200, 300, 201, 301}, {192, 288, 201, 301},
                  kGuardLeft | kGuardTop},
        BlockCase{"Colour420LastRows", Colour(16), {100, 545, 300, 560}, {96, 544, 301, 560},
                  kGuardLeft | kGuardTop | kGuardRight},
        BlockCase{"Colour422", Colour(32, 2, 1), {21, 13, 300, 400}, {16, 8, 301, 400},
                  kGuardLeft | kGuardTop | kGuardRight},
        BlockCase{"Colour444", Colour(0, 1, 1), {21, 13, 300, 400}, {16, 8, 300, 400},
                  kGuardLeft | kGuardTop}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace marvane
