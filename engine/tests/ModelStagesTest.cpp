// The border model's stages on tiny pages drawn a cell at a time: the paper, the border, the
// pieces of ink, the outline, the bands of streaks, the guard and the cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/model/Stages.h"

namespace marvane::model {
namespace {

// A bilevel page from rows of cells of 8 pixels: '#' all black, 'x' ink (a 4 x 5 blot, not
// dense), '.' white.
BilevelPage Cells(const std::vector<std::string>& rows) {
    BilevelPage page;
    page.width = static_cast<uint32_t>(rows[0].size() * 8);
    page.height = static_cast<uint32_t>(rows.size() * 8);
    page.stride = page.width / 8;
    page.bits.assign(page.stride * page.height, 0);
    for (size_t cy = 0; cy < rows.size(); ++cy) {
        for (size_t cx = 0; cx < rows[cy].size(); ++cx) {
            for (uint32_t dy = 0; dy < 8; ++dy) {
                uint8_t& byte = page.bits[(cy * 8 + dy) * page.stride + cx];
                if (rows[cy][cx] == '#') byte = 0xFF;
                if (rows[cy][cx] == 'x' && dy >= 2 && dy < 7) byte = 0x3C;
            }
        }
    }
    return page;
}

// The cells of a grid with bit, as rows of '1' and '.'.
std::vector<std::string> Picture(const CellGrid& grid, uint8_t bit) {
    std::vector<std::string> rows(grid.rows, std::string(grid.columns, '.'));
    for (uint64_t i = 0; i < grid.Size(); ++i) {
        if (grid.Has(i, bit)) rows[i / grid.columns][i % grid.columns] = '1';
    }
    return rows;
}

struct Staged {
    explicit Staged(const std::vector<std::string>& rows, uint32_t resolution = 200)
        : page(Cells(rows)), source(page), model(source, 8, resolution, budget) {
        model.border.found = FindPaper(model.grid, model.extent);
        FindBorder(model.grid, BorderReach(resolution, 8), budget);
        FindPieces(model);
        if (model.border.found) model.border.paper = PaperOutline(model);
    }
    MemoryBudget budget;
    BilevelPage page;
    BilevelCells source;
    PageModel model;
};

// A sheet of 20 x 24 cells: a black surround two cells wide, with a block of ink on the paper.
const std::vector<std::string> kSheet = {
    "####################", "####################", "##................##", "##................##",
    "##................##", "##....xxxxxx......##", "##....xxxxxx......##", "##....xxxxxx......##",
    "##................##", "##................##", "##................##", "##................##",
    "##................##", "##................##", "##................##", "##................##",
    "##................##", "##................##", "##................##", "##................##",
    "##................##", "##................##", "####################", "####################",
};

TEST(ModelStages, PaperIsTheLargestBlankRegion) {
    const Staged s(kSheet);
    ASSERT_TRUE(s.model.border.found);
    const std::vector<std::string> paper = Picture(s.model.grid, kPaper);
    EXPECT_EQ(paper[0], "....................");
    EXPECT_EQ(paper[3], "..1111111111111111..");
    EXPECT_EQ(paper[6], "..1111......111111..");
    // The paper's extent takes in the ink: the row holds paper on both sides of it.
    EXPECT_EQ(s.model.extent.rowFirst[6], 2);
    EXPECT_EQ(s.model.extent.rowLast[6], 17);
    // A line of ink one cell high between blank cells is a thin line: it is taken for paper.
    std::vector<std::string> rows = kSheet;
    rows[6] = rows[7] = rows[4];
    const Staged line(rows);
    EXPECT_EQ(Picture(line.model.grid, kPaper)[5], "..1111111111111111..");
}

TEST(ModelStages, APageWithoutALargeBlankRegionHasNoPaper) {
    std::vector<std::string> rows(24, std::string(20, '#'));
    rows[10] = "########....########";
    const Staged s(rows);
    EXPECT_FALSE(s.model.border.found);
}

TEST(ModelStages, TwoPagesOfASpreadAreBothPaper) {
    // A gutter of two cells would be a thin line on the paper; three are not.
    std::vector<std::string> rows(24, "#........###.......#");
    rows[0] = rows[23] = std::string(20, '#');
    const Staged s(rows);
    ASSERT_TRUE(s.model.border.found);
    EXPECT_EQ(Picture(s.model.grid, kPaper)[5], ".11111111...1111111.");
}

TEST(ModelStages, BorderReachesFromTheEdgeIntoTheInkBesideIt) {
    std::vector<std::string> rows = kSheet;
    rows[10] = "##xx..............##";  // ink touching the surround: a ragged inner edge
    rows[14] = "##..xx............##";  // ink a cell off it
    for (const auto& [resolution, reach] : {std::pair{100u, 1u}, {200u, 2u}, {300u, 3u}}) {
        EXPECT_EQ(BorderReach(resolution, 8), reach);
    }
    // One round at 100 dpi takes the ink cell beside the border, three at 300 the whole run; ink
    // with blank paper between it and the border is never reached.
    const Staged coarse(rows, 100);
    const Staged fine(rows, 300);
    for (const auto& [s, row10] :
         {std::pair{&coarse, "111...............11"}, std::pair{&fine, "1111..............11"}}) {
        const std::vector<std::string> border = Picture(s->model.grid, kBorder);
        EXPECT_EQ(border[10], row10);
        EXPECT_EQ(border[14], "11................11");
        EXPECT_EQ(border[6], "11................11");  // the ink on the paper is not border
    }
}

TEST(ModelStages, PiecesAreContentOrLoose) {
    std::vector<std::string> rows = kSheet;
    rows[18] = "##..........x.....##";  // a small mark far from the word
    const Staged s(rows);
    ASSERT_EQ(s.model.pieces.size(), 1u);
    const Piece& word = s.model.pieces[0];
    EXPECT_EQ(word.minX, 6u);
    EXPECT_EQ(word.maxX, 11u);
    EXPECT_EQ(word.minY, 5u);
    EXPECT_EQ(word.maxY, 7u);
    EXPECT_EQ(word.dark, 18u * 20);
    ASSERT_EQ(s.model.loose.size(), 1u);
    EXPECT_EQ(s.model.loose[0].minX, 12u);
}

TEST(ModelStages, OutlineIsTheBordersInnerEdgeToThePixel) {
    const Staged s(kSheet);
    EXPECT_EQ(s.model.border.paper, (CropRect{16, 16, 144, 176}));
    EXPECT_EQ(s.model.border.sides, SideSet::All());
}

TEST(ModelStages, CutIsAtThePaperAndTheGuardKeepsContent) {
    const Staged s(kSheet);
    // Rules that found nothing: the cut is the paper's outline.
    const ModelCrop loose = DecideCrop(s.model, {10, 10, 150, 182}, {});
    EXPECT_EQ(loose.written, (CropRect{16, 16, 144, 176}));
    EXPECT_EQ(loose.guardedSides, 0u);
    // A measured cut through the word moves out past it, and the side is guarded.
    const ModelCrop through = DecideCrop(s.model, {16, 48, 144, 176}, SideSet::All());
    EXPECT_LE(through.written.top, 40u);
    EXPECT_EQ(through.guardedSides, SideSet{Side::Top}.Bits());
}

TEST(ModelStages, BandOfStreaksBesideASideIsCutOff) {
    // White paper all round, with long thin streaks down the left: a page stack's edges.
    std::vector<std::string> rows(40, std::string(30, '.'));
    for (size_t y = 2; y < 38; ++y) {
        rows[y][1] = 'x';
        rows[y][3] = 'x';
    }
    for (size_t y = 10; y < 30; y += 3) rows[y].replace(10, 8, "xxxxxxxx");
    const Staged s(rows);
    std::vector<bool> streaked(s.model.pieces.size(), false);
    const CropRect page{0, 0, s.page.width, s.page.height};
    EXPECT_EQ(BandCut(s.model, Side::Left, page, streaked), 4u);
    EXPECT_EQ(BandCut(s.model, Side::Right, page, streaked), 0u);
}

// A dark region that meets the paper through a band of scattered ink three cells deep or more
// (a bilevel conversion's dither of fading light) over a third of the page is shade; a bed with
// a sharp edge, a band of ink less deep, or a soft region too small to be half a page is not.
TEST(ModelStages, ShadeMeetsBorderWhereADarkThirdFadesIntoThePaper) {
    const struct {
        const char* name;
        const char* row;  // every row of the page alike
        bool shade;
    } cases[] = {
        {"a dark half fading in", "....xxx#####", true},
        {"a dark half with a sharp edge", "......######", false},
        {"a fade two cells deep", ".....xx#####", false},
        {"a small dark region fading in", "........xxx#", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Staged s(std::vector<std::string>(10, c.row));
        EXPECT_EQ(ShadeMeetsBorder(s.model.grid), c.shade);
    }
}

// The shaded paper reaches from the blocks at the paper's tone over falls of at most a step,
// never below the floor: light fading across a sheet is paper; the sheet's edge against a
// table, or a stamp's, is a step it does not cross.
TEST(ModelShade, ShadedPaperReachesOverSmallFallsOnly) {
    const struct {
        const char* name;
        std::vector<uint8_t> levels;  // one row of blocks
        std::string reached;
    } cases[] = {
        {"light fading evenly", {200, 195, 190, 185, 180, 175, 170}, "1111111"},
        {"a table beyond the fade", {200, 196, 192, 188, 150, 148, 146}, "1111..."},
        {"a fall just over the step", {200, 193, 193}, "1.."},
        {"a fall of exactly the step", {200, 194, 188}, "111"},
        {"no deeper than the floor", {200, 195, 190, 185, 180, 175, 170}, "111111."},
        {"lighter again beyond a fade", {120, 200, 195, 190, 210, 140}, ".1111."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t floor = std::string(c.name) == "no deeper than the floor" ? 172 : 100;
        MemoryBudget budget;
        const std::vector<uint8_t> reached =
            ShadedPaper(c.levels, c.levels.size(), 1, 196, 6, floor, budget);
        std::string picture;
        for (const uint8_t r : reached) picture += r != 0 ? '1' : '.';
        EXPECT_EQ(picture, c.reached);
    }
    // Down the columns as along the rows: a block is reached from any side.
    MemoryBudget budget;
    const std::vector<uint8_t> square = {200, 150, 150, 196, 192, 150, 150, 150, 188};
    const std::vector<uint8_t> reached = ShadedPaper(square, 3, 3, 196, 6, 100, budget);
    EXPECT_EQ(reached, (std::vector<uint8_t>{1, 0, 0, 1, 1, 0, 0, 0, 0}));
}

// The shade is looked for, and used, only where light falls unevenly over a broad part of the
// paper: a sheet lit evenly on a black, a grey or a light bed keeps the page's own tones, and so
// does one with a shadow along its edge; one fading to half its light across its right half has
// its tones block by block.
TEST(ModelShade, FoundOnlyWhereTheLightIsUnevenOverABroadPart) {
    enum Light { kEven, kFading, kEdgeShadow };
    const auto sheet = [](uint32_t bed, Light light) {
        PageRaster page;
        page.width = 900;
        page.height = 600;
        page.pixels.assign(page.width * page.height, 0xFF000000u | bed * 0x010101u);
        for (uint32_t y = 40; y < 560; ++y) {
            for (uint32_t x = 40; x < 860; ++x) {
                // Fading by some 3 levels a block of 16 from x = 300, or by 5 from x = 780.
                uint32_t level = 230;
                if (light == kFading && x >= 300) level = 230 - 110 * (x - 300) / 560;
                if (light == kEdgeShadow && x >= 780) level = 230 - 30 * (x - 780) / 80;
                page.pixels[y * 900 + x] = 0xFF000000u | level * 0x010101u;
            }
        }
        return page;
    };
    const struct {
        uint32_t bed;
        Light light;
    } cases[] = {{0, kEven},    {128, kEven},     {200, kEven},   {0, kFading},
                 {40, kFading}, {0, kEdgeShadow}, {128, kFading}, {128, kEdgeShadow}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bed) + " " + std::to_string(c.light));
        const PageRaster page = sheet(c.bed, c.light);
        LevelHistogram levels{};
        const Tones tones = EstimateTones(page, &levels);
        MemoryBudget budget;
        const Shade shade = FindShade(page, tones, levels, 8, budget);
        EXPECT_EQ(shade.Active(), c.light == kFading);
        if (!shade.Active()) continue;
        // The lit paper keeps the page's tones; the shaded paper's are lower; the bed's stay, and
        // so do those of paper shaded to within a little of the bed's tone.
        EXPECT_EQ(shade.paperBelow[shade.At(100, 300)], tones.paperBelow * 1000);
        EXPECT_LT(shade.paperBelow[shade.At(700, 300)], tones.paperBelow * 1000 * 3 / 4);
        EXPECT_EQ(shade.paperBelow[shade.At(885, 300)], tones.paperBelow * 1000);
        if (c.bed == 128) {
            EXPECT_EQ(shade.paperBelow[shade.At(850, 300)], tones.paperBelow * 1000);
        }
    }
}

// The light quarter's lowest level, kept in a row of the largest samples as they pass, is the
// one a partial sort puts at count - 1 - count / 4, on random samples of every block's count.
TEST(ModelShade, LightQuarterLevelIsThePartlySortedOne) {
    uint64_t random = 5;
    for (const uint64_t count : {1, 2, 3, 4, 5, 15, 16, 17, 63, 64, 65, 100, 144, 256}) {
        for (int round = 0; round < 50; ++round) {
            std::vector<uint8_t> samples(count);
            for (uint8_t& v : samples) {
                random = random * 6364136223846793005u + 1442695040888963407u;
                // Few levels in some rounds, so that ties are common.
                v = static_cast<uint8_t>((random >> 33) % (round % 2 == 0 ? 256 : 4));
            }
            std::vector<uint8_t> sorted = samples;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(LightQuarterLevel(samples.data(), count), sorted[count - 1 - count / 4])
                << count;
        }
    }
}

// A block's level is its paper's, however much of it holds ink, up to three quarters less a
// little; the last blocks may be cut short by the page's edge.
TEST(ModelShade, BlockLevelIsThePapersUnderTheInk) {
    PageRaster page;
    page.width = 40;
    page.height = 20;
    page.pixels.assign(page.width * page.height, 0xFFC8C8C8u);  // paper at 200
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            // The first block: two thirds of it ink at 20; the second: all of it at 90.
            if ((x + y) % 3 != 0) page.pixels[y * 40 + x] = 0xFF141414u;
            page.pixels[y * 40 + 16 + x] = 0xFF5A5A5Au;
        }
    }
    MemoryBudget budget;
    const std::vector<uint8_t> levels = BlockLevels(page, 16, 3, 2, budget);
    EXPECT_EQ(levels, (std::vector<uint8_t>{200, 90, 200, 200, 200, 200}));
}

}  // namespace
}  // namespace marvane::model

