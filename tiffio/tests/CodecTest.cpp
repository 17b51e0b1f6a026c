// The writer's choice of compression against what this libtiff really does with each codec.
#include <cstdlib>

#include "tiffio/tests/SampleRows.h"

// Some encoders of this libtiff (PixarLog, SGILog) size their buffers by an unset strip height
// and ask for hundreds of gigabytes, which they handle by failing. Under AddressSanitizer or
// ThreadSanitizer such a request would end the test instead of failing as in a normal build.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace marvane {
namespace {

using testfiles::Page;
using testfiles::PageSpec;
using testfiles::ReadTiff;
using testfiles::RecordingSink;
using testfiles::Rows;
using testfiles::TempFolder;
using testfiles::WriteTiff;

// Two routes to one answer: ChooseCompression keeps a scheme exactly when this libtiff really
// encodes rows of that packing with it (every TIFFWriteScanline succeeds) and decodes them
// back to the same page (within a margin for the lossy schemes). The page is written as
// WritePage writes one, with the library's own strip layout, and has an odd width, which
// shows up the CCITT RLE/W encoder's misaligned rows.
constexpr uint32_t kCodecWidth = 37;
constexpr uint32_t kCodecHeight = 20;

bool RoundTrips(const TempFolder& folder, uint16_t scheme, RowPacking packing,
                uint32_t width = kCodecWidth, uint32_t height = kCodecHeight) {
    const uint16_t bits = packing == RowPacking::Bilevel ? 1 : 8;
    const uint16_t samples = packing == RowPacking::Rgb8 ? 3 : 1;
    const uint16_t photometric = packing == RowPacking::Rgb8    ? PHOTOMETRIC_RGB
                                 : packing == RowPacking::Grey8 ? PHOTOMETRIC_MINISBLACK
                                                                : PHOTOMETRIC_MINISWHITE;
    const auto rows = Rows(bits, samples, width, height);
    const std::string path = folder.File("codec.tif");
    RecordingSink sink;
    {
        TiffHandle out = OpenTiff(path, "w", &sink);
        if (!out) return false;
        TIFF* tif = out.get();
        TIFFSetField(tif, TIFFTAG_COMPRESSION, scheme);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
        for (uint32_t y = 0; y < height; ++y) {
            std::vector<uint8_t> row = rows[y];
            if (TIFFWriteScanline(tif, row.data(), y, 0) != 1) return false;
        }
    }
    const auto reference = [&] {
        PageSpec spec = Page(bits, samples, photometric);
        spec.width = width;
        spec.height = height;
        spec.rows = rows;
        const std::string plain = folder.File("plain.tif");
        WriteTiff(plain, {spec});
        return ReadTiff(plain, false);
    }();
    TiffHandle in = OpenTiff(path, "r", &sink);
    if (!in) return false;
    std::vector<uint32_t> rgba(size_t{width} * height);
    if (!TIFFReadRGBAImageOriented(in.get(), width, height, rgba.data(), ORIENTATION_TOPLEFT, 1) ||
        !sink.errors.empty()) {
        return false;
    }
    const bool lossy = scheme == COMPRESSION_JPEG || scheme == COMPRESSION_WEBP;
    for (size_t i = 0; i < rgba.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int d =
                std::abs(int(rgba[i] >> shift & 0xFF) - int(reference[0].rgba[i] >> shift & 0xFF));
            if (d > (lossy ? 24 : 0)) return false;
        }
    }
    return true;
}

TEST(ChooseCompression, KeepsExactlyTheSchemesThatRoundTripAndFallsBackLosslessly) {
    TempFolder folder;
    TIFFCodec* codecs = TIFFGetConfiguredCODECs();
    ASSERT_TRUE(codecs);
    for (const TIFFCodec* codec = codecs; codec->name; ++codec) {
        for (RowPacking packing : {RowPacking::Bilevel, RowPacking::Grey8, RowPacking::Rgb8}) {
            SCOPED_TRACE(std::string(codec->name) + " packing " +
                         std::to_string(static_cast<int>(packing)));
            const uint16_t chosen =
                ChooseCompression(codec->scheme, packing, kCodecWidth, kCodecHeight);
            if (RoundTrips(folder, codec->scheme, packing)) {
                EXPECT_EQ(chosen, codec->scheme);
            } else {
                EXPECT_EQ(chosen,
                          packing == RowPacking::Bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
            }
        }
    }
    _TIFFfree(codecs);
    // A scheme this build does not know at all.
    EXPECT_EQ(ChooseCompression(34712, RowPacking::Rgb8, kCodecWidth, kCodecHeight),
              COMPRESSION_LZW);
}

TEST(ChooseCompression, KeepsJpegAndWebpOnlyForStripsTheyCanTake) {
    struct SizeCase {
        uint16_t scheme;
        RowPacking packing;
        uint32_t width;
        uint32_t height;
    };
    const SizeCase cases[] = {
        {COMPRESSION_JPEG, RowPacking::Grey8, 65500, 2},
        {COMPRESSION_JPEG, RowPacking::Grey8, 65501, 2},
        {COMPRESSION_JPEG, RowPacking::Rgb8, 2, 65500},
        {COMPRESSION_JPEG, RowPacking::Rgb8, 2, 65501},
        {COMPRESSION_WEBP, RowPacking::Rgb8, 16383, 2},
        {COMPRESSION_WEBP, RowPacking::Rgb8, 16384, 2},
        {COMPRESSION_WEBP, RowPacking::Rgb8, 2, 16384},
    };
    TempFolder folder;
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.scheme) + " " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        const uint16_t chosen = ChooseCompression(c.scheme, c.packing, c.width, c.height);
        EXPECT_EQ(chosen == c.scheme, RoundTrips(folder, c.scheme, c.packing, c.width, c.height));
        EXPECT_TRUE(chosen == c.scheme || chosen == COMPRESSION_LZW);
    }
}

}  // namespace
}  // namespace marvane
