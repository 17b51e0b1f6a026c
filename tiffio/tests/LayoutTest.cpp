// Pages of every sample layout come out as real images whose tags describe the written data;
// the compression is one this libtiff can encode into that layout; the page looks the same way
// round; multi-valued tags travel where they still hold.
#include <algorithm>
#include <cstdlib>

#include "tiffio/tests/SampleRows.h"

namespace marvane {
namespace {

using testfiles::kHeight;
using testfiles::kWidth;
using testfiles::Page;
using testfiles::PageDump;
using testfiles::PageSpec;
using testfiles::ProcessAllPages;
using testfiles::ReadTiff;
using testfiles::RecordingSink;
using testfiles::Rows;
using testfiles::Sample;
using testfiles::TempFolder;
using testfiles::WriteTiff;

// Fills a colour map whose channels each follow a different course, so swapped or shifted channels
// show up in the pixels. The map has one entry per sample value, 1 << bits of them, and libtiff
// takes that length from BitsPerSample, so the tag must already be set on tif and agree with bits.
// libtiff copies the arrays, which is why local vectors will do.
void SetColorMap(TIFF* tif, int bits) {
    const size_t n = size_t{1} << bits;
    std::vector<uint16_t> r(n), g(n), b(n);
    for (size_t i = 0; i < n; ++i) {
        // 257 * 255 is 65535, so red climbs evenly from 0 to full scale at the last index: at 4
        // bits index 1 gives 65535 / 15 = 4369, at 8 bits it gives 257.
        r[i] = static_cast<uint16_t>(i * 257 * 255 / (n - 1));
        // Green runs the other way and at half strength, from 32767 at index 0 down to 0 at the
        // last index.
        g[i] = static_cast<uint16_t>((n - 1 - i) * 65535 / (n - 1) / 2);
        // 37 is odd and n a power of two, so i * 37 % n visits every value once in scattered
        // order: at 4 bits indices 0, 1, 2, 3 give 0, 5, 10, 15.
        b[i] = static_cast<uint16_t>((i * 37 % n) * 65535 / (n - 1));
    }
    if (bits == 1) g[1] = b[1] = 0;  // index 0 black, index 1 red
    TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
}

// Declares one sample per pixel as extra, of the given alpha kind. The page must have one sample
// more than its photometric needs: two for grey, four for RGB. libtiff copies the array, so info
// may go out of scope.
void SetAlpha(TIFF* tif, uint16_t kind) {
    uint16_t info[] = {kind};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, info);
}

// One input page with the layout its written copy must have. The test reads the output tags
// against these fields and judges the pixels by tolerance.
struct LayoutCase {
    std::string name;
    PageSpec input;
    uint16_t bitsPerSample;  // expected in the output
    uint16_t samplesPerPixel;
    uint16_t photometric;
    uint16_t compression;
    int tolerance;  // largest allowed difference of a colour byte; -1: black and white only
};

// Builds the table of inputs. The expected compression equals that of the input in every case
// here; the codecs that cannot encode have a test of their own. Tags beyond the plain layout are
// set through moreTags, which receives the open TIFF.
std::vector<LayoutCase> LayoutCases() {
    std::vector<LayoutCase> cases;
    // Widening 4 bits to 8 can be exact, since level v becomes v * 17 and 15 becomes 255; hence
    // tolerance 0.
    cases.push_back({"Grey4", Page(4, 1, PHOTOMETRIC_MINISBLACK), 8, 1, PHOTOMETRIC_MINISBLACK,
                     COMPRESSION_NONE, 0});
    cases.push_back({"Grey16Deflate",
                     Page(16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE), 8, 1,
                     PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, 0});
    // White-is-zero must be kept as the photometric rather than turned into black-is-zero. A
    // writer that changed only the tag or only the samples would produce a negative and fail the
    // pixel check.
    cases.push_back({"Grey8WhiteIsZero", Page(8, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW), 8, 1,
                     PHOTOMETRIC_MINISWHITE, COMPRESSION_LZW, 0});
    // The page is encoded as JPEG again, which is lossy, so each colour byte may be off by up to
    // 12.
    cases.push_back({"Grey8Jpeg", Page(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG), 8, 1,
                     PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG, 12});
    {
        // The alpha sample is dropped: two samples go in, one comes out, and the ExtraSamples tag
        // must go with it.
        PageSpec spec = Page(8, 2, PHOTOMETRIC_MINISBLACK);
        spec.moreTags = [](TIFF* tif) { SetAlpha(tif, EXTRASAMPLE_UNASSALPHA); };
        cases.push_back({"GreyWithAlpha", spec, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 0});
    }
    {
        // Palette indices have no meaning once the colour map is gone, so the page is written as
        // RGB with three samples, while the byte-oriented compression is kept.
        PageSpec spec = Page(8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS);
        spec.moreTags = [](TIFF* tif) { SetColorMap(tif, 8); };
        cases.push_back({"Palette8", spec, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS, 0});
    }
    {
        PageSpec spec = Page(4, 1, PHOTOMETRIC_PALETTE);
        spec.moreTags = [](TIFF* tif) { SetColorMap(tif, 4); };
        cases.push_back({"Palette4", spec, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0});
    }
    {
        // A two-entry palette stays at 1 bit, which CCITT Group 4 requires, instead of growing to
        // RGB. Its colours cannot survive that, so tolerance -1 asks only for matching black and
        // white.
        PageSpec spec = Page(1, 1, PHOTOMETRIC_PALETTE, COMPRESSION_CCITTFAX4);
        spec.moreTags = [](TIFF* tif) { SetColorMap(tif, 1); };
        cases.push_back(
            {"Palette1", spec, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4, -1});
    }
    {
        PageSpec spec = Page(8, 4, PHOTOMETRIC_RGB, COMPRESSION_LZW);
        spec.moreTags = [](TIFF* tif) { SetAlpha(tif, EXTRASAMPLE_ASSOCALPHA); };
        cases.push_back({"RgbWithAlpha", spec, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 0});
    }
    {
        // Four inks become three RGB samples, so InkSet and NumberOfInks would describe data that
        // is no longer there; the test checks that both are absent.
        PageSpec spec = Page(8, 4, PHOTOMETRIC_SEPARATED);
        spec.moreTags = [](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
            TIFFSetField(tif, TIFFTAG_NUMBEROFINKS, 4);
        };
        cases.push_back({"Cmyk", spec, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0});
    }
    {
        PageSpec spec = Page(8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW);
        const auto red = Rows(8, 1);  // one plane after the other, each of one sample
        // Page filled in interleaved rows of three samples; they must go, because a separate-plane
        // file takes kHeight rows for each plane, all of plane 0 first.
        spec.rows.clear();
        for (int plane = 0; plane < 3; ++plane) {
            // Each row is copied before it is changed, so the offsets do not add up from plane to
            // plane. Planes differ by 60 modulo 256: a byte of 220 becomes 24 in plane 1 and 84 in
            // plane 2.
            for (auto row : red) {
                for (auto& byte : row) byte = static_cast<uint8_t>(byte + plane * 60);
                spec.rows.push_back(row);
            }
        }
        spec.moreTags = [](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
        };
        cases.push_back({"RgbPlanes", spec, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, 0});
    }
    // Only the depth changes here, from 16 to 8 bits per sample. Tolerance 0 means that the
    // reduction must agree exactly with the colours read from the input.
    cases.push_back({"Rgb16", Page(16, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW), 8, 3, PHOTOMETRIC_RGB,
                     COMPRESSION_LZW, 0});
    cases.push_back(
        {"Lab", Page(8, 3, PHOTOMETRIC_CIELAB), 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0});
    {
        // Subsampling has to be set to 1 x 1 explicitly: the TIFF default is 2 x 2, under which
        // libtiff would expect uncompressed data in blocks with shared chroma, not three full
        // samples per pixel.
        PageSpec spec = Page(8, 3, PHOTOMETRIC_YCBCR);
        spec.moreTags = [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1); };
        cases.push_back({"YCbCrUncompressed", spec, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, 0});
    }
    {
        // Stored as YCbCr, subsampled 2 x 2; rows are handed to the encoder as RGB.
        PageSpec spec = Page(8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
        // JpegColorMode belongs to the JPEG codec and is not stored in the file, so it can be set
        // only after the compression has been chosen.
        spec.moreTags = [](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        };
        // Here YCbCr is kept, because JPEG goes on storing it. Chroma halved in both directions
        // loses more than grey does, so the bound is 24 against 12.
        cases.push_back({"YCbCrJpeg", spec, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, 24});
    }
    return cases;
}

class WrittenLayout : public ::testing::TestWithParam<LayoutCase> {};

// Writes the input page, processes it, then checks the output three ways: its basic layout, the
// tags that must be absent or present for that layout, and its pixels. Expected colours come from
// reading the input back, so no case needs a list of them.
TEST_P(WrittenLayout, TagsDescribeTheDataAndThePixelsSurvive) {
    const LayoutCase& c = GetParam();
    TempFolder folder;
    const std::string input = folder.File("in.tif");
    const std::string output = folder.File("out.tif");
    WriteTiff(input, {c.input});
    RecordingSink inSink, outSink;
    ASSERT_EQ(ProcessAllPages(input, output, inSink, outSink), 1)
        << inSink.ErrorText() << outSink.ErrorText();
    EXPECT_TRUE(outSink.errors.empty()) << outSink.ErrorText();

    const auto before = ReadTiff(input, false);
    const auto after = ReadTiff(output);
    // Fatal, because the lines below index the first page.
    ASSERT_EQ(after.size(), 1u);
    const PageDump& page = after[0];
    EXPECT_EQ(page.width, kWidth);
    EXPECT_EQ(page.height, kHeight);
    EXPECT_EQ(page.bitsPerSample, c.bitsPerSample);
    EXPECT_EQ(page.samplesPerPixel, c.samplesPerPixel);
    EXPECT_EQ(page.photometric, c.photometric);
    EXPECT_EQ(page.compression, c.compression);
    EXPECT_EQ(page.planar, PLANARCONFIG_CONTIG);

    TiffHandle check = OpenTiff(output, "r", nullptr);
    ASSERT_TRUE(check);
    TIFF* tif = check.get();
    uint16_t* curves[3] = {};
    uint16_t count = 0;
    uint16_t* info = nullptr;
    uint16_t value = 0;
    uint16_t h = 0, v = 0;
    // TIFFGetField fails for a tag that is not in the directory and supplies no default, so these
    // checks prove that tags of the old layout were not copied.
    EXPECT_FALSE(TIFFGetField(tif, TIFFTAG_COLORMAP, &curves[0], &curves[1], &curves[2]));
    EXPECT_FALSE(TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &info));
    EXPECT_FALSE(TIFFGetField(tif, TIFFTAG_INKSET, &value));
    EXPECT_FALSE(TIFFGetField(tif, TIFFTAG_NUMBEROFINKS, &value));
    if (c.photometric == PHOTOMETRIC_YCBCR) {
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v));
        EXPECT_EQ(h, 2);
        EXPECT_EQ(v, 2);
        // The three pairs are the black and white points of Y, Cb and Cr: full-range luma from 0
        // to 255 and chroma centred on 128. ref points into memory owned by the open handle, so
        // its six floats are copied for the comparison.
        float* ref = nullptr;
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_REFERENCEBLACKWHITE, &ref));
        EXPECT_EQ(std::vector<float>(ref, ref + 6),
                  (std::vector<float>{0, 255, 128, 255, 128, 255}));
    } else {
        EXPECT_FALSE(TIFFGetField(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v));
    }

    // Fatal, because the loop uses one index for both pixel arrays.
    ASSERT_EQ(page.rgba.size(), before[0].rgba.size());
    int worst = 0;
    for (size_t i = 0; i < page.rgba.size(); ++i) {
        const uint32_t was = before[0].rgba[i];
        const uint32_t is = page.rgba[i];
        // In the black-and-white case each pixel must fall on the same side as before, and
        // whatever is not black must be full white; colour distance is not measured at all.
        if (c.tolerance < 0) {
            ASSERT_EQ(IsBlack(is), IsBlack(was)) << "pixel " << i;
            ASSERT_TRUE(IsBlack(is) || (is & 0xFFFFFF) == 0xFFFFFF) << "pixel " << i;
            continue;
        }
        // Shifts 0, 8 and 16 reach the three colour bytes; the top byte, alpha, is left out, so
        // dropping alpha is no difference. The casts to int keep the subtraction signed: 10
        // against 12 gives 2, not a huge unsigned value.
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = std::abs(int(was >> shift & 0xFF) - int(is >> shift & 0xFF));
            worst = std::max(worst, d);
        }
    }
    // Only the largest difference is checked, once for the page, so a bad page gives one message
    // with its size instead of one for each pixel.
    if (c.tolerance >= 0) {
        EXPECT_LE(worst, c.tolerance);
    }
}

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, WrittenLayout, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& param) { return param.param.name; });

