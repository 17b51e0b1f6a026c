// Pages prepared away from the output file against the plain page path: decoding bilevel strips
// directly and encoding pages ahead into memory must give the very bytes, and the very
// reports, that decoding through the RGBA reading and writing row by row into the file give.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "engine/RemoveBorders.h"
#include "engine/tests/RealScans.h"
#include "tiffio/tests/TiffTestFiles.h"
#include "tools/SampleGen.h"

namespace marvane {
namespace {

using testfiles::PageSpec;
using testfiles::TempFolder;
using testfiles::WriteTiff;

constexpr uint32_t kPageWidth = 433;  // odd, and not a whole number of bytes
constexpr uint32_t kPageHeight = 560;

// A generated scan small enough to be quick and large enough for the engine to crop it.
PageRaster Scan(uint32_t seed, uint32_t width = kPageWidth) {
    samples::PageSpec spec;
    spec.width = width;
    spec.height = kPageHeight;
    spec.border = seed % 2 ? samples::BorderShape::FullFrame : samples::BorderShape::RaggedSkewed;
    spec.seed = seed;
    return samples::GeneratePage(spec);
}

std::vector<std::vector<uint8_t>> BilevelRows(const PageRaster& page, bool blackIsOne) {
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < page.height; ++y) {
        std::vector<uint8_t> row((page.width + 7) / 8, blackIsOne ? 0x00 : 0xFF);
        for (uint32_t x = 0; x < page.width; ++x) {
            if (IsBlack(page.at(y, x))) row[x / 8] ^= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::vector<uint8_t>> ByteRows(const PageRaster& page, uint16_t samples) {
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < page.height; ++y) {
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < page.width; ++x) {
            const uint32_t p = page.at(y, x);
            // A touch of colour that varies across the page, so grey and RGB rows are not
            // bilevel ones in disguise.
            for (uint16_t s = 0; s < samples; ++s) {
                row.push_back(static_cast<uint8_t>(((p >> (8 * s)) & 0xFF) ^ ((x + y + s) & 7)));
            }
        }
        rows.push_back(row);
    }
    return rows;
}

struct RouteCase {
    const char* name;
    uint16_t bitsPerSample;
    uint16_t samplesPerPixel;
    uint16_t photometric;
    uint16_t compression;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint32_t rowsPerStrip = 0;  // 0: the whole page in one strip
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint32_t width = kPageWidth;
    const char* mode = "w";  // how the input file is written: byte order, BigTIFF
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

PageSpec SpecFor(const RouteCase& c, uint32_t seed) {
    const PageRaster page = Scan(seed, c.width);
    PageSpec spec;
    spec.width = c.width;
    spec.height = kPageHeight;
    spec.bitsPerSample = c.bitsPerSample;
    spec.samplesPerPixel = c.samplesPerPixel;
    spec.photometric = c.photometric;
    spec.compression = c.compression;
    spec.rows = c.bitsPerSample == 1 ? BilevelRows(page, c.photometric == PHOTOMETRIC_MINISWHITE)
                                     : ByteRows(page, c.samplesPerPixel);
    const RouteCase copy = c;
    spec.moreTags = [copy](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_FILLORDER, copy.fillOrder);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                     copy.rowsPerStrip ? copy.rowsPerStrip : kPageHeight);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, copy.orientation);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "a scanned page");
        if (copy.photometric == PHOTOMETRIC_PALETTE) {
            static uint16_t red[2] = {0, 65535}, green[2] = {0, 65535}, blue[2] = {0, 65535};
            TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue);
        }
    };
    return spec;
}

// Everything one way of writing a file produced: the file's bytes and every report, in order.
struct Written {
    std::string bytes;
    std::vector<std::string> reports;
};

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// A sink that keeps errors and warnings in one sequence.
class OrderedSink : public TiffMessageSink {
public:
    void Report(const TiffReport& report) override {
        reports.push_back(testfiles::ReportLine(report));
    }
    std::vector<std::string> reports;
};

