// Generated captures: their truth against their pixels, and their files.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/SampleGen.h"
#include "tools/tests/GenTestSupport.h"

namespace marvane::samples {
namespace {

namespace fs = std::filesystem;
using gentest::TempFolder;

// Weighted brightness from 0 to 255, with red in the low byte as in libtiff's RGBA words. The
// weights sum to 1000 and the added 500 rounds to nearest: 0xFF2040C0 has red 192, green 64 and
// blue 32, so 98624 + 500 over 1000 gives 99.
int Luma(uint32_t p) {
    return static_cast<int>(
        ((p & 0xFF) * 299 + (p >> 8 & 0xFF) * 587 + (p >> 16 & 0xFF) * 114 + 500) / 1000);
}

// Written half-open, as the bounds are used: right and bottom lie one past the last pixel. Tests
// also compare these strings to compare whole boxes, so all four numbers must appear.
std::string Box(const PaperBounds& b) {
    return "[" + std::to_string(b.left) + ", " + std::to_string(b.top) + ", " +
           std::to_string(b.right) + ", " + std::to_string(b.bottom) + ")";
}

// Three lists in step, with one entry per TIFF directory. All are empty if the file could not be
// opened, so callers assert the page count before they index.
struct ReadBack {
    std::vector<PageRaster> pages;
    std::vector<float> dpi;
    std::vector<uint16_t> unit;
};

// Walks the directories in file order, decoding each to RGBA words, so that a page of any sample
// format can be compared directly with the raster it was written from.
ReadBack Read(const fs::path& path) {
    ReadBack out;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return out;
    do {
        PageRaster page;
        // TIFFGetField writes nothing when a tag is absent, so these zeros are what a missing
        // resolution or unit reads back as.
        float xres = 0, yres = 0;
        uint16_t unit = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
        TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        // Widened before multiplying, so the product is not cut to 32 bits.
        page.pixels.resize(size_t{page.width} * page.height);
        // libtiff's plain RGBA reader puts the bottom row first; asking for the top left gives the
        // row order of PageRaster. The final 0 lets decoding go on after an error.
        if (!TIFFReadRGBAImageOriented(tif, page.width, page.height, page.pixels.data(),
                                       ORIENTATION_TOPLEFT, 0)) {
            // A page that fails to decode stays in the list with its size but no pixels, so the
            // page count still holds while the pixel comparison fails.
            page.pixels.clear();
        }
        out.pages.push_back(std::move(page));
        // Unequal resolutions become -1, which matches no real value, so one comparison checks
        // both axes.
        out.dpi.push_back(xres == yres ? xres : -1.0f);
        out.unit.push_back(unit);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return out;
}

/// Bounding boxes of the 8-connected dark components of mask inside [x0, x1) x [y0, y1),
/// leaving out the pixels of hole; those larger than limit in either direction.
std::vector<PaperBounds> LargeMarks(const PageRaster& twin, const PaperBounds& area,
                                    const PaperBounds& hole, uint32_t limit) {
    // The hole cuts components at its edge: of a stroke 20 pixels wide with 17 inside the hole,
    // only the 3 outside are measured.
    auto inside = [&](uint32_t x, uint32_t y) {
        return x >= area.left && x < area.right && y >= area.top && y < area.bottom &&
               !(x >= hole.left && x < hole.right && y >= hole.top && y < hole.bottom);
    };
    std::vector<uint8_t> seen(twin.pixels.size(), 0);
    std::vector<PaperBounds> large;
    std::vector<std::pair<uint32_t, uint32_t>> todo;
    for (uint32_t y = area.top; y < area.bottom; ++y) {
        for (uint32_t x = area.left; x < area.right; ++x) {
            const size_t at = size_t{y} * twin.width + x;
            // Only an unvisited dark pixel starts a component. Whatever an earlier fill reached is
            // already marked, so no component is reported twice.
            if (seen[at] || !inside(x, y) || !IsBlack(twin.pixels[at])) continue;
            PaperBounds b{x, y, x + 1, y + 1};
            // Pixels are marked when they are queued, not when they are taken out, so each enters
            // the list at most once.
            seen[at] = 1;
            todo.assign(1, {x, y});
            while (!todo.empty()) {
                const auto [cx, cy] = todo.back();
                todo.pop_back();
                // The box grows to take in each visited pixel; the + 1 keeps right and bottom
                // exclusive.
                b = {std::min(b.left, cx), std::min(b.top, cy), std::max(b.right, cx + 1),
                     std::max(b.bottom, cy + 1)};
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        // At column 0, a step of -1 wraps to 4294967295, which the width test
                        // below rejects. The same holds for row 0, so no signed check is needed.
                        const uint32_t nx = cx + static_cast<uint32_t>(dx);
                        const uint32_t ny = cy + static_cast<uint32_t>(dy);
                        if (nx >= twin.width || ny >= twin.height || !inside(nx, ny)) continue;
                        const size_t n = size_t{ny} * twin.width + nx;
                        if (seen[n] || !IsBlack(twin.pixels[n])) continue;
                        seen[n] = 1;
                        todo.emplace_back(nx, ny);
                    }
                }
            }
            // The limit itself is allowed: with 6, a speck 6 by 6 passes, while one 7 by 1 is
            // reported.
            if (b.right - b.left > limit || b.bottom - b.top > limit) large.push_back(b);
        }
    }
    return large;
}

// Looks through the half-open rectangle [x0, x1) x [y0, y1) and stops at the first dark pixel. An
// empty rectangle gives false. The bounds must lie within the page, as they are not clipped here.
bool AnyDark(const PageRaster& twin, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            if (IsBlack(twin.at(y, x))) return true;
        }
    }
    return false;
}