// Pages whose codec can only decode: their strips are made by hand.
TEST(ProcessPage, DecodeOnlyCompressionFallsBackToLzw) {
    // Each case carries finished strip bytes, because libtiff has no encoder for these schemes and
    // would refuse to write rows with them.
    struct DecodeOnly {
        const char* name;
        uint16_t scheme;
        uint16_t bits;
        std::vector<uint8_t> strip;
    };
    std::vector<DecodeOnly> cases;
    {
        // ThunderScan: every pixel as a raw 4-bit code (0xC0 | value).
        std::vector<uint8_t> strip;
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                // A raw code gives the pixel's value outright, while the other ThunderScan codes
                // depend on earlier pixels. Value 5 becomes 0xC5, and the strip takes one byte per
                // pixel.
                strip.push_back(static_cast<uint8_t>(0xC0 | Sample(x, y, 0, 15)));
            }
        }
        cases.push_back({"ThunderScan", COMPRESSION_THUNDERSCAN, 4, strip});
    }
    {
        // NeXT: every row as a literal row (code 0) of packed 2-bit samples.
        std::vector<uint8_t> strip;
        for (const auto& row : Rows(2, 1)) {
            strip.push_back(0x00);
            // Four 2-bit samples fill a byte, so a row is exactly kWidth / 4 bytes and kWidth must
            // divide by 4. A byte too many or too few would make the decoder take pixel data for
            // the next row's code.
            strip.insert(strip.end(), row.begin(), row.begin() + kWidth / 4);
        }
        cases.push_back({"NeXT", COMPRESSION_NEXT, 2, strip});
    }
    // Both cases run in one test, so the trace adds the scheme's name to any failure.
    for (const DecodeOnly& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        PageSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.bitsPerSample = c.bits;
        spec.compression = c.scheme;
        spec.rawStrip = c.strip;
        const std::string input = folder.File("in.tif");
        const std::string output = folder.File("out.tif");
        WriteTiff(input, {spec});
        RecordingSink inSink, outSink;
        ASSERT_EQ(ProcessAllPages(input, output, inSink, outSink), 1) << inSink.ErrorText();
        EXPECT_TRUE(outSink.errors.empty()) << outSink.ErrorText();
        const auto before = ReadTiff(input, false);
        const auto after = ReadTiff(output);
        ASSERT_EQ(after.size(), 1u);
        // LZW loses nothing, so the pixels below can be compared for equality although the depth
        // has grown to 8 bits.
        EXPECT_EQ(after[0].compression, COMPRESSION_LZW);
        EXPECT_EQ(after[0].bitsPerSample, 8);
        EXPECT_EQ(after[0].rgba, before[0].rgba);
        // The decoded page is not a blank one.
        EXPECT_NE(std::count(before[0].rgba.begin(), before[0].rgba.end(), before[0].rgba[0]),
                  static_cast<long>(before[0].rgba.size()));
    }
}

