/*
 * Checks generated black-and-white pages and the TIFF files made from them. Pages are drawn from a
 * shape, a seed and a size, then measured by shares of black pixels and compared with the paper
 * bounds computed from the same spec. Pixel equality shows that a spec repeats, fingerprints pin
 * the bundled pages, and libtiff reads written files back to compare tags and pixels. The last
 * tests write the whole sample set, through the library and through the command, in a temporary
 * folder per test. The command's test needs MARVANE_BIN_DIR in the environment and fails without
 * it.
 */
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tools/SampleGen.h"
#include "tools/tests/GenTestSupport.h"

namespace marvane::samples {
namespace {

namespace fs = std::filesystem;
using gentest::TempFolder;

// Both colours are opaque, as in what libtiff returns for files without alpha, so generated and
// decoded pixels can be compared directly.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The sample set's test expects exactly as many shapes as stand here, so a new shape used in the
// set has to be added to this list too.
const BorderShape kShapes[] = {BorderShape::FullFrame, BorderShape::TwoSides,
                               BorderShape::ThinSideLines, BorderShape::RaggedSkewed,
                               BorderShape::None};

// The default size is a letter page at 200 dots per inch: 8.5 x 200 = 1700 by 11 x 200 = 2200.
// Limits in rows and columns further down are meant for that size.
PageSpec Spec(BorderShape border, uint32_t seed, uint32_t width = 1700, uint32_t height = 2200) {
    PageSpec spec;
    spec.border = border;
    spec.seed = seed;
    spec.width = width;
    spec.height = height;
    return spec;
}

// Black pixels of row y in [x0, x1) divided by the length of the span: 3 black of 4 gives 0.75.
// The span is the divisor, so x1 must be greater than x0.
double BlackShareOfRow(const PageRaster& r, uint32_t y, uint32_t x0, uint32_t x1) {
    size_t black = 0;
    for (uint32_t x = x0; x < x1; ++x) black += IsBlack(r.at(y, x));
    return static_cast<double>(black) / (x1 - x0);
}

// The same measure down column x over rows [y0, y1), where y1 must be greater than y0.
double BlackShareOfColumn(const PageRaster& r, uint32_t x, uint32_t y0, uint32_t y1) {
    size_t black = 0;
    for (uint32_t y = y0; y < y1; ++y) black += IsBlack(r.at(y, x));
    return static_cast<double>(black) / (y1 - y0);
}

/// The border's inner edge in row y: the start of the first white run of 8 pixels, so that
/// light dust in the border and dark specks on the paper do not count.
uint32_t InnerLeftEdge(const PageRaster& r, uint32_t y) {
    // Counts the white pixels since the last black one; a black pixel sets it back to 0, so a
    // speck of dust shorter than 8 pixels never ends the border.
    uint32_t run = 0;
    for (uint32_t x = 0; x < r.width; ++x) {
        run = IsBlack(r.at(y, x)) ? 0 : run + 1;
        // The run is noticed at its eighth pixel, so its start lies 7 back: white from column 30
        // on is seen at 37 and gives 30.
        if (run == 8) return x - 7;
    }
    // No white run of that length means that the border covers the row, so the edge is the page's
    // width.
    return r.width;
}

TEST(GeneratePage, SameSpecSamePixelsOtherSeedOtherPixels) {
    for (BorderShape shape : kShapes) {
        SCOPED_TRACE(BorderShapeName(shape));
        // Two pages from equal specs must match pixel for pixel, and the third, which differs only
        // in its seed, must not.
        const PageRaster a = GeneratePage(Spec(shape, 7));
        const PageRaster b = GeneratePage(Spec(shape, 7));
        const PageRaster c = GeneratePage(Spec(shape, 8));
        ASSERT_EQ(a.width, 1700u);
        ASSERT_EQ(a.height, 2200u);
        ASSERT_EQ(a.pixels.size(), size_t{1700} * 2200);
        EXPECT_TRUE(a.pixels == b.pixels);
        EXPECT_FALSE(a.pixels == c.pixels);
        // Pure black and white, so that bilevel files keep every pixel.
        EXPECT_TRUE(std::all_of(a.pixels.begin(), a.pixels.end(),
                                [](uint32_t p) { return p == kBlack || p == kWhite; }));
    }
}

TEST(GeneratePage, OddSizesStayInsideTheRaster) {
    // From a single pixel, where no border or text has room, up to a letter page at 300 dots per
    // inch.
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1},     {7, 3},      {60, 80},
                                                   {400, 300}, {850, 1100}, {2550, 3300}};
    // Every shape meets every size, since each shape draws its border in its own way and could
    // overrun a small page on its own.
    for (BorderShape shape : kShapes) {
        for (auto [w, h] : sizes) {
            const PageRaster r = GeneratePage(Spec(shape, 3, w, h));
            EXPECT_EQ(r.width, w);
            EXPECT_EQ(r.height, h);
            EXPECT_EQ(r.pixels.size(), size_t{w} * h);
        }
    }
    // Resolutions too low for letters of a pixel still give a page.
    for (uint32_t dpi : {0u, 1u, 15u}) {
        // The page stays 400 by 300 while the resolution drops to 15, 1 and 0, which shows that
        // the resolution does not decide the size of the raster.
        PageSpec spec = Spec(BorderShape::FullFrame, 4, 400, 300);
        spec.dpi = dpi;
        EXPECT_EQ(GeneratePage(spec).pixels.size(), size_t{400} * 300);
    }
    // A width of zero gives a page without pixels, not a failure, even though the height is still
    // 2200.
    const PageRaster empty = GeneratePage(Spec(BorderShape::FullFrame, 1, 0, 2200));
    EXPECT_EQ(empty.width, 0u);
    EXPECT_TRUE(empty.pixels.empty());
}