// The plain path: RGBA decode, engine, rows written one by one into the output.
Written ThroughRows(const std::string& input, const std::string& output) {
    OrderedSink inSink, outSink;
    {
        TiffHandle in = OpenTiff(input, "r", &inSink);
        TiffHandle out = OpenTiff(output, "w", &outSink);
        EXPECT_TRUE(in && out);
        OutputFileState state;
        do {
            PageLayout layout;
            PageTags tags;
            PageRaster raster, cropped;
            if (!ReadPage(in.get(), layout, tags, raster)) continue;
            EXPECT_EQ(RemoveBorders(raster, BorderSettings{}, cropped), EngineStatus::Ok);
            WritePage(out.get(), state, layout, tags, cropped);
        } while (TIFFReadDirectory(in.get()));
        EXPECT_TRUE(FinishOutput(out.get(), state));
    }
    Written written{ReadBytes(output), inSink.reports};
    written.reports.insert(written.reports.end(), outSink.reports.begin(), outSink.reports.end());
    return written;
}

// Pages prepared by their location, then appended; the reports of preparing a page are
// delivered where reading it in place would have made them.
Written ThroughPreparedPages(const std::string& input, const std::string& output, DecodeRoute route,
                             const PrepareOptions& options = {}) {
    OrderedSink inSink, outSink;
    {
        InputPages in;
        OutputPages out;
        EXPECT_TRUE(in.Open(input, &inSink));
        EXPECT_TRUE(out.Create(output, &outSink));
        int32_t index = 0;
        do {
            const PageLocation where = in.Current();
            EXPECT_EQ(where.path, input);
            EXPECT_EQ(where.index, index++);
            PreparedPage page;
            TiffMessageLog messages;
            // The rules' crops, as the plain path makes them: the routes are compared here.
            PrepareOptions exact = options;
            exact.exact = true;
            const bool ready =
                PreparePage(where, BorderSettings{}, output, page, messages, route, exact);
            messages.ReplayTo(&inSink);
            if (ready) out.Append(page);
        } while (in.Next());
        EXPECT_FALSE(in.IsOpen());
        EXPECT_TRUE(out.Finish());
    }
    Written written{ReadBytes(output), inSink.reports};
    written.reports.insert(written.reports.end(), outSink.reports.begin(), outSink.reports.end());
    return written;
}

class PreparedRoutes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(PreparedRoutes, GiveTheBytesAndReportsOfThePlainPath) {
    const RouteCase& c = GetParam();
    TempFolder folder;
    const std::string input = folder.File("in.tif");
    // Three pages: the later ones are found by their directory's place in the file.
    WriteTiff(input, {SpecFor(c, 3), SpecFor(c, 4), SpecFor(c, 5)}, c.mode);

