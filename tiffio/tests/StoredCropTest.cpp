// Pages cropped on their stored samples: every layout and compression comes out in its own
// layout, with its ICC profile, XMP packet and IPTC records byte for byte, and with the input's
// very samples inside the written rectangle.
#include <tiffio.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tiffio/StoredCrop.h"
#include "tiffio/tests/TiffTestFiles.h"
#include "tools/SampleGen.h"

namespace marvane {
namespace {

using testfiles::TempFolder;

// Builds synthetic TIFF pages, sends them through the page preparation and output classes, and
// reads the results back with libtiff. WritePage returns the uncompressed rows it stored,
// PrepareAndWrite makes the output file, and ReadOutput collects that file's tags, rows and shown
// pixels, so that the first parameterized test can compare rows bit by bit through StoredRect. A
// second parameterized test takes pages that must pass through uncropped and compares their raw
// strips. A last test asks for packed rows and expects decoded pixels instead of stored samples.
// The page size and the three metadata blocks below are shared by the tests.
constexpr uint32_t kWidth = 433;  // odd, so sub-byte rows end inside a byte
constexpr uint32_t kHeight = 560;

// The multiplier 37 is odd, so any 256 neighbouring bytes all differ and a lost or shifted byte
// shows in the comparison. The content is only a pattern, which is enough because the tests ask
// for nothing but equal bytes.
const std::vector<uint8_t> kIcc = [] {
    std::vector<uint8_t> bytes(532);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}();
const std::string kXmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
// The length must stay a multiple of four: where libtiff counts this tag in LONGs, the 20 bytes
// are passed as 5 values, and a remainder would be cut off by the division in WritePage.
const std::vector<uint8_t> kIptc = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x04, 0x1C, 0x02, 0x78,
                                    0x00, 0x05, 'p',  'a',  'g',  'e',  '1',  0x00, 0x00, 0x00};

// Cases() fills this by position, so a new field belongs at the end; put in the middle, it would
// shift the values of the existing rows. The defaults describe unsigned, interleaved samples in
// strips, stored the way they are shown.
struct LayoutCase {
    const char* name;
    uint16_t bitsPerSample;
    uint16_t samplesPerPixel;
    uint16_t photometric;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t extraSample = 0;  ///< ExtraSamples type of the last sample; 0: none
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t predictor = PREDICTOR_NONE;  ///< with LZW and Deflate
    bool tiled = false;
    uint16_t orientation = ORIENTATION_TOPLEFT;
};

struct Case {
    LayoutCase layout;
    uint16_t compression;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.layout.name << " " << c.compression; }

// Bytes of one value of the tag, as libtiff counts them (IPTC records are bytes or LONGs).
size_t Unit(TIFF* tif, uint32_t tag) {
    // Gives 1 for a byte tag and 4 for a LONG tag. WritePage divides a byte length by it to get
    // the count to set, and Block multiplies the count it reads by it to get back to bytes.
    return static_cast<size_t>(TIFFDataWidth(TIFFFieldDataType(TIFFFieldWithTag(tif, tag))));
}

// Shifting a 32-bit value by 32 is undefined in C++, so full depth is answered apart. For 4 bits
// the result is 15, for 16 bits 65535.
uint32_t MaxOf(uint16_t bits) { return bits >= 32 ? UINT32_MAX : (uint32_t{1} << bits) - 1; }

// One sample of pixel (x, y): black stays 0 in every channel (the border the engine measures);
// paper varies a little from sample to sample, so that a shifted or swapped sample shows.
uint32_t SampleValue(const LayoutCase& c, bool black, uint32_t x, uint32_t y, uint16_t s) {
    // The extra sample is the last one of the pixel and gets full value in border and paper alike,
    // so alpha never hides or darkens the border.
    const bool extra = c.extraSample != 0 && s == c.samplesPerPixel - 1;
    const uint32_t noise = (x * 3 + y * 5 + s) % 4;
    if (c.sampleFormat == SAMPLEFORMAT_IEEEFP) {
        const float value = extra ? 1.0f : black ? 0.0f : 1.0f - static_cast<float>(noise) / 64;
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }
    const uint32_t max = MaxOf(c.bitsPerSample);
    if (extra) return max;
    switch (c.photometric) {
        case PHOTOMETRIC_MINISWHITE:
            // Here zero is white, so the border takes the largest value and paper stays in the
            // lower half: with 4 bits black is 15 and paper 0 to 3.
            return black ? max : noise % (max / 2 + 1);
        case PHOTOMETRIC_SEPARATED:
            // Black ink only for the border, a trace of colour inks on the paper.
            return s == 3 ? (black ? max : noise) : (black ? 0 : noise);
        case PHOTOMETRIC_YCBCR:
            // Border chroma is 128, the neutral value, so black carries no colour. Paper chroma
            // moves between 127 and 129, enough to tell neighbouring samples apart while the paper
            // stays nearly white.
            return s == 0 ? (black ? 0 : 255 - noise) : (black ? 128 : 127 + noise % 3);
        case PHOTOMETRIC_PALETTE:
            return black ? 0 : max - noise % (max / 2 + 1);
        default:
            // The modulus keeps paper in the upper half at low depths. With 2 bits max is 3 and
            // the modulus 2, so paper is 3 or 2; with 1 bit the modulus is 1 and paper is 1, never
            // the 0 of the border.
            return black ? 0 : max - noise % (max / 2 + 1);
    }
}

// Bits are only ever set, never cleared, so the row must start zeroed and each sample be written
// once. Samples of 16 and 32 bits are copied in native byte order, as libtiff expects them in its
// buffers, and must start on a byte boundary. Smaller ones go in highest bit first: value 10 with
// 4 bits at bit 4 turns an empty first byte into 0x0A.
void PutBits(std::vector<uint8_t>& row, uint64_t bit, uint16_t bits, uint32_t value) {
    if (bits == 16) {
        const auto v = static_cast<uint16_t>(value);
        std::memcpy(row.data() + bit / 8, &v, 2);
    } else if (bits == 32) {
        std::memcpy(row.data() + bit / 8, &value, 4);
    } else {
        for (unsigned i = 0; i < bits; ++i) {
            if ((value >> (bits - 1 - i)) & 1u) row[(bit + i) / 8] |= 0x80u >> ((bit + i) % 8);
        }
    }
}

// Reads bits in the order they lie in the row, highest first, and can return 32 at most. Reading 4
// bits at bit 4 of the byte 0x0A gives 10. For 16-bit samples the result follows the byte order in
// memory, which does no harm when both sides of a comparison are read this way.
uint32_t GetBits(const std::vector<uint8_t>& row, uint64_t bit, uint32_t bits) {
    uint32_t value = 0;
    for (unsigned i = 0; i < bits; ++i) {
        value = (value << 1) | ((row[(bit + i) / 8] >> (7 - (bit + i) % 8)) & 1u);
    }
    return value;
}

// The stored rows of every plane: planes x height rows.
using Planes = std::vector<std::vector<std::vector<uint8_t>>>;

uint32_t PlaneCount(uint16_t planar, uint16_t samples) {
    return planar == PLANARCONFIG_SEPARATE ? samples : 1;
}

// Width of one pixel inside one plane, to be used together with PlaneCount: four 16-bit samples
// are 64 bits interleaved, but 16 bits in each of four planes.
uint32_t PixelBits(uint16_t planar, uint16_t bits, uint16_t samples) {
    return planar == PLANARCONFIG_SEPARATE ? bits : bits * samples;
}

// Writes a page of the layout, compressed, with the archive's tags; returns its stored rows.
Planes WritePage(const std::string& path, const LayoutCase& c, uint16_t compression) {
    samples::PageSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.border = samples::BorderShape::RaggedSkewed;
    spec.seed = 7;
    const PageRaster page = samples::GeneratePage(spec);

    const uint32_t planes = PlaneCount(c.planar, c.samplesPerPixel);
    const uint32_t pixelBits = PixelBits(c.planar, c.bitsPerSample, c.samplesPerPixel);
    // Rounded up to whole bytes: 433 pixels of 4 bits are 1732 bits and take 217 bytes, whose last
    // four bits stay zero.
    const size_t rowBytes = (size_t{kWidth} * pixelBits + 7) / 8;
    Planes rows(planes, std::vector<std::vector<uint8_t>>(kHeight, std::vector<uint8_t>(rowBytes)));
    for (uint32_t y = 0; y < kHeight; ++y) {
        // The stored rows lie as the orientation says: flipped back where it flips them.
        const CropRect at = StoredRect({0, y, 1, y + 1}, c.orientation, 1, kHeight);
        for (uint32_t x = 0; x < kWidth; ++x) {
            // Row and column are mapped separately, each through a page that is one pixel wide or
            // high, so the row's mapping need not be repeated for each pixel. With the
            // bottom-right orientation the shown column 0 lands in stored column 432.
            const CropRect col = StoredRect({x, 0, x + 1, 1}, c.orientation, kWidth, 1);
            const bool black = IsBlack(page.at(y, x));
            for (uint16_t s = 0; s < c.samplesPerPixel; ++s) {
                // The value follows the shown position, not the stored one, so the noise belongs
                // to the picture and a page turned the wrong way no longer matches.
                const uint32_t value = SampleValue(c, black, x, y, s);
                // With separate planes the sample picks the plane and the column alone gives the
                // offset. Interleaved, both count: sample 2 of stored column 10 in 16-bit RGB
                // starts at bit (10 * 3 + 2) * 16 = 512, which is byte 64.
                if (planes > 1) {
                    PutBits(rows[s][at.top], uint64_t{col.left} * c.bitsPerSample, c.bitsPerSample,
                            value);
                } else {
                    PutBits(rows[0][at.top],
                            (uint64_t{col.left} * c.samplesPerPixel + s) * c.bitsPerSample,
                            c.bitsPerSample, value);
                }
            }
        }
    }

    // Declared before the handle and so destroyed after it: closing the file can still report to
    // the sink.
    testfiles::RecordingSink sink;
    TiffHandle out = OpenTiff(path, "w", &sink);
    // GoogleTest's ASSERT macros need a function returning void, so a helper that returns a value
    // records the failure with EXPECT and leaves by an ordinary return.
    EXPECT_TRUE(out);
    if (!out) return rows;
    TIFF* tif = out.get();
    // Set before the predictor below, because libtiff knows the predictor tag only once a codec
    // that has one is selected.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.photometric);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, c.sampleFormat);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, c.planar);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, c.orientation);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0);
    if (c.extraSample != 0) {
        const uint16_t types[1] = {c.extraSample};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, types);
    }
    // Without compression and with PackBits libtiff has no predictor tag and would refuse it, so
    // those cases leave it out whatever the layout asks for.
    if (c.predictor != PREDICTOR_NONE &&
        (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE)) {
        TIFFSetField(tif, TIFFTAG_PREDICTOR, c.predictor);
    }
    std::vector<uint16_t> map;
    if (c.photometric == PHOTOMETRIC_PALETTE) {
        // A warm ramp from black: not a black-and-white map, not a grey one.
        const uint32_t entries = uint32_t{1} << c.bitsPerSample;
        // One array holds all reds, then all greens, then all blues. With 2 bits the red levels
        // are 0, 21845, 43690 and 65535, and the lightest entry is 65535, 61439, 49151: a tinted
        // white.
        map.resize(3 * size_t{entries});
        for (uint32_t i = 0; i < entries; ++i) {
            const uint32_t level = entries == 1 ? 0 : i * 65535 / (entries - 1);
            map[i] = static_cast<uint16_t>(level);
            map[entries + i] = static_cast<uint16_t>(level * 15 / 16);
            map[2 * entries + i] = static_cast<uint16_t>(level * 3 / 4);
        }
        // libtiff takes as many entries per channel as the depth set earlier calls for, so the
        // bits per sample must already be in place here.
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + entries,
                     map.data() + 2 * entries);
    }
    if (c.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    // Stated outright because the TIFF default is 2 by 2, under which libtiff would expect shared
    // chroma samples instead of three full samples per pixel.
    if (c.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
    // The casts on the counts matter: the arguments are variadic, nothing converts them, and
    // libtiff reads a 32-bit count here.
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(kIcc.size()), kIcc.data());
    TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<uint32_t>(kXmp.size()), kXmp.data());
    TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC,
                 static_cast<uint32_t>(kIptc.size() / Unit(tif, TIFFTAG_RICHTIFFIPTC)),
                 kIptc.data());

    if (c.tiled) {
        constexpr uint32_t kTile = 64;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
        // Each row of a tile is padded to whole bytes by itself, so the tile has its own stride:
        // 64 pixels of 4 bits take 32 bytes, against 217 for a row of the page.
        const size_t tileRow = (size_t{kTile} * pixelBits + 7) / 8;
        for (uint32_t p = 0; p < planes; ++p) {
            for (uint32_t ty = 0; ty < kHeight; ty += kTile) {
                for (uint32_t tx = 0; tx < kWidth; tx += kTile) {
                    // Tiles are written at full size even at the edges, and the part beyond the
                    // page stays zero. The last tile column starts at 384 and holds 49 page
                    // columns, the last tile row starts at 512 and holds 48 page rows.
                    std::vector<uint8_t> tile(tileRow * kTile);
                    for (uint32_t y = ty; y < ty + kTile && y < kHeight; ++y) {
                        for (uint32_t x = tx; x < tx + kTile && x < kWidth; ++x) {
                            // Copied bit by bit so that one loop serves every depth, including
                            // pixels that start inside a byte. Column 65 with 4 bits is read from
                            // bit 260 and goes to bit 4 of its tile row.
                            for (uint32_t b = 0; b < pixelBits; ++b) {
                                const uint64_t from = uint64_t{x} * pixelBits + b;
                                const uint64_t to = uint64_t{x - tx} * pixelBits + b;
                                if ((rows[p][y][from / 8] >> (7 - from % 8)) & 1u) {
                                    tile[(y - ty) * tileRow + to / 8] |= 0x80u >> (to % 8);
                                }
                            }
                        }
                    }
                    EXPECT_GT(TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, tx, ty, 0, p),
                                                   tile.data(), static_cast<tmsize_t>(tile.size())),
                              0)
                        << sink.ErrorText();
                }
            }
        }
    } else {
        // A height that does not divide the page: 560 rows make 15 strips of 37 and a last one of
        // 5, so a short final strip is covered too.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 37);
        for (uint32_t p = 0; p < planes; ++p) {
            for (uint32_t y = 0; y < kHeight; ++y) {
                // libtiff may change the buffer it is given, for instance when the predictor works
                // in place. The copy keeps the returned rows as the true input samples.
                std::vector<uint8_t> row = rows[p][y];
                EXPECT_EQ(TIFFWriteScanline(tif, row.data(), y, static_cast<uint16_t>(p)), 1)
                    << sink.ErrorText();
            }
        }
    }
    EXPECT_TRUE(TIFFWriteDirectory(tif)) << sink.ErrorText();
    // Closed before the sink is checked, so that errors raised while closing count as well, and
    // before the caller opens the file for reading.
    out.reset();
    EXPECT_TRUE(sink.errors.empty()) << sink.ErrorText();
    return rows;
}