TEST(GeneratePage, FullFrameIsBlackAtTheEdgesAndWhiteInTheMiddle) {
    const PageRaster r = GeneratePage(Spec(BorderShape::FullFrame, 5));
    const uint32_t w = r.width;
    const uint32_t h = r.height;
    // Dust may lighten a few border pixels.
    EXPECT_GT(BlackShareOfRow(r, 0, 0, w), 0.99);
    // In a row of 1700 pixels, a share above 0.99 leaves room for at most 16 light ones.
    EXPECT_GT(BlackShareOfRow(r, h - 1, 0, w), 0.99);
    EXPECT_GT(BlackShareOfColumn(r, 0, 0, h), 0.99);
    EXPECT_GT(BlackShareOfColumn(r, w - 1, 0, h), 0.99);
    double share = 0;
    double darkest = 0;
    // Looks at the middle half in both directions, rows 550 to 1649 and columns 425 to 1274, so
    // the frame itself stays out of the count.
    for (uint32_t y = h / 4; y < 3 * h / 4; ++y) {
        const double row = BlackShareOfRow(r, y, w / 4, 3 * w / 4);
        share += row;
        darkest = std::max(darkest, row);
    }
    // The loop adds one share per row, 1100 of them at this height, and h / 2 turns the sum into
    // their mean.
    share /= h / 2;
    EXPECT_LT(darkest, 0.75) << "no row of the page centre should be nearly black";
    EXPECT_GT(share, 0.02) << "the page should carry text";
    EXPECT_LT(share, 0.25) << "the page centre should be mostly white";
}