    const Written plain = ThroughRows(input, folder.File("plain.tif"));
    // Every output carries the same name in its reports, as the batch's outputs do.
    const Written fastest =
        ThroughPreparedPages(input, folder.File("plain.tif"), DecodeRoute::Fastest);
    const Written rgba = ThroughPreparedPages(input, folder.File("plain.tif"), DecodeRoute::Rgba);
    ASSERT_GT(plain.bytes.size(), 200u);
    EXPECT_TRUE(plain.bytes == fastest.bytes) << "decoded straight from the strips";
    EXPECT_TRUE(plain.bytes == rgba.bytes) << "decoded through RGBA";
    EXPECT_EQ(plain.reports, fastest.reports);
    EXPECT_EQ(plain.reports, rgba.reports);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PreparedRoutes,
    ::testing::Values(
        RouteCase{"G4MinIsWhite", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4},
        RouteCase{"G4MinIsBlackStrips", 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4,
                  FILLORDER_MSB2LSB, 37},
        RouteCase{"G3FillOrder2", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3,
                  FILLORDER_LSB2MSB, 64},
        RouteCase{"UncompressedFillOrder2", 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE,
                  FILLORDER_LSB2MSB, 100},
        RouteCase{"PackBitsWholeBytes", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS,
                  FILLORDER_MSB2LSB, 50, ORIENTATION_TOPLEFT, 432},
        RouteCase{"LzwBilevel", 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW},
        RouteCase{"DeflateBilevel", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_ADOBE_DEFLATE},
        RouteCase{"BigEndianFile", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4,
                  FILLORDER_MSB2LSB, 0, ORIENTATION_TOPLEFT, kPageWidth, "wb"},
        RouteCase{"BigTiffFile", 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4,
                  FILLORDER_MSB2LSB, 0, ORIENTATION_TOPLEFT, kPageWidth, "w8"},
        RouteCase{"BilevelBottomUp", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4,
                  FILLORDER_MSB2LSB, 0, ORIENTATION_BOTLEFT},
        RouteCase{"BilevelPalette", 1, 1, PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS},
        RouteCase{"GreyLzw", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, FILLORDER_MSB2LSB, 16},
        RouteCase{"RgbDeflate", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE},
        // JPEG writes tables of its own, so its pages are encoded into the output itself.
        RouteCase{"GreyJpeg", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG, FILLORDER_MSB2LSB,
                  16}),
    [](const auto& param) { return std::string(param.param.name); });

// The guard, the thumbnail and measuring only, on both decode routes: one decision, one
// thumbnail, and with measureOnly the same decision and size without anything encoded.
TEST(PreparedRoutes, GuardThumbnailAndMeasureOnlyAlikeOnBothRoutes) {
    // A page without a dark border, whose measured cut runs through its text.
    samples::PageSpec spec;
    spec.border = samples::BorderShape::None;
    spec.seed = 24;
    const PageRaster raster = samples::GeneratePage(spec);
    for (const samples::SampleFormat format :
         {samples::SampleFormat::BilevelG4MinIsWhite, samples::SampleFormat::Grey8}) {
        SCOPED_TRACE(samples::SampleFormatName(format));
        TempFolder folder;
        const std::string input = folder.File("in.tif");
        ASSERT_TRUE(samples::WriteTiff(input, {raster}, format));
        InputPages pages;
        ASSERT_TRUE(pages.Open(input, nullptr));
        const PageLocation where = pages.Current();
        const auto prepare = [&](DecodeRoute route, bool guard, bool measureOnly) {
            PrepareOptions options;
            options.exact = !guard;
            options.thumbnailWidth = 200;
            options.measureOnly = measureOnly;
            PreparedPage page;
            TiffMessageLog messages;
            EXPECT_TRUE(PreparePage(where, BorderSettings{}, folder.File("out.tif"), page, messages,
                                    route, options));
            return page;
        };
        const PreparedPage fastest = prepare(DecodeRoute::Fastest, true, false);
        const PreparedPage rgba = prepare(DecodeRoute::Rgba, true, false);
        const PreparedPage unguarded = prepare(DecodeRoute::Fastest, false, false);
        const PreparedPage measured = prepare(DecodeRoute::Fastest, true, true);

        ASSERT_TRUE(fastest.facts.decision.measured);
        EXPECT_NE(fastest.facts.decision.guardedSides, 0u);
        EXPECT_EQ(fastest.facts.decision, rgba.facts.decision);
        EXPECT_EQ(fastest.strip, rgba.strip);
        EXPECT_EQ(std::max(fastest.thumbnail.width, fastest.thumbnail.height), 200u);
        EXPECT_EQ(fastest.thumbnail.rgb, rgba.thumbnail.rgb);

        EXPECT_EQ(unguarded.facts.decision.measured, fastest.facts.decision.measured);
        EXPECT_EQ(unguarded.facts.decision.written, *unguarded.facts.decision.measured);
        EXPECT_EQ(unguarded.facts.decision.guardedSides, 0u);

        EXPECT_EQ(measured.facts.decision, fastest.facts.decision);
        EXPECT_EQ(measured.width, fastest.width);
        EXPECT_EQ(measured.height, fastest.height);
        EXPECT_TRUE(measured.strip.empty());
        EXPECT_TRUE(measured.raster.pixels.empty());
    }
}