// The output's first page, its stored rows and its tags.
struct Output {
    // A zero or an empty vector remains where the file lacks the tag and libtiff supplies no
    // default, or where the file could not be opened.
    uint32_t width = 0, height = 0;
    uint16_t bitsPerSample = 0, samplesPerPixel = 0, photometric = 0, compression = 0;
    uint16_t planar = 0, sampleFormat = 0, predictor = 0, orientation = 0, inkSet = 0;
    std::vector<uint16_t> extraSamples;
    std::vector<uint16_t> colorMap;
    std::vector<uint8_t> icc, xmp, iptc;
    Planes rows;
    std::vector<uint32_t> rgba;  ///< top-down, as shown
};

// The data libtiff hands out belongs to the open handle, so it is copied and outlives the file. A
// missing tag gives an empty vector. Five LONGs come back as 20 bytes.
std::vector<uint8_t> Block(TIFF* tif, uint32_t tag) {
    uint32_t count = 0;
    const uint8_t* data = nullptr;
    if (!TIFFGetField(tif, tag, &count, &data) || !data) return {};
    return {data, data + count * Unit(tif, tag)};
}

Output ReadOutput(const std::string& path) {
    Output o;
    testfiles::RecordingSink sink;
    TiffHandle in = OpenTiff(path, "r", &sink);
    EXPECT_TRUE(in) << sink.ErrorText();
    if (!in) return o;
    TIFF* tif = in.get();
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &o.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &o.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &o.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &o.samplesPerPixel);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &o.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &o.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &o.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &o.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &o.predictor);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &o.orientation);
    TIFFGetField(tif, TIFFTAG_INKSET, &o.inkSet);
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes)) {
        o.extraSamples.assign(extraTypes, extraTypes + extraCount);
    }
    // libtiff returns three separate arrays without a length, which follows from the depth: 16
    // entries each for 4 bits. They are joined as red, green, blue.
    uint16_t* maps[3] = {nullptr, nullptr, nullptr};
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &maps[0], &maps[1], &maps[2])) {
        for (const uint16_t* m : maps) {
            if (m) o.colorMap.insert(o.colorMap.end(), m, m + (size_t{1} << o.bitsPerSample));
        }
    }
    o.icc = Block(tif, TIFFTAG_ICCPROFILE);
    o.xmp = Block(tif, TIFFTAG_XMLPACKET);
    o.iptc = Block(tif, TIFFTAG_RICHTIFFIPTC);
    const uint32_t planes = PlaneCount(o.planar, o.samplesPerPixel);
    o.rows.resize(planes);
    // Rows are read from the top down, plane after plane, because compressed strips can only be
    // decoded in order. Scanline reading works on strips only, so a tiled input is expected to
    // come out in strips; a tiled output would fail here.
    for (uint32_t p = 0; p < planes; ++p) {
        for (uint32_t y = 0; y < o.height; ++y) {
            std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize64(tif)));
            EXPECT_EQ(TIFFReadScanline(tif, row.data(), y, static_cast<uint16_t>(p)), 1)
                << sink.ErrorText();
            o.rows[p].push_back(std::move(row));
        }
    }
    // Asking for the top-left orientation makes the buffer independent of how the page is stored:
    // its last row is the bottom of the shown page. The final argument makes libtiff stop at the
    // first decoding error.
    o.rgba.assign(size_t{o.width} * o.height, 0);
    EXPECT_TRUE(
        TIFFReadRGBAImageOriented(tif, o.width, o.height, o.rgba.data(), ORIENTATION_TOPLEFT, 1))
        << sink.ErrorText();
    return o;
}