// Every side that has a border is dark along the page's edge; every side without one is paper.
// The paper sits where the border engine looks for it: a bottom border of at least 64 rows and
// a paper 1994 to 2080 rows tall.
TEST(GeneratePage, BordersLieWhereThePaperBoundsSay) {
    for (BorderShape shape : kShapes) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(BorderShapeName(shape)) + ", seed " + std::to_string(seed));
            const PageRaster r = GeneratePage(Spec(shape, seed));
            // The bounds come from the spec alone, without the raster, so this compares two
            // separate calls that have to agree on where the paper lies.
            const PaperBounds p = PaperOf(Spec(shape, seed));
            const uint32_t w = r.width;
            const uint32_t h = r.height;
            // Each edge is measured over its middle half. Over the full length, the dark corners
            // of the neighbouring borders would lift the share of a side that has none.
            const double left = BlackShareOfColumn(r, 0, h / 4, 3 * h / 4);
            const double right = BlackShareOfColumn(r, w - 1, h / 4, 3 * h / 4);
            const double top = BlackShareOfRow(r, 0, w / 4, 3 * w / 4);
            const double bottom = BlackShareOfRow(r, h - 1, w / 4, 3 * w / 4);
            // Compares two yes-or-no answers: the edge is dark exactly when the paper starts away
            // from it. A missing border fails this, and so does one that the bounds do not know
            // of.
            EXPECT_EQ(left > 0.95, p.left > 0) << left;
            EXPECT_EQ(right > 0.95, p.right < w) << right;
            EXPECT_EQ(top > 0.95, p.top > 0) << top;
            EXPECT_EQ(bottom > 0.95, p.bottom < h) << bottom;
            // An edge must be clearly dark or clearly paper; a share such as 0.5 fails here even
            // where the comparison above happens to hold.
            for (double share : {left, right, top, bottom}) {
                EXPECT_TRUE(share > 0.95 || share < 0.05) << share;
            }
            if (shape == BorderShape::None) {
                // Both are unsigned, so a sum of zero means that the paper starts in the corner of
                // the page.
                EXPECT_EQ(p.left + p.top, 0u);
                EXPECT_EQ(p.right, w);
                EXPECT_EQ(p.bottom, h);
            } else {
                EXPECT_GE(h - p.bottom, 64u);
                // The height is limited only when there is a top border. On 2200 rows, a paper of
                // 1994 to 2080 leaves 120 to 206 rows for the top and bottom borders together.
                if (p.top > 0) {
                    EXPECT_GE(p.bottom - p.top, 1994u);
                    EXPECT_LE(p.bottom - p.top, 2080u);
                }
                // Side borders fill the engine's 48-column side strip.
                if (p.left > 0) {
                    EXPECT_GE(p.left, 30u);
                }
                if (p.right < w) {
                    EXPECT_GE(w - p.right, 30u);
                }
            }
        }
    }
}

TEST(GeneratePage, ThinSideLinesRunInsideTheBorderBehindAWhiteGap) {
    const PageSpec spec = Spec(BorderShape::ThinSideLines, 9);
    const PageRaster r = GeneratePage(spec);
    const PaperBounds p = PaperOf(spec);
    // Counts the rows that show the whole pattern. Of the 20 looked at, 2 may fail, since a speck
    // can break the pattern in a row.
    int matching = 0;
    for (uint32_t y = r.height / 2; y < r.height / 2 + 20; ++y) {
        // black border, white gap of 3-8, dark line of 2-4, then clear paper
        uint32_t x = 0;
        while (x < r.width && IsBlack(r.at(y, x))) ++x;
        // The walk goes from one change of colour to the next. With black up to column 89, white
        // to 94 and black to 97, this is 90, the gap is 5 and the line is 3; columns 98 to 157
        // must then be white.
        const uint32_t borderEnd = x;
        while (x < r.width && !IsBlack(r.at(y, x))) ++x;
        const uint32_t gap = x - borderEnd;
        const uint32_t lineStart = x;
        while (x < r.width && IsBlack(r.at(y, x))) ++x;
        const uint32_t line = x - lineStart;
        const bool clear = BlackShareOfRow(r, y, x, x + 60) == 0.0;
        // Adds one only if all parts hold, among them that the border ends exactly where the paper
        // bounds say.
        matching += borderEnd == p.left && gap >= 3 && gap <= 8 && line >= 2 && line <= 4 && clear;
    }
    EXPECT_GE(matching, 18);
}