namespace marvane {
namespace {

PageRaster Pattern(uint32_t width, uint32_t height, uint32_t kind) {
    PageRaster page;
    page.width = width;
    page.height = height;
    page.pixels.resize(uint64_t{width} * height);
    uint64_t random = 99;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            random = random * 6364136223846793005u + 1442695040888963407u;
            const bool black = kind == 0   ? true
                               : kind == 1 ? (x / 2) % 2 == 1
                               : kind == 2 ? (x / 4 + y / 4) % 2 == 1
                                           : (random >> 33) % 2 == 1;
            page.pixels[uint64_t{y} * width + x] = black ? 0xFF000000u : 0xFFFFFFFFu;
        }
    }
    return page;
}

// A page with no paper at all is written as the rules measure it, and every side says no paper
// was found: exactly so where all of it is dense border (black, fine stripes, a checkerboard);
// on noise, where ink stands free, the guard may only widen the cut.
TEST(ModelCut, PageWithoutPaperIsWrittenAsMeasured) {
    for (uint32_t kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        const PageRaster page = Pattern(600, 800, kind);
        CropDecision decision;
        ASSERT_EQ(MeasureCrop(page, BorderSettings{}, CropMode{.resolution = 100}, decision),
                  EngineStatus::Ok);
        const CropRect& m = *decision.measured;
        const CropRect& w = decision.written;
        if (kind < 3) {
            EXPECT_EQ(w, m);
        }
        EXPECT_TRUE(w.left <= m.left && w.top <= m.top && w.right >= m.right &&
                    w.bottom >= m.bottom);
        EXPECT_FALSE(decision.border.found);
        EXPECT_TRUE(decision.Unsure());
        for (const Side side : kSides) {
            const CutKind cut = decision.Cut(side).kind;
            EXPECT_TRUE(cut == CutKind::Rules || (kind == 3 && cut == CutKind::Guarded));
            EXPECT_EQ(decision.Cut(side).reason, "no paper found");
        }
    }
}