// Prepares the file's only page and writes it into output.
PreparedPage PrepareAndWrite(const std::string& input, const std::string& output,
                             TiffMessageLog& messages, const PrepareOptions& options = {}) {
    // The output's own messages are checked here and must hold no error. Those from preparing the
    // page go back to the caller instead, because a page kept whole is expected to report one.
    testfiles::RecordingSink inSink, outSink;
    InputPages in;
    OutputPages out;
    EXPECT_TRUE(in.Open(input, &inSink)) << inSink.ErrorText();
    EXPECT_TRUE(out.Create(output, &outSink));
    PreparedPage page;
    EXPECT_TRUE(PreparePage(in.Current(), BorderSettings{}, output, page, messages,
                            DecodeRoute::Fastest, options));
    EXPECT_TRUE(out.Append(page)) << outSink.ErrorText();
    EXPECT_TRUE(out.Finish()) << outSink.ErrorText();
    EXPECT_TRUE(outSink.errors.empty()) << outSink.ErrorText();
    return page;
}

// Picks out the errors, one to a line, and passes over other messages. An empty string therefore
// means that no error was reported, and a failed comparison prints the texts themselves.
std::string Errors(const TiffMessageLog& messages) {
    std::string text;
    for (const auto& m : messages.messages) {
        if (m.error) text += m.text + "\n";
    }
    return text;
}