// The page as a viewer shows it: stored rows turned by the Orientation tag.
std::vector<std::vector<uint8_t>> Visual(const std::vector<std::vector<uint8_t>>& stored,
                                         uint32_t width, uint16_t orientation) {
    const uint32_t height = static_cast<uint32_t>(stored.size());
    // Values 5 to 8 exchange rows and columns, so the view of a page 3 wide and 2 high is 2 wide
    // and 3 high; values 1 to 4 keep its shape.
    const bool transposed = orientation >= ORIENTATION_LEFTTOP;
    const uint32_t vw = transposed ? height : width;
    const uint32_t vh = transposed ? width : height;
    std::vector<std::vector<uint8_t>> view(vh, std::vector<uint8_t>(vw));
    for (uint32_t r = 0; r < height; ++r) {
        for (uint32_t c = 0; c < width; ++c) {
            // (y, x) is where stored sample (r, c) is seen. For the eight defined orientations
            // each place in the view is filled exactly once; another value would send every sample
            // to the top left corner.
            uint32_t y = 0, x = 0;
            switch (orientation) {
                case ORIENTATION_TOPLEFT:
                    y = r;
                    x = c;
                    break;
                case ORIENTATION_TOPRIGHT:
                    y = r;
                    x = width - 1 - c;
                    break;
                case ORIENTATION_BOTRIGHT:
                    y = height - 1 - r;
                    x = width - 1 - c;
                    break;
                case ORIENTATION_BOTLEFT:
                    y = height - 1 - r;
                    x = c;
                    break;
                case ORIENTATION_LEFTTOP:
                    y = c;
                    x = r;
                    break;
                // The first stored row is the right-hand column, read downwards. With width 3 and
                // height 2, stored (0, 0) is seen at y 0, x 1 and stored (1, 2) at y 2, x 0.
                case ORIENTATION_RIGHTTOP:
                    y = c;
                    x = height - 1 - r;
                    break;
                case ORIENTATION_RIGHTBOT:
                    y = width - 1 - c;
                    x = height - 1 - r;
                    break;
                // The first stored row is the left-hand column, read upwards: with width 3, stored
                // (0, 0) is seen at y 2, x 0.
                case ORIENTATION_LEFTBOT:
                    y = width - 1 - c;
                    x = r;
                    break;
            }
            view[y][x] = stored[r][c];
        }
    }
    return view;
}