TEST(GeneratePage, RaggedSkewedEdgeWandersAndTilts) {
    const PageSpec spec = Spec(BorderShape::RaggedSkewed, 2);
    const PageRaster r = GeneratePage(spec);
    std::vector<uint32_t> edge;
    // One edge position per row over the middle half, 1100 rows here, away from the top and bottom
    // borders, where a row may have no paper at all.
    for (uint32_t y = r.height / 4; y < 3 * r.height / 4; ++y) edge.push_back(InnerLeftEdge(r, y));
    int changes = 0;
    // Counts the rows whose edge differs from the row above; more than 275 of the 1100 must, which
    // a straight or evenly tilted edge would hardly reach.
    for (size_t i = 1; i < edge.size(); ++i) changes += edge[i] != edge[i - 1];
    EXPECT_GT(changes, static_cast<int>(edge.size()) / 4) << "the edge should be ragged";
    const auto [lo, hi] = std::minmax_element(edge.begin(), edge.end());
    // Tilt and raggedness together may move the edge by at most 30 columns over these rows.
    EXPECT_LE(*hi - *lo, 30u) << "ragged, not torn";
    // Compare the mean edge of the first and last hundred rows of the band.
    double first = 0, last = 0;
    // Means over a hundred rows even out the raggedness, which could hide or imitate a tilt
    // between two single rows.
    for (size_t i = 0; i < 100; ++i) {
        first += edge[i];
        last += edge[edge.size() - 1 - i];
    }
    // The sums differ by a hundred times the difference of the means: sums of 8000 and 9000 give
    // 10 columns, well above the 2 asked for.
    EXPECT_GT(std::abs(first - last) / 100, 2.0) << "the paper should be tilted";
}

/// FNV-1a over the pixels of every page, in order.
uint64_t Fingerprint(const std::vector<PageSpec>& specs) {
    // Each 32-bit pixel goes in as one value, not as four bytes, so the result differs from a
    // bytewise FNV-1a. Page sizes are not mixed in, and the order of the specs counts.
    uint64_t h = 0xCBF29CE484222325ull;
    for (const PageSpec& spec : specs) {
        for (uint32_t pixel : GeneratePage(spec).pixels) {
            h = (h ^ pixel) * 0x100000001B3ull;
        }
    }
    return h;
}

// The bundled set and the archive kinds are what byte-identical checks elsewhere compare
// against: new kinds of page must not move a single pixel of them.
TEST(GeneratePage, BundledAndArchivePagesKeepTheirPixels) {
    // Joins the pages of all files in the order of the set, so moving a file or a page changes the
    // fingerprint as much as changing a pixel does.
    std::vector<PageSpec> bundled;
    for (const SampleFile& file : SampleSet()) {
        bundled.insert(bundled.end(), file.pages.begin(), file.pages.end());
    }
    EXPECT_EQ(Fingerprint(bundled), 0xCD25B3668CF4E111ull);
    // The 200 dpi ones: the others come from the same code at other sizes.
    std::vector<PageSpec> archive = ArchiveKinds();
    std::erase_if(archive, [](const PageSpec& spec) { return spec.dpi != 200; });
    EXPECT_EQ(Fingerprint(archive), 0x6E9283474F97FAE2ull);
}

// The tag values that a file written in this format must carry. They are 16 bits wide, like the
// values libtiff hands back for these tags.
struct FormatCase {
    SampleFormat format;
    uint16_t bits;
    uint16_t samples;
    uint16_t photometric;
    uint16_t compression;
};

class WriteTiffFormats : public testing::TestWithParam<FormatCase> {};