class StoredSamples : public ::testing::TestWithParam<Case> {};

TEST_P(StoredSamples, KeepLayoutTagsAndSamplesInsideTheCrop) {
    const LayoutCase& c = GetParam().layout;
    const uint16_t compression = GetParam().compression;
    TempFolder folder;
    const std::string input = folder.File("in.tif");
    const std::string output = folder.File("out.tif");
    const Planes stored = WritePage(input, c, compression);

    TiffMessageLog messages;
    const PreparedPage page = PrepareAndWrite(input, output, messages);
    EXPECT_EQ(Errors(messages), "");
    EXPECT_FALSE(page.damaged || page.keptWhole) << page.problem;
    // Without a measured border the checks that follow would say nothing about cropping, so the
    // test stops here. The rectangle read next is in shown coordinates, with right and bottom
    // exclusive.
    ASSERT_TRUE(page.facts.decision.measured.has_value());
    const CropRect shown = page.facts.decision.written;
    // The border is gone on every side, so the crop cuts into the stored rows and columns.
    EXPECT_GT(shown.left, 0u);
    EXPECT_GT(shown.top, 0u);
    EXPECT_LT(shown.right, kWidth);
    EXPECT_LT(shown.bottom, kHeight);

    const Output o = ReadOutput(output);
    EXPECT_EQ(o.width, shown.right - shown.left);
    EXPECT_EQ(o.height, shown.bottom - shown.top + 1);  // and the white row
    EXPECT_EQ(o.bitsPerSample, c.bitsPerSample);
    EXPECT_EQ(o.samplesPerPixel, c.samplesPerPixel);
    EXPECT_EQ(o.photometric, c.photometric);
    EXPECT_EQ(o.sampleFormat, c.sampleFormat);
    EXPECT_EQ(o.planar, c.planar);
    EXPECT_EQ(o.orientation, c.orientation);
    EXPECT_EQ(o.compression, compression);
    if (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE) {
        EXPECT_EQ(o.predictor, c.predictor);
    }
    EXPECT_EQ(o.extraSamples,
              c.extraSample ? std::vector<uint16_t>{c.extraSample} : std::vector<uint16_t>{});
    if (c.photometric == PHOTOMETRIC_PALETTE) {
        // Three channels of 2 to the power of the depth entries each: 48 for 4 bits.
        EXPECT_EQ(o.colorMap.size(), 3u << c.bitsPerSample);
    } else {
        EXPECT_TRUE(o.colorMap.empty());
    }
    if (c.photometric == PHOTOMETRIC_SEPARATED) {
        EXPECT_EQ(o.inkSet, INKSET_CMYK);
    }
    EXPECT_EQ(o.icc, kIcc);
    EXPECT_EQ(std::string(o.xmp.begin(), o.xmp.end()), kXmp);
    EXPECT_EQ(o.iptc, kIptc);

    // Inside the written rectangle, in the stored rows' own coordinates, every bit is the
    // input's; the white row lies below it as the page is shown.
    const CropRect rect = StoredRect(shown, c.orientation, kWidth, kHeight);
    // On a page two rows high, the shown top row stored as row 1 means that rows are stored bottom
    // up. The white row, lowest as shown, is then stored first and pushes the picture's rows down
    // by one; otherwise it comes last and shifts nothing.
    const bool whiteOnTop = StoredRect({0, 0, 1, 1}, c.orientation, 1, 2).top == 1;
    const uint32_t pixelBits = PixelBits(c.planar, c.bitsPerSample, c.samplesPerPixel);
    // The loops below index both sides by plane, so a different number of planes has to end the
    // test.
    ASSERT_EQ(o.rows.size(), stored.size());
    // Differences are counted and checked once, so that a shifted page gives one failure and not
    // one for each pixel.
    size_t differing = 0;
    for (size_t p = 0; p < stored.size(); ++p) {
        for (uint32_t y = rect.top; y < rect.bottom; ++y) {
            const std::vector<uint8_t>& out = o.rows[p][y - rect.top + (whiteOnTop ? 1 : 0)];
            for (uint32_t x = rect.left; x < rect.right; ++x) {
                // Pixels are compared in pieces of up to 8 bits, since a 16-bit RGB pixel has 48
                // bits and GetBits returns 32 at most. A 4-bit pixel is a single piece of 4.
                for (uint32_t b = 0; b < pixelBits; b += 8) {
                    const uint32_t bits = std::min(8u, pixelBits - b);
                    // The output's columns count from the left edge of the crop, so a pixel can
                    // move within its byte: with 4 bits and a crop starting at column 5, input bit
                    // 20 becomes output bit 0.
                    differing += GetBits(stored[p][y], uint64_t{x} * pixelBits + b, bits) !=
                                 GetBits(out, uint64_t{x - rect.left} * pixelBits + b, bits);
                }
            }
        }
    }
    EXPECT_EQ(differing, 0u);
    // The white row shows as paper.
    for (uint32_t x = 0; x < o.width; ++x) {
        // libtiff packs red in the lowest byte, then green, then blue. The limit of 0xB0 leaves
        // room for tinted paper: the lightest entry of the test's colour map has a blue of about
        // 0xBF.
        const uint32_t pixel = o.rgba[size_t{o.height - 1} * o.width + x];
        ASSERT_GE(pixel & 0xFF, 0xB0u) << "column " << x;
        ASSERT_GE((pixel >> 8) & 0xFF, 0xB0u) << "column " << x;
        ASSERT_GE((pixel >> 16) & 0xFF, 0xB0u) << "column " << x;
    }
}