class Orientation : public ::testing::TestWithParam<uint16_t> {};

// Compares what a viewer would show, not the tag itself: both pages are turned by their own
// orientation first. The writer may thus keep the tag or rearrange the rows, as long as the two
// agree and the stored width stays the same.
TEST_P(Orientation, WrittenPageShowsTheSameWayRound) {
    const uint16_t orientation = GetParam();
    TempFolder folder;
    PageSpec spec = Page(8, 1, PHOTOMETRIC_MINISBLACK);
    // Grey rises by 1 to the right and by kWidth from row to row, wrapping at 256, so a mirrored
    // row runs down instead of up and is noticed.
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x)
            spec.rows[y][x] = static_cast<uint8_t>(y * kWidth + x);
    }
    spec.moreTags = [orientation](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    };
    const std::string input = folder.File("in.tif");
    const std::string output = folder.File("out.tif");
    WriteTiff(input, {spec});
    RecordingSink inSink, outSink;
    ASSERT_EQ(ProcessAllPages(input, output, inSink, outSink), 1);

    TiffHandle check = OpenTiff(output, "r", nullptr);
    ASSERT_TRUE(check);
    uint16_t written = 0;
    // A file without the tag counts as top-left, and the defaulted call returns just that, so
    // leaving the tag out is a valid result for orientation 1.
    TIFFGetFieldDefaulted(check.get(), TIFFTAG_ORIENTATION, &written);
    check.reset();
    const auto after = ReadTiff(output);
    ASSERT_EQ(after.size(), 1u);
    std::vector<std::vector<uint8_t>> stored;
    // Rows are cut to kWidth bytes on both sides, so bytes past the page's width cannot affect the
    // comparison.
    for (const auto& row : after[0].rows) stored.emplace_back(row.begin(), row.begin() + kWidth);
    std::vector<std::vector<uint8_t>> original;
    for (const auto& row : spec.rows) original.emplace_back(row.begin(), row.begin() + kWidth);
    EXPECT_EQ(Visual(stored, kWidth, written), Visual(original, kWidth, orientation))
        << "written orientation " << written;
}