// Writes three pages in one format, then checks the tags and decoded pixels of each directory.
// Because the pages are pure black and white, even the one-bit formats must return every pixel.
TEST_P(WriteTiffFormats, RoundTripsPixelsAndTags) {
    const FormatCase& fc = GetParam();
    TempFolder tmp("marvane-samplegen-");
    const std::string path = (tmp.path() / "pages.tif").string();
    // Pages of different sizes: each directory carries its own.
    const std::vector<PageRaster> pages = {GeneratePage(Spec(BorderShape::FullFrame, 1)),
                                           GeneratePage(Spec(BorderShape::None, 2, 837, 1203)),
                                           GeneratePage(Spec(BorderShape::ThinSideLines, 3))};
    std::string error;
    // The first description is empty and the third is missing. The check further down expects some
    // text for both, so the writer has to supply its own.
    ASSERT_TRUE(WriteTiff(path, pages, fc.format, {"", "second page"}, &error)) << error;

    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(TIFFNumberOfDirectories(tif), 3);
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        // Selects the page by its index, counted from 0. The tags and the decoded pixels below
        // belong to the directory chosen here.
        ASSERT_TRUE(TIFFSetDirectory(tif, static_cast<tdir_t>(i)));
        uint32_t width = 0, height = 0, rowsPerStrip = 0;
        uint16_t bits = 0, samples = 0, photometric = 0, compression = 0, unit = 0;
        uint16_t pageNumber = 0, pageCount = 0;
        float xres = 0, yres = 0;
        // libtiff hands out pointers to text that it owns, so these are read before the next
        // directory is chosen or the file is closed.
        const char* description = nullptr;
        const char* software = nullptr;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
        TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // This one tag fills two values, the page's index from 0 and the number of pages.
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_PAGENUMBER, &pageNumber, &pageCount));
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description));
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_SOFTWARE, &software));
        EXPECT_EQ(width, pages[i].width);
        EXPECT_EQ(height, pages[i].height);
        EXPECT_EQ(bits, fc.bits);
        EXPECT_EQ(samples, fc.samples);
        EXPECT_EQ(photometric, fc.photometric);
        EXPECT_EQ(compression, fc.compression);
        EXPECT_EQ(unit, RESUNIT_INCH);
        // No resolution was passed to the writer, so each page carries the default of 200.
        EXPECT_FLOAT_EQ(xres, 200.0f);
        EXPECT_FLOAT_EQ(yres, 200.0f);
        EXPECT_GT(rowsPerStrip, 0u);
        // A strip can be no taller than the page, so the shorter second page has to meet this with
        // its own height.
        EXPECT_LE(rowsPerStrip, height);
        EXPECT_EQ(pageNumber, i);
        EXPECT_EQ(pageCount, 3);
        EXPECT_STRNE(software, "");
        if (i == 1) {
            EXPECT_STREQ(description, "second page");
        } else {
            EXPECT_STRNE(description, "");
        }

        std::vector<uint32_t> decoded(size_t{width} * height);
        // The top-left origin gives the rows in the order of PageRaster; libtiff would otherwise
        // start at the bottom.
        ASSERT_TRUE(
            TIFFReadRGBAImageOriented(tif, width, height, decoded.data(), ORIENTATION_TOPLEFT, 0));
        EXPECT_TRUE(decoded == pages[i].pixels) << "pixels changed on the way through the file";
    }
    TIFFClose(tif);
}

INSTANTIATE_TEST_SUITE_P(
    AllFormats, WriteTiffFormats,
    testing::Values(FormatCase{SampleFormat::BilevelG4MinIsWhite, 1, 1, PHOTOMETRIC_MINISWHITE,
                               COMPRESSION_CCITTFAX4},
                    FormatCase{SampleFormat::BilevelG4MinIsBlack, 1, 1, PHOTOMETRIC_MINISBLACK,
                               COMPRESSION_CCITTFAX4},
                    FormatCase{SampleFormat::Rgb8, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW},
                    FormatCase{SampleFormat::Grey8, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW}),
    [](const testing::TestParamInfo<FormatCase>& param) {
        // Names each case in the test's title, so the four must differ and hold only letters,
        // digits and underscores. The return after the switch serves values outside the four.
        switch (param.param.format) {
            case SampleFormat::BilevelG4MinIsWhite:
                return std::string("G4MinIsWhite");
            case SampleFormat::BilevelG4MinIsBlack:
                return std::string("G4MinIsBlack");
            case SampleFormat::Rgb8:
                return std::string("Rgb8");
            case SampleFormat::Grey8:
                return std::string("Grey8");
        }
        return std::string("Unknown");
    });