class EveryCapture : public testing::TestWithParam<CaptureSpec> {};

// The truth is what the pixels show: the content box is the tightest box around all the ink on
// the paper (only dust specks lie outside it), the paper holds only paper and ink, and every
// side outside the paper carries something dark. The files hold the same pixels at the page's
// own resolution.
TEST_P(EveryCapture, TruthMatchesThePixelsAndTheFilesKeepThem) {
    const CaptureSpec& spec = GetParam();
    CaptureTruth truth;
    const PageRaster page = GenerateCapture(spec, truth);
    ASSERT_GT(page.width, 0u);
    ASSERT_EQ(page.pixels.size(), size_t{page.width} * page.height);
    // The files carry no alpha, and libtiff reads such images back as opaque. A pixel with any
    // other alpha could not survive the comparison at the end.
    EXPECT_TRUE(std::all_of(page.pixels.begin(), page.pixels.end(),
                            [](uint32_t p) { return p >> 24 == 0xFF; }));
    if (spec.grey) {
        // A grey capture is written with one sample per pixel and read back with three equal
        // channels, so any tint would be lost on the way.
        EXPECT_TRUE(std::all_of(page.pixels.begin(), page.pixels.end(), [](uint32_t p) {
            return (p & 0xFF) == (p >> 8 & 0xFF) && (p & 0xFF) == (p >> 16 & 0xFF);
        }));
    }
    const PaperBounds& paper = truth.paper;
    const PaperBounds& content = truth.content;
    SCOPED_TRACE("paper " + Box(paper) + ", content " + Box(content));
    // These are asserts because the code below indexes the page with the bounds, and a box that is
    // not empty keeps right - 1 and bottom - 1 from falling outside it.
    ASSERT_LT(paper.left, paper.right);
    ASSERT_LT(paper.top, paper.bottom);
    ASSERT_LE(paper.right, page.width);
    ASSERT_LE(paper.bottom, page.height);
    ASSERT_LT(content.left, content.right);
    ASSERT_LT(content.top, content.bottom);
    EXPECT_GE(content.left, paper.left);
    EXPECT_GE(content.top, paper.top);
    EXPECT_LE(content.right, paper.right);
    EXPECT_LE(content.bottom, paper.bottom);

    const PageRaster twin = BilevelTwin(page);
    // Each edge of the content box touches ink.
    EXPECT_TRUE(AnyDark(twin, content.left, content.top, content.right, content.top + 1));
    // Bottom and right are exclusive, so the last row of ink is bottom - 1 and the last column
    // right - 1.
    EXPECT_TRUE(AnyDark(twin, content.left, content.bottom - 1, content.right, content.bottom));
    EXPECT_TRUE(AnyDark(twin, content.left, content.top, content.left + 1, content.bottom));
    EXPECT_TRUE(AnyDark(twin, content.right - 1, content.top, content.right, content.bottom));

    // Where the paper surely lies (a skewed sheet's box shows the surround in its corners, a
    // worn edge in its tears), every pixel is paper or ink, and only dust lies outside the
    // content box.
    const double slope = std::sin(std::abs(spec.skew) * 3.14159265358979 / 18000.0);
    // How far a slanted or worn edge may reach into the paper's box. A sheet 2000 pixels long at
    // 300 dpi, skewed by 200, gives 70 + 2 = 72, and worn edges add 31 for 103. A straight sheet
    // with whole edges is checked right up to its box.
    const auto margin =
        static_cast<uint32_t>(std::ceil(slope * std::max(spec.paperWidth, spec.paperHeight)) +
                              (spec.skew ? 2 : 0) + (spec.ragged ? spec.dpi / 10 + 1 : 0));
    // The bounds are unsigned, so this presumes a sheet larger than twice the margin in both
    // directions.
    const PaperBounds sure{paper.left + margin, paper.top + margin, paper.right - margin,
                           paper.bottom - margin};
    size_t mid = 0;
    for (uint32_t y = sure.top; y < sure.bottom; ++y) {
        for (uint32_t x = sure.left; x < sure.right; ++x) {
            const int l = Luma(page.at(y, x));
            // Below 128 counts as ink and from 180 up as paper. Pixels between are counted rather
            // than reported singly, so a failure gives one message with their number.
            mid += l >= 128 && l < 180;
        }
    }
    EXPECT_EQ(mid, 0u) << "pixels of neither paper nor ink on the paper";
    // The content box is the hole, so only marks beside it are looked at; up to 6 pixels either
    // way pass as dust.
    for (const PaperBounds& mark : LargeMarks(twin, sure, content, 6)) {
        ADD_FAILURE() << "a mark beyond the content on the paper at " << Box(mark);
    }

    // A side carries a border exactly when the paper stops short of the page's edge, and there
    // the border shows dark pixels.
    const bool reaches[4] = {paper.left == 0, paper.top == 0, paper.right == page.width,
                             paper.bottom == page.height};
    // Only names the side in a failure message. This list, reaches and kSides are read with the
    // same index, so all three must keep the order left, top, right, bottom.
    const SideSet bits[4] = {kLeft, kTop, kRight, kBottom};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(truth.borderSides.Has(kSides[s]), !reaches[s]) << SidesName(bits[s]);
    }
    // Each strip runs only alongside the paper and leaves out the page's corners, so a dark corner
    // belonging to one side cannot stand in for its neighbour.
    if (paper.left > 0) {
        EXPECT_TRUE(AnyDark(twin, 0, paper.top, paper.left, paper.bottom));
    }
    if (paper.top > 0) {
        EXPECT_TRUE(AnyDark(twin, paper.left, 0, paper.right, paper.top));
    }
    if (paper.right < page.width) {
        EXPECT_TRUE(AnyDark(twin, paper.right, paper.top, page.width, paper.bottom));
    }
    if (paper.bottom < page.height) {
        EXPECT_TRUE(AnyDark(twin, paper.left, paper.bottom, paper.right, page.height));
    }

    // Both twins through their files, with the page's resolution.
    TempFolder tmp("marvane-capturegen-");
    const std::string colourPath = (tmp.path() / (spec.name + ".tif")).string();
    const std::string twinPath = (tmp.path() / (spec.name + "_g4.tif")).string();
    std::string error;
    ASSERT_TRUE(WriteTiff(colourPath, {page}, spec.grey ? SampleFormat::Grey8 : SampleFormat::Rgb8,
                          {}, {spec.dpi}, &error))
        << error;
    // Group 4 coding is lossless, and libtiff reads bilevel pages back as opaque black and white,
    // so the twin must hold just those two values to compare equal.
    ASSERT_TRUE(
        WriteTiff(twinPath, {twin}, SampleFormat::BilevelG4MinIsWhite, {}, {spec.dpi}, &error))
        << error;
    // The pairs point to the rasters, so neither page is copied.
    for (const auto& [path, expected] :
         {std::pair{colourPath, &page}, std::pair{twinPath, &twin}}) {
        SCOPED_TRACE(path);
        const ReadBack back = Read(path);
        ASSERT_EQ(back.pages.size(), 1u);
        EXPECT_FLOAT_EQ(back.dpi[0], static_cast<float>(spec.dpi));
        // The number alone is not enough: 300 per centimetre would be 762 dpi.
        EXPECT_EQ(back.unit[0], RESUNIT_INCH);
        EXPECT_TRUE(back.pages[0].pixels == expected->pixels);
    }
}