std::vector<Case> Cases() {
    const std::vector<LayoutCase> layouts = {
        {"Grey2", 2, 1, PHOTOMETRIC_MINISBLACK},
        {"Grey4MinIsWhite", 4, 1, PHOTOMETRIC_MINISWHITE},
        // Tiles of 4-bit samples: a tile's columns land inside the output's bytes.
        {"Grey4Tiled", 4, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, 0, PLANARCONFIG_CONTIG,
         PREDICTOR_NONE, true},
        {"Grey16", 16, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, 0, PLANARCONFIG_CONTIG,
         PREDICTOR_HORIZONTAL},
        {"Grey16Tiled", 16, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, 0, PLANARCONFIG_CONTIG,
         PREDICTOR_NONE, true},
        {"GreyAlpha8", 8, 2, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, EXTRASAMPLE_UNASSALPHA},
        {"Rgb16", 16, 3, PHOTOMETRIC_RGB},
        {"Rgb16BottomRight", 16, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, 0, PLANARCONFIG_CONTIG,
         PREDICTOR_NONE, false, ORIENTATION_BOTRIGHT},
        {"Rgba8", 8, 4, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, EXTRASAMPLE_ASSOCALPHA},
        {"Rgb8Planar", 8, 3, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, 0, PLANARCONFIG_SEPARATE,
         PREDICTOR_HORIZONTAL},
        {"Rgba16PlanarTiled", 16, 4, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, EXTRASAMPLE_UNASSALPHA,
         PLANARCONFIG_SEPARATE, PREDICTOR_NONE, true},
        {"Palette1", 1, 1, PHOTOMETRIC_PALETTE},
        {"Palette2", 2, 1, PHOTOMETRIC_PALETTE},
        {"Palette4", 4, 1, PHOTOMETRIC_PALETTE},
        {"Palette8", 8, 1, PHOTOMETRIC_PALETTE},
        {"Cmyk8", 8, 4, PHOTOMETRIC_SEPARATED},
        {"YCbCr8", 8, 3, PHOTOMETRIC_YCBCR},
    };
    // Every layout meets every compression, which gives 17 * 4 = 68 tests.
    std::vector<Case> cases;
    for (const LayoutCase& layout : layouts) {
        for (const uint16_t compression :
             {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS}) {
            cases.push_back({layout, compression});
        }
    }
    return cases;
}