// The end of the range is excluded, so this runs 1 to 8.
INSTANTIATE_TEST_SUITE_P(AllEight, Orientation, ::testing::Range<uint16_t>(1, 9));

// Tags of more than one value: carried whole where the written samples still match them.
struct MultiValuedCase {
    std::string name;
    PageSpec input;
    // True where depth and photometric stay as they were, so that a sample value still means the
    // same level.
    bool samplesKept;      // TransferFunction, HalftoneHints, Min/MaxSampleValue
    bool colorimetryKept;  // WhitePoint, PrimaryChromaticities
};

std::vector<MultiValuedCase> MultiValuedCases() {
    // Returns the page with the multi-valued tags added to whatever its moreTags already set. The
    // lambda runs later, when the file is written, so it holds copies of all it needs, including
    // the earlier function, which is captured before the assignment replaces it.
    auto withTags = [](PageSpec spec) {
        const uint16_t bits = spec.bitsPerSample;
        // The number of curve pointers passed must match what libtiff expects from
        // SamplesPerPixel; as the arguments are variadic, too few would make it read pointers that
        // were never given.
        const bool rgb = spec.samplesPerPixel > 1;  // libtiff then takes three curves
        spec.moreTags = [previous = spec.moreTags, bits, rgb](TIFF* tif) {
            if (previous) previous(tif);
            // One entry per sample value: 16 at 4 bits, 256 at 8. The curves rise, fall and stay
            // flat at 77, so a swapped, repeated or shortened one cannot pass for another.
            std::vector<uint16_t> curve(size_t{1} << bits);
            for (size_t i = 0; i < curve.size(); ++i) curve[i] = static_cast<uint16_t>(i * 3 + 1);
            std::vector<uint16_t> green(curve.rbegin(), curve.rend());
            std::vector<uint16_t> blue(curve.size(), 77);
            if (rgb) {
                TIFFSetField(tif, TIFFTAG_TRANSFERFUNCTION, curve.data(), green.data(),
                             blue.data());
            } else {
                TIFFSetField(tif, TIFFTAG_TRANSFERFUNCTION, curve.data());
            }
            float white[2] = {0.3127f, 0.329f};
            float primaries[6] = {0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f};
            TIFFSetField(tif, TIFFTAG_WHITEPOINT, white);
            TIFFSetField(tif, TIFFTAG_PRIMARYCHROMATICITIES, primaries);
            TIFFSetField(tif, TIFFTAG_HALFTONEHINTS, 3, 12);
            // These limits are levels of the stored samples. In a 4-bit page 14 is almost white,
            // but after widening to 8 bits it would be almost black, so they may be kept only with
            // the depth.
            TIFFSetField(tif, TIFFTAG_MINSAMPLEVALUE, 1);
            TIFFSetField(tif, TIFFTAG_MAXSAMPLEVALUE, 14);
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
        };
        return spec;
    };
    PageSpec cmyk = Page(8, 4, PHOTOMETRIC_SEPARATED);
    cmyk.moreTags = [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
        TIFFSetField(tif, TIFFTAG_DOTRANGE, 0, 255);
    };
    // The 8-bit pages keep everything. Grey4 is widened, which breaks the tags tied to sample
    // values but not the white point and primaries. Cmyk is converted to RGB, so neither group
    // still describes it.
    return {
        {"Grey8", withTags(Page(8, 1, PHOTOMETRIC_MINISBLACK)), true, true},
        {"Rgb8", withTags(Page(8, 3, PHOTOMETRIC_RGB)), true, true},
        {"Grey4", withTags(Page(4, 1, PHOTOMETRIC_MINISBLACK)), false, true},
        {"Cmyk", withTags(cmyk), false, false},
    };
}