// GoogleTest allows only letters, digits and underscores in parameter names, so hyphens are
// replaced. This cannot make two names alike, since the next test admits no underscore in a
// capture's name.
INSTANTIATE_TEST_SUITE_P(Kinds, EveryCapture, testing::ValuesIn(CaptureKinds()),
                         [](const testing::TestParamInfo<CaptureSpec>& param) {
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The listing covers every kind of border and resolution it promises, under names that the
// truth file and the twins' file names can carry.
TEST(CaptureKinds, CoverEveryKindUnderUsableNames) {
    const std::vector<CaptureSpec> kinds = CaptureKinds();
    std::set<std::string> names;
    std::set<uint32_t> dpis;
    std::set<Surround> surrounds;
    SideSet gutter, stack, line, banner;
    bool caption = false, skewed = false, grey = false, colour = false, borderless = false;
    bool spread = false, ruled = false, handwritten = false, ragged = false, tan = false;
    for (const CaptureSpec& k : kinds) {
        // insert reports false for a name already present. Two captures of one name would write to
        // the same files.
        EXPECT_TRUE(names.insert(k.name).second) << k.name;
        EXPECT_FALSE(k.name.empty());
        // The truth file is split at blanks, so a name must have none. Without underscores, no
        // capture's name plus .tif can equal another's twin, which ends in _g4.tif.
        EXPECT_TRUE(std::all_of(k.name.begin(), k.name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        })) << k.name;
        dpis.insert(k.dpi);
        surrounds.insert(k.surround);
        gutter = gutter | k.gutter;
        stack = stack | k.stack;
        line = line | k.edgeLine;
        banner = banner | k.banner;
        caption |= k.caption;
        skewed |= k.skew != 0;
        // A spread counts only together with a gutter.
        spread |= k.spread && !k.gutter.Empty();
        ruled |= k.ruled;
        handwritten |= k.handwritten;
        ragged |= k.ragged;
        tan |= k.paper == PaperTone::Tan;
        // At most 2 degrees either way.
        EXPECT_LE(std::abs(k.skew), 200);
        (k.grey ? grey : colour) = true;
        borderless |=
            k.surround == Surround::None && (k.gutter | k.stack | k.edgeLine | k.banner).Empty();
    }
    // An exact match, so a capture at a new resolution needs its value added here.
    EXPECT_EQ(dpis, (std::set<uint32_t>{100, 150, 200, 300, 400, 600}));
    // Counts distinct values. Surround::None is one of them, as the borderless check below
    // requires it.
    EXPECT_EQ(surrounds.size(), 7u);
    EXPECT_FALSE(gutter.Empty() || stack.Empty() || line.Empty() || banner.Empty());
    EXPECT_TRUE(caption && skewed && grey && colour && borderless);
    EXPECT_TRUE(spread && ruled && handwritten && ragged && tan);
}

TEST(GenerateCapture, SameSpecSamePixelsOtherSeedOtherPixels) {
    // The four smallest: two with an edge line, a handwritten sheet with worn edges and a
    // skewed sheet with a picture.
    std::vector<CaptureSpec> kinds = CaptureKinds();
    // The stable sort keeps listing order among sheets of equal area, so the same four are picked
    // on each run.
    std::stable_sort(kinds.begin(), kinds.end(), [](const CaptureSpec& a, const CaptureSpec& b) {
        return uint64_t{a.paperWidth} * a.paperHeight < uint64_t{b.paperWidth} * b.paperHeight;
    });
    kinds.resize(4);
    for (const CaptureSpec& spec : kinds) {
        SCOPED_TRACE(spec.name);
        CaptureTruth a, b, c;
        CaptureSpec other = spec;
        ++other.seed;
        const PageRaster first = GenerateCapture(spec, a);
        const PageRaster second = GenerateCapture(spec, b);
        EXPECT_TRUE(first.pixels == second.pixels);
        EXPECT_EQ(Box(a.paper) + Box(a.content), Box(b.paper) + Box(b.content));
        EXPECT_FALSE(first.pixels == GenerateCapture(other, c).pixels);
    }
    CaptureSpec empty;
    empty.paperWidth = 0;
    CaptureTruth t;
    // Filled beforehand to show that even an empty page resets the truth instead of leaving the
    // caller's old values.
    t.borderSides = kAllSides;
    EXPECT_TRUE(GenerateCapture(empty, t).pixels.empty());
    EXPECT_TRUE(t.borderSides.Empty());
}

// Sheets too small for text (or, at the lowest resolution drawn, just large enough for a ruling
// and a few lines of handwriting), at resolutions outside the usual range, with everything
// beside them or with the surround alone and worn edges on every side: a page comes out whose
// truth stays inside it.
TEST(GenerateCapture, OddSpecsStayInsideThePage) {
    struct Case {
        uint32_t width, height, dpi;
        int32_t skew;
        bool content;
    };
    // Skews reach 50 and -90 degrees, and resolutions run from 0 to 20000. Only the 200 by 300
    // sheet at 50 dpi is expected to carry content.
    const Case cases[] = {{1, 1, 150, 0, false},        {3, 5, 0, 200, false},
                          {40, 30, 1, -200, false},     {200, 300, 50, 0, true},
                          {9, 400, 20000, 5000, false}, {200, 7, 600, -9000, false}};
    for (const Case& c : cases) {
        for (const bool beside : {true, false}) {
            CaptureSpec spec;
            spec.paperWidth = c.width;
            spec.paperHeight = c.height;
            spec.dpi = c.dpi;
            spec.skew = c.skew;
            if (beside) {
                spec.gutter = kLeft | kRight;
                spec.stack = kAllSides;
                spec.edgeLine = kAllSides;
                spec.banner = kBottom;
            }
            spec.shadow = spec.mottled = true;
            spec.spread = spec.ruled = spec.handwritten = spec.ragged = true;
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                         std::to_string(c.dpi) + " dpi" + (beside ? ", everything beside" : ""));
            CaptureTruth truth;
            const PageRaster page = GenerateCapture(spec, truth);
            ASSERT_EQ(page.pixels.size(), size_t{page.width} * page.height);
            // Without the extras, the surround is left at its default, which must then give a
            // border on all four sides by itself.
            EXPECT_EQ(truth.borderSides, kAllSides);
            EXPECT_LT(truth.paper.left, truth.paper.right);
            EXPECT_LE(truth.paper.right, page.width);
            EXPECT_LE(truth.paper.bottom, page.height);
            EXPECT_LE(truth.content.right, truth.paper.right);
            EXPECT_LE(truth.content.bottom, truth.paper.bottom);
            // A right edge above zero stands for having content, because right is exclusive and so
            // at least 1 for any real box.
            ASSERT_EQ(truth.content.right > 0, c.content);  // all zero without content
            if (c.content) {
                EXPECT_GE(truth.content.left, truth.paper.left);
                EXPECT_GE(truth.content.top, truth.paper.top);
            }
        }
    }
}