// The result becomes part of a test name, where GoogleTest wants unique names of letters, digits
// and underscores. A fifth compression needs its own case here, or it would share the name of
// PackBits.
std::string CompressionName(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return "None";
        case COMPRESSION_LZW:
            return "Lzw";
        case COMPRESSION_ADOBE_DEFLATE:
            return "Deflate";
        default:
            return "PackBits";
    }
}

INSTANTIATE_TEST_SUITE_P(LayoutsAndCompressions, StoredSamples, ::testing::ValuesIn(Cases()),
                         [](const auto& param) {
                             return std::string(param.param.layout.name) +
                                    CompressionName(param.param.compression);
                         });

// Layouts that cannot be cropped in their own layout: libtiff cannot decode them to measure
// them (32-bit floats, 16-bit CMYK), or their samples cannot be cut where the crop runs
// (subsampled YCbCr) or written again as they are (CIE L*a*b*).
struct WholeCase {
    const char* name;
    uint16_t bitsPerSample;
    uint16_t samplesPerPixel;
    uint16_t photometric;
    uint16_t sampleFormat;
    uint16_t compression;
    // A phrase that the error message must contain; the fixed text around it is checked
    // separately.
    const char* reason;
};

class KeptWhole : public ::testing::TestWithParam<WholeCase> {};