// Tiles are not read straight from the file: they go through the RGBA reading on both routes.
TEST(PreparedRoutes, TiledBilevelPage) {
    TempFolder folder;
    const std::string input = folder.File("tiled.tif");
    {
        const auto rows = BilevelRows(Scan(5), true);
        TiffHandle out = OpenTiff(input, "w", nullptr);
        ASSERT_TRUE(out);
        TIFF* tif = out.get();
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kPageWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kPageHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 64);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 64);
        std::vector<uint8_t> tile(8 * 64);
        for (uint32_t ty = 0; ty < kPageHeight; ty += 64) {
            for (uint32_t tx = 0; tx < kPageWidth; tx += 64) {
                std::fill(tile.begin(), tile.end(), 0);
                for (uint32_t y = ty; y < std::min(ty + 64, kPageHeight); ++y) {
                    for (uint32_t x = tx; x < std::min(tx + 64, kPageWidth); ++x) {
                        if (rows[y][x / 8] & (0x80 >> (x % 8))) {
                            tile[(y - ty) * 8 + (x - tx) / 8] |=
                                static_cast<uint8_t>(0x80 >> ((x - tx) % 8));
                        }
                    }
                }
                ASSERT_GT(TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0), 0);
            }
        }
    }
    const Written plain = ThroughRows(input, folder.File("out.tif"));
    const Written fastest =
        ThroughPreparedPages(input, folder.File("out.tif"), DecodeRoute::Fastest);
    EXPECT_GT(plain.bytes.size(), 200u);
    EXPECT_TRUE(plain.bytes == fastest.bytes);
    EXPECT_EQ(plain.reports, fastest.reports);
}

// A strip that cannot be decoded whole: the page is neither cropped nor patched but copied
// through as it is stored, whichever route reads it, and the reports say so.
TEST(PreparedRoutes, DamagedBilevelStrip) {
    TempFolder folder;
    const std::string input = folder.File("damaged.tif");
    PageSpec spec;
    spec.width = kPageWidth;
    spec.height = kPageHeight;
    spec.bitsPerSample = 1;
    spec.photometric = PHOTOMETRIC_MINISWHITE;
    spec.compression = COMPRESSION_CCITTFAX4;
    for (uint32_t i = 0; i < 3000; ++i) {
        spec.rawStrip.push_back(static_cast<uint8_t>(i * 2654435761u >> 24));
    }
    WriteTiff(input, {spec});
    const Written raster = ThroughPreparedPages(input, folder.File("out.tif"), DecodeRoute::Rgba);
    const Written fastest =
        ThroughPreparedPages(input, folder.File("out.tif"), DecodeRoute::Fastest);
    ASSERT_FALSE(fastest.reports.empty());
    EXPECT_NE(fastest.reports.back().find("Page 1 is damaged"), std::string::npos);
    EXPECT_NE(fastest.reports.back().find("copied through as it is stored"), std::string::npos);
    EXPECT_TRUE(raster.bytes == fastest.bytes);
    EXPECT_EQ(raster.reports, fastest.reports);
    EXPECT_NE(fastest.bytes.find(std::string(spec.rawStrip.begin(), spec.rawStrip.end())),
              std::string::npos);
}