TEST(WriteTiff, EachPageCarriesItsOwnResolution) {
    TempFolder tmp("marvane-capturegen-");
    PageRaster page;
    page.width = 40;
    page.height = 30;
    // Red, green and blue differ (0xC0, 0x40, 0x20), so swapped channels would show.
    page.pixels.assign(40 * 30, 0xFF2040C0u);
    const fs::path path = tmp.path() / "three.tif";
    ASSERT_TRUE(WriteTiff(path.string(), {page, page, page}, SampleFormat::Rgb8, {}, {600, 0}));
    const ReadBack back = Read(path);
    ASSERT_EQ(back.dpi.size(), 3u);
    EXPECT_FLOAT_EQ(back.dpi[0], 600.0f);
    EXPECT_FLOAT_EQ(back.dpi[1], 200.0f);  // zero and missing ones: the default
    EXPECT_FLOAT_EQ(back.dpi[2], 200.0f);
    EXPECT_TRUE(back.pages[0].pixels == page.pixels);
}

// Reads the whole file unchanged; a file that cannot be opened gives an empty string, which the
// callers' checks then reject.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The command writes both twins of every capture and one truth row for each, which names the
// box and sides the generator gives.
TEST(MarvaneSamplesCommand, WritesTheCapturesWithTheirTruth) {
    const char* bin = std::getenv("MARVANE_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    TempFolder tmp("marvane-capturegen-");
    const fs::path out = tmp.path() / "captures";
    // The quotes keep paths with blanks in one piece, and the output goes to a file so that it can
    // be searched afterwards.
    const std::string command = "'" + (fs::path(bin) / "marvane-samples").string() +
                                "' --captures '" + out.string() + "' >'" +
                                (tmp.path() / "out.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(Contents(tmp.path() / "out.txt").find("truth.txt"), std::string::npos);

    std::istringstream truth(Contents(out / "truth.txt"));
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(truth, line)) {
        if (!line.empty() && line[0] != '#') rows.push_back(line);
    }
    const std::vector<CaptureSpec> kinds = CaptureKinds();
    // Rows are matched to captures by position, so the counts must agree before the loop indexes
    // both.
    ASSERT_EQ(rows.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        const CaptureSpec& spec = kinds[i];
        SCOPED_TRACE(rows[i]);
        std::istringstream row(rows[i]);
        std::string name, sides, note;
        PaperBounds box;
        // The sides are joined by commas without blanks, so "left,bottom" is read as one word; the
        // rest of the line is the note, which must name the resolution.
        row >> name >> box.left >> box.top >> box.right >> box.bottom >> sides;
        std::getline(row, note);
        EXPECT_EQ(name, spec.name);
        EXPECT_NE(note.find(std::to_string(spec.dpi) + " dpi"), std::string::npos);
        const ReadBack colour = Read(out / (name + ".tif"));
        const ReadBack twin = Read(out / (name + "_g4.tif"));
        ASSERT_EQ(colour.pages.size(), 1u);
        ASSERT_EQ(twin.pages.size(), 1u);
        EXPECT_FLOAT_EQ(colour.dpi[0], static_cast<float>(spec.dpi));
        EXPECT_FLOAT_EQ(twin.dpi[0], static_cast<float>(spec.dpi));
        // Derives the twin from the colour file just read, which ties the two files together
        // without drawing the capture again.
        EXPECT_TRUE(twin.pages[0].pixels == BilevelTwin(colour.pages[0]).pixels);
        // The smallest capture in full; the others by their size.
        EXPECT_LE(box.right, colour.pages[0].width);
        EXPECT_LE(box.bottom, colour.pages[0].height);
        if (spec.dpi == 100 && spec.skew != 0) {
            CaptureTruth t;
            EXPECT_TRUE(GenerateCapture(spec, t).pixels == colour.pages[0].pixels);
            // The four numbers in a row are the content box, not the paper's.
            EXPECT_EQ(Box(box), Box(t.content));
            EXPECT_EQ(sides, SidesName(t.borderSides));
        }
    }
    EXPECT_EQ(SidesName({}), "none");
    EXPECT_EQ(SidesName(kLeft | kBottom), "left,bottom");
}

}  // namespace
}  // namespace marvane::samples