// Returns the strips as they lie in the file, still compressed. Comparing two such lists also
// compares the number of strips and their stored lengths, so a page decoded and encoded again
// would be likely to show.
std::vector<std::vector<uint8_t>> RawStrips(const std::string& path) {
    std::vector<std::vector<uint8_t>> strips;
    testfiles::RecordingSink sink;
    TiffHandle in = OpenTiff(path, "r", &sink);
    EXPECT_TRUE(in) << sink.ErrorText();
    if (!in) return strips;
    for (uint32_t s = 0; s < TIFFNumberOfStrips(in.get()); ++s) {
        std::vector<uint8_t> strip(static_cast<size_t>(TIFFRawStripSize(in.get(), s)));
        TIFFReadRawStrip(in.get(), s, strip.data(), static_cast<tmsize_t>(strip.size()));
        strips.push_back(std::move(strip));
    }
    return strips;
}

TEST_P(KeptWhole, CopiedThroughAsStoredWithItsTagsAndAMessage) {
    const WholeCase& c = GetParam();
    TempFolder folder;
    const std::string input = folder.File("in.tif");
    const std::string output = folder.File("out.tif");
    {
        // The block around this closes the input before it is opened again for reading.
        testfiles::RecordingSink sink;
        TiffHandle out = OpenTiff(input, "w", &sink);
        ASSERT_TRUE(out);
        TIFF* tif = out.get();
        TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bitsPerSample);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.samplesPerPixel);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.photometric);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, c.sampleFormat);
        // Gives six strips, the last covering 60 rows. The number is even because strips of 2 by 2
        // subsampled data must hold whole chroma blocks.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 100);
        if (c.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(kIcc.size()), kIcc.data());
        TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<uint32_t>(kXmp.size()), kXmp.data());
        for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize64(tif)));
            // Adding the strip number makes strips differ, so a swapped pair is noticed. The
            // largest value is 250 + 5 = 255, which still fits a byte.
            for (size_t i = 0; i < strip.size(); ++i) strip[i] = static_cast<uint8_t>(i % 251 + s);
            ASSERT_GT(
                TIFFWriteEncodedStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size())), 0)
                << sink.ErrorText();
        }
        ASSERT_TRUE(TIFFWriteDirectory(tif)) << sink.ErrorText();
    }

    TiffMessageLog messages;
    const PreparedPage page = PrepareAndWrite(input, output, messages);
    // Kept whole and damaged are separate outcomes: the page is written complete and intact, only
    // not cropped.
    EXPECT_TRUE(page.keptWhole);
    EXPECT_FALSE(page.damaged);
    const std::string errors = Errors(messages);
    EXPECT_NE(errors.find("Page 1 is not cropped: "), std::string::npos) << errors;
    EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    EXPECT_NE(errors.find("; it is copied through as it is stored"), std::string::npos) << errors;

    EXPECT_EQ(RawStrips(output), RawStrips(input));
    testfiles::RecordingSink sink;
    TiffHandle out = OpenTiff(output, "r", &sink);
    ASSERT_TRUE(out);
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, photometric = 0, format = 0;
    TIFFGetField(out.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(out.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(out.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(out.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(out.get(), TIFFTAG_SAMPLEFORMAT, &format);
    // Compared as one list, so a failure shows all five values side by side.
    EXPECT_EQ(
        std::vector<uint32_t>({width, height, bits, photometric, format}),
        std::vector<uint32_t>({kWidth, kHeight, c.bitsPerSample, c.photometric, c.sampleFormat}));
    if (c.photometric == PHOTOMETRIC_YCBCR) {
        uint16_t horizontal = 0, vertical = 0;
        TIFFGetFieldDefaulted(out.get(), TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
        // Both factors in one number: 2 across and 2 down give 22, while a lost vertical factor of
        // 1 would give 21.
        EXPECT_EQ(horizontal * 10 + vertical, 22);
    }
    EXPECT_EQ(Block(out.get(), TIFFTAG_ICCPROFILE), kIcc);
    const std::vector<uint8_t> xmp = Block(out.get(), TIFFTAG_XMLPACKET);
    EXPECT_EQ(std::string(xmp.begin(), xmp.end()), kXmp);
}

// Two of the cases are compressed, so the raw strip comparison also covers encoded data passing
// through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Layouts, KeptWhole,
    ::testing::Values(WholeCase{"GreyFloat", 32, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP,
                                COMPRESSION_LZW, "cannot be decoded to measure it"},
                      WholeCase{"Cmyk16", 16, 4, PHOTOMETRIC_SEPARATED, SAMPLEFORMAT_UINT,
                                COMPRESSION_NONE, "cannot be decoded to measure it"},
                      WholeCase{"YCbCrSubsampled", 8, 3, PHOTOMETRIC_YCBCR, SAMPLEFORMAT_UINT,
                                COMPRESSION_NONE, "subsampled"},
                      WholeCase{"CieLab", 8, 3, PHOTOMETRIC_CIELAB, SAMPLEFORMAT_UINT,
                                COMPRESSION_ADOBE_DEFLATE, "colour model"}),
    [](const auto& param) { return std::string(param.param.name); });

// Packing rows, as the exact measuring rules ask, writes 16-bit grey as 8-bit grey from the
// decoded pixels as before.
TEST(StoredSamples, PackingRowsWritesDecodedPixelsAsBefore) {
    TempFolder folder;
    const std::string input = folder.File("in.tif");
    const std::string output = folder.File("out.tif");
    const LayoutCase grey16{"Grey16", 16, 1, PHOTOMETRIC_MINISBLACK};
    // The returned rows are not needed: the output has another depth, so there are no stored
    // samples to compare.
    WritePage(input, grey16, COMPRESSION_LZW);
    TiffMessageLog messages;
    PrepareOptions packed;
    packed.packRows = true;
    const PreparedPage page = PrepareAndWrite(input, output, messages, packed);
    EXPECT_EQ(Errors(messages), "");
    // No strips of stored samples means that the page was not cropped on its stored samples, which
    // is what sets this case apart from the parameterized tests above.
    EXPECT_TRUE(page.stored.strips.empty());
    const Output o = ReadOutput(output);
    EXPECT_EQ(o.bitsPerSample, 8);
    EXPECT_EQ(o.compression, COMPRESSION_LZW);
    EXPECT_EQ(o.icc, kIcc);  // grey stays grey: the profile still holds
}

}  // namespace
}  // namespace marvane