// A page is prepared from what its directory said where the walk found it, as from a reading of
// its own; a directory that no longer says what the file holds leaves the page out, in words,
// rather than decoding it in a size it does not have.
TEST(PreparedRoutes, PagesArePreparedFromTheDirectoryTheirWalkRead) {
    TempFolder folder;
    const std::string input = folder.File("in.tif");
    const RouteCase grey{"Grey", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW};
    const RouteCase bilevel{"G4", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4};
    WriteTiff(input, {SpecFor(grey, 3), SpecFor(bilevel, 4)});
    InputPages in;
    ASSERT_TRUE(in.Open(input, nullptr));
    int32_t index = 0;
    do {
        SCOPED_TRACE(index++);
        const PageLocation walked = in.Current();
        ASSERT_TRUE(walked.directory.read);
        PageLocation unread = walked;
        unread.directory = PageDirectory{};
        PageLocation stale = walked;
        stale.directory.layout.height += 1;
        PreparedPage fromWalk, fromOwn, fromStale;
        TiffMessageLog walkMessages, ownMessages, staleMessages;
        ASSERT_TRUE(
            PreparePage(walked, BorderSettings{}, folder.File("out.tif"), fromWalk, walkMessages));
        ASSERT_TRUE(
            PreparePage(unread, BorderSettings{}, folder.File("out.tif"), fromOwn, ownMessages));
        EXPECT_TRUE(fromWalk.strip == fromOwn.strip);
        EXPECT_FALSE(fromWalk.strip.empty());
        EXPECT_EQ(fromWalk.facts.decision, fromOwn.facts.decision);
        EXPECT_EQ(fromWalk.facts.writtenHeight, fromOwn.facts.writtenHeight);
        EXPECT_EQ(walkMessages.messages.size(), ownMessages.messages.size());
        EXPECT_FALSE(
            PreparePage(stale, BorderSettings{}, folder.File("out.tif"), fromStale, staleMessages));
        ASSERT_EQ(staleMessages.messages.size(), 1u);
        EXPECT_EQ(
            staleMessages.messages[0].text,
            "Cannot read page " + std::to_string(walked.index + 1) + " again; it is left out");
    } while (in.Next());
}

// Pages left out say which page they are, however the page was found.
TEST(PreparedRoutes, PagesLeftOutAreNamedByTheirNumber) {
    TempFolder folder;
    const std::string input = folder.File("gaps.tif");
    PageSpec huge;
    huge.width = 70000;
    huge.height = 70000;
    huge.bitsPerSample = 1;
    huge.photometric = PHOTOMETRIC_MINISWHITE;
    huge.compression = COMPRESSION_CCITTFAX4;
    huge.rawStrip = {0x00};
    const RouteCase grey{"Grey", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE};
    WriteTiff(input, {SpecFor(grey, 6), huge, SpecFor(grey, 7)});
    const Written plain = ThroughRows(input, folder.File("out.tif"));
    const Written fastest =
        ThroughPreparedPages(input, folder.File("out.tif"), DecodeRoute::Fastest);
    bool named = false;
    for (const std::string& report : plain.reports) {
        named = named || report.find("Page 2 is too large") != std::string::npos;
    }
    EXPECT_TRUE(named) << ::testing::PrintToString(plain.reports);
    EXPECT_TRUE(plain.bytes == fastest.bytes);
    EXPECT_EQ(plain.reports, fastest.reports);
}

// Real scans, where there are some: both routes against the plain path, packing rows as it
// does (an RGBA scan would otherwise keep its alpha).
TEST(PreparedRoutes, RealBilevelScans) {
    const char* source = std::getenv("MARVANE_SOURCE_DIR");
    const std::filesystem::path scans =
        std::filesystem::path(source ? source : ".") / ".." / "shared" / "realscans";
    MARVANE_REQUIRE_REAL_SCANS(scans);
    TempFolder folder;
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scans)) {
        const std::string input = entry.path().string();
        if (entry.path().extension() != ".tif") continue;
        SCOPED_TRACE(input);
        const Written plain = ThroughRows(input, folder.File("out.tif"));
        PrepareOptions packed;
        packed.packRows = true;
        const Written fastest =
            ThroughPreparedPages(input, folder.File("out.tif"), DecodeRoute::Fastest, packed);
        EXPECT_TRUE(plain.bytes == fastest.bytes);
        EXPECT_EQ(plain.reports, fastest.reports);
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace marvane