TEST(WriteTiff, RefusesWhatItCannotWriteAndLeavesNoFile) {
    TempFolder tmp("marvane-samplegen-");
    PageRaster mismatched = GeneratePage(Spec(BorderShape::None, 1, 100, 200));
    // Leaves 19999 pixels for a page of 100 x 200, so the count no longer fits the size.
    mismatched.pixels.pop_back();
    const PageRaster good = GeneratePage(Spec(BorderShape::None, 1, 100, 200));
    struct Case {
        const char* what;
        fs::path path;
        std::vector<PageRaster> pages;
    };
    // The empty page comes after a good one, so the writer must leave no file behind even when its
    // first page could have been written. The last two cases fail because of the path, with a page
    // that is itself good.
    const Case cases[] = {
        {"no pages", tmp.path() / "none.tif", {}},
        {"empty page", tmp.path() / "empty.tif", {good, PageRaster{}}},
        {"pixel count off", tmp.path() / "short.tif", {mismatched}},
        {"missing folder", tmp.path() / "no" / "such" / "folder.tif", {good}},
        {"folder as file", tmp.path(), {good}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(WriteTiff(c.path.string(), c.pages, SampleFormat::Rgb8, &error));
        // The message has to name the path, so that a user who writes many files can tell which
        // one failed.
        EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
        // The last case uses the test's own folder as its path. That exists already and must
        // survive, which is checked after the loop.
        if (c.path != tmp.path()) {
            EXPECT_FALSE(fs::exists(c.path));
        }
    }
    EXPECT_TRUE(fs::is_directory(tmp.path()));
    EXPECT_FALSE(WriteTiff("", {good}, SampleFormat::Rgb8));  // no error sink is fine
}

// All zero until a file has been read, so one that does not open fails the check of its page
// count.
struct FileFacts {
    int pages = 0;
    uint16_t photometric = 0;
    uint16_t compression = 0;
    uint16_t samples = 0;
};

FileFacts ReadFacts(const fs::path& path) {
    FileFacts facts;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return facts;
    // Counts all pages, but the tags below come from the first one, which is current after
    // opening.
    facts.pages = TIFFNumberOfDirectories(tif);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &facts.photometric);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &facts.compression);
    // Files with one sample per pixel may leave this tag out; the defaulted call then gives 1,
    // where the plain one would leave 0.
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &facts.samples);
    TIFFClose(tif);
    return facts;
}