// A page crowded with ink, its one blank region an empty column between its writing: that
// column is no paper, the page is taken as the rules measure it with all of its ink as content,
// and each side says the page is crowded.
TEST(ModelCut, PageCrowdedWithInkSaysSo) {
    constexpr uint32_t kW = 600, kH = 800;
    PageRaster page = Pattern(kW, kH, 0);
    for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
            const bool ink = (x < 270 || x >= 330) && x % 8 < 5 && y % 8 < 4;
            page.pixels[uint64_t{y} * kW + x] = ink ? 0xFF000000u : 0xFFFFFFFFu;
        }
    }
    CropDecision decision;
    ASSERT_EQ(MeasureCrop(page, BorderSettings{}, CropMode{.resolution = 100}, decision),
              EngineStatus::Ok);
    EXPECT_FALSE(decision.border.found);
    for (const Side side : kSides) {
        EXPECT_EQ(decision.Cut(side).reason, "no paper found: the page is crowded with ink");
    }
}

// A page whose right half turned black in its bilevel conversion (a camera's uneven light),
// fading into the paper through dither, with lines of text running into the dark: no tone tells
// where the paper ends there, so the page is taken to have no paper, every line is kept whole,
// and each side says why.
TEST(ModelCut, PageShadedBlackKeepsItsContent) {
    constexpr uint32_t kW = 800, kH = 1000;
    PageRaster page = Pattern(kW, kH, 0);
    uint64_t random = 7;
    for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
            random = random * 6364136223846793005u + 1442695040888963407u;
            // Black from x = 560 on; fading from white at x = 400, dithered.
            const uint32_t chance = x < 400 ? 0 : x >= 560 ? 160 : x - 400;
            const bool black = (random >> 33) % 160 < chance;
            const bool line =
                y >= 100 && y < 900 && y % 40 < 12 && x >= 80 && x < 720 && x % 50 < 40;
            page.pixels[uint64_t{y} * kW + x] = black || line ? 0xFF000000u : 0xFFFFFFFFu;
        }
    }
    CropDecision decision;
    ASSERT_EQ(MeasureCrop(page, BorderSettings{}, CropMode{.resolution = 100}, decision),
              EngineStatus::Ok);
    const CropRect& w = decision.written;
    EXPECT_TRUE(w.left <= 80 && w.top <= 100 && w.right >= 720 && w.bottom >= 900)
        << w.left << " " << w.top << " " << w.right << " " << w.bottom;
    EXPECT_FALSE(decision.border.found);
    for (const Side side : kSides) {
        EXPECT_EQ(decision.Cut(side).reason, "no paper found: the page shades into the border");
    }
}