class MultiValuedTags : public ::testing::TestWithParam<MultiValuedCase> {};

TEST_P(MultiValuedTags, CarriedWholeWhereTheyStillHold) {
    const MultiValuedCase& c = GetParam();
    TempFolder folder;
    const std::string input = folder.File("in.tif");
    const std::string output = folder.File("out.tif");
    WriteTiff(input, {c.input});
    RecordingSink inSink, outSink;
    ASSERT_EQ(ProcessAllPages(input, output, inSink, outSink), 1) << inSink.ErrorText();
    EXPECT_TRUE(outSink.errors.empty()) << outSink.ErrorText();
    EXPECT_TRUE(outSink.warnings.empty());

    // Both files stay open to the end, because the curve and float pointers fetched below belong
    // to their handles and die with them.
    TiffHandle in = OpenTiff(input, "r", nullptr);
    TiffHandle out = OpenTiff(output, "r", nullptr);
    ASSERT_TRUE(in && out);

    // For a page of one sample only the first curve pointer is meaningful, so all start as null
    // and only the first is compared.
    uint16_t* inCurves[3] = {};
    uint16_t* outCurves[3] = {};
    ASSERT_TRUE(
        TIFFGetField(in.get(), TIFFTAG_TRANSFERFUNCTION, &inCurves[0], &inCurves[1], &inCurves[2]));
    const bool hasCurves = TIFFGetField(out.get(), TIFFTAG_TRANSFERFUNCTION, &outCurves[0],
                                        &outCurves[1], &outCurves[2]);
    EXPECT_EQ(hasCurves, c.samplesKept);
    if (hasCurves) {
        // The input's depth gives the length for both files, since curves are expected only where
        // the depth has not changed.
        const size_t n = size_t{1} << c.input.bitsPerSample;
        const int channels = c.input.samplesPerPixel >= 3 ? 3 : 1;
        for (int k = 0; k < channels; ++k) {
            EXPECT_TRUE(std::equal(inCurves[k], inCurves[k] + n, outCurves[k])) << "curve " << k;
        }
    }
    uint16_t a = 0, b = 0;
    EXPECT_EQ(TIFFGetField(out.get(), TIFFTAG_HALFTONEHINTS, &a, &b) == 1, c.samplesKept);
    if (c.samplesKept) {
        EXPECT_EQ(a, 3);
        EXPECT_EQ(b, 12);
    }
    EXPECT_EQ(TIFFGetField(out.get(), TIFFTAG_MAXSAMPLEVALUE, &a) == 1, c.samplesKept);
    EXPECT_TRUE(TIFFGetField(out.get(), TIFFTAG_SAMPLEFORMAT, &a));  // unsigned still holds
    EXPECT_EQ(a, SAMPLEFORMAT_UINT);

    float* white = nullptr;
    float* primaries = nullptr;
    EXPECT_EQ(TIFFGetField(out.get(), TIFFTAG_WHITEPOINT, &white) == 1, c.colorimetryKept);
    EXPECT_EQ(TIFFGetField(out.get(), TIFFTAG_PRIMARYCHROMATICITIES, &primaries) == 1,
              c.colorimetryKept);
    // The pointers are set only if the tags were found, hence the condition. The values must come
    // back as exactly the same floats although TIFF stores them as rationals.
    if (c.colorimetryKept) {
        EXPECT_EQ(std::vector<float>(white, white + 2), (std::vector<float>{0.3127f, 0.329f}));
        EXPECT_EQ(std::vector<float>(primaries, primaries + 6),
                  (std::vector<float>{0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f}));
    }
    // DotRange describes ink coverage. The one input that sets it is the CMYK page, whose inks are
    // gone after conversion, so no output may have it.
    EXPECT_FALSE(TIFFGetField(out.get(), TIFFTAG_DOTRANGE, &a, &b));
}

INSTANTIATE_TEST_SUITE_P(Inputs, MultiValuedTags, ::testing::ValuesIn(MultiValuedCases()),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace marvane