// Reads in binary, so two files compare byte for byte. A missing file gives an empty string.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WriteSampleSet, WritesEveryShapeAndFormatWithASubFolder) {
    TempFolder tmp("marvane-samplegen-");
    // Neither of the two folders exists yet, so the writer has to create the whole path.
    const fs::path root = tmp.path() / "new" / "samples";
    std::string error;
    ASSERT_TRUE(WriteSampleSet(root.string(), &error)) << error;

    std::set<BorderShape> shapes;
    std::set<SampleFormat> formats;
    bool multiPage = false, inSubFolder = false;
    uintmax_t bytes = 0;
    const auto files = SampleSet();
    for (const SampleFile& file : files) {
        SCOPED_TRACE(file.path);
        const fs::path path = root / file.path;
        // Asserted before the size is taken, since file_size throws for a file that is not there.
        ASSERT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(path.extension(), ".tif");
        bytes += fs::file_size(path);
        const FileFacts facts = ReadFacts(path);
        EXPECT_EQ(facts.pages, static_cast<int>(file.pages.size()));
        // Bilevel files use fax compression and the others LZW. Of the four formats, only one
        // stores white as the lowest value.
        const bool bilevel = file.format == SampleFormat::BilevelG4MinIsWhite ||
                             file.format == SampleFormat::BilevelG4MinIsBlack;
        EXPECT_EQ(facts.compression, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
        EXPECT_EQ(facts.photometric == PHOTOMETRIC_MINISWHITE,
                  file.format == SampleFormat::BilevelG4MinIsWhite);
        EXPECT_EQ(facts.samples, file.format == SampleFormat::Rgb8 ? 3 : 1);
        for (const PageSpec& page : file.pages) shapes.insert(page.border);
        formats.insert(file.format);
        multiPage |= file.pages.size() >= 3;
        inSubFolder |= file.path.find('/') != std::string::npos;
    }
    EXPECT_EQ(shapes.size(), std::size(kShapes));
    EXPECT_EQ(formats.size(), 4u);
    EXPECT_TRUE(multiPage);
    EXPECT_TRUE(inSubFolder);
    // All files together must stay below 5 MiB, which is 5242880 bytes.
    EXPECT_LT(bytes, 5u * 1024 * 1024);

    // Nothing else lands in the folder.
    size_t written = 0;
    // Folders count as 0, so only files add to the sum, those in sub-folders included.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        written += entry.is_regular_file();
    EXPECT_EQ(written, files.size());

    // A plain file already has the name of the target, so no folder can be made there, and the
    // error must mention that name.
    const fs::path blocked = tmp.path() / "blocked";
    std::ofstream(blocked) << "a file, not a folder";
    EXPECT_FALSE(WriteSampleSet(blocked.string(), &error));
    EXPECT_NE(error.find("blocked"), std::string::npos) << error;
}

// The command line writes the same bytes as the library, and reports its errors plainly.
TEST(MarvaneSamplesCommand, WritesTheSetAndReportsErrors) {
    const char* bin = std::getenv("MARVANE_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const fs::path exe = fs::path(bin) / "marvane-samples";
    ASSERT_TRUE(fs::exists(exe));
    TempFolder tmp("marvane-samplegen-");
    // Runs the command through the shell and returns its exit code. Each run overwrites out.txt
    // and err.txt, so they have to be read before the next one. The arguments go in as they are,
    // so callers quote their paths.
    auto run = [&](const std::string& args) {
        const std::string command = "'" + exe.string() + "' " + args + " >'" +
                                    (tmp.path() / "out.txt").string() + "' 2>'" +
                                    (tmp.path() / "err.txt").string() + "'";
        const int status = std::system(command.c_str());
        // A command ended by a signal has no exit code; -1 matches none of the expected values.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(Contents(tmp.path() / "out.txt").find("FOLDER"), std::string::npos);
    EXPECT_EQ(run(""), 1);
    // A call without arguments puts its usage text on the error stream, while --help puts it on
    // the normal output.
    EXPECT_NE(Contents(tmp.path() / "err.txt").find("FOLDER"), std::string::npos);
    EXPECT_EQ(run("a b"), 1);
    // A folder below a plain file cannot be created, which makes the command fail while writing,
    // with its arguments in order.
    std::ofstream(tmp.path() / "file") << "x";
    EXPECT_EQ(run("'" + (tmp.path() / "file" / "sub").string() + "'"), 1);
    EXPECT_NE(Contents(tmp.path() / "err.txt").find("marvane-samples: "), std::string::npos);

    const fs::path viaCommand = tmp.path() / "cmd";
    const fs::path viaLibrary = tmp.path() / "lib";
    ASSERT_EQ(run("'" + viaCommand.string() + "'"), 0);
    ASSERT_TRUE(WriteSampleSet(viaLibrary.string()));
    // Goes by the set's own list, so each file must have the same bytes from both routes.
    for (const SampleFile& file : SampleSet()) {
        SCOPED_TRACE(file.path);
        EXPECT_TRUE(Contents(viaCommand / file.path) == Contents(viaLibrary / file.path));
    }
}

}  // namespace
}  // namespace marvane::samples