// Each side says why it lies where it does: at the border, at the page's edge, as measured.
TEST(ModelCut, SidesSayWhyTheyAreCutThere) {
    // Paper open at the top, a black surround elsewhere, a column of text on it.
    PageRaster page = Pattern(600, 800, 0);
    for (uint32_t y = 0; y < 740; ++y) {
        for (uint32_t x = 60; x < 540; ++x) page.pixels[y * 600 + x] = 0xFFF0F0F0u;
    }
    for (uint32_t y = 100; y < 600; y += 24) {
        for (uint32_t x = 120; x < 480; ++x) {
            for (uint32_t dy = 0; dy < 10; ++dy) {
                if (x % 40 < 30) page.pixels[(y + dy) * 600 + x] = 0xFF000000u;
            }
        }
    }
    CropDecision decision;
    ASSERT_EQ(MeasureCrop(page, BorderSettings{}, CropMode{.resolution = 100}, decision),
              EngineStatus::Ok);
    ASSERT_TRUE(decision.border.found);
    EXPECT_EQ(decision.Cut(Side::Top).kind, CutKind::Edge);
    EXPECT_EQ(decision.written.top, 0u);
    for (const Side side : {Side::Left, Side::Right, Side::Bottom}) {
        const CutKind kind = decision.Cut(side).kind;
        EXPECT_TRUE(kind == CutKind::Border || kind == CutKind::Rules) << SideName(side);
    }
    EXPECT_FALSE(decision.Unsure());
    CropDecision exact;
    ASSERT_EQ(MeasureCrop(page, BorderSettings{}, CropMode{.exact = true}, exact),
              EngineStatus::Ok);
    for (const Side side : kSides) EXPECT_EQ(exact.Cut(side).kind, CutKind::Rules);
}

}  // namespace
}  // namespace marvane
