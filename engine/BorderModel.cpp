#include "engine/BorderModel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/CropSteps.h"
#include "engine/VectorVariants.h"

namespace marvane {

namespace {

// A cell with fewer ink pixels is paper: a lone dark pixel is noise, not ink.
constexpr uint32_t kInkPixels = 2;
// A cell is blank paper when at most this share of it is darker than the paper.
constexpr uint32_t kBlankShareInverse = 16;
// The paper must cover this share of the page (in cells, one in kPaperShareInverse), or the page
// has no paper region to speak of and its crop rests on the measuring rules.
constexpr uint64_t kPaperShareInverse = 20;
// Two regions of paper are the two pages of a spread when the smaller is at least this share, in
// hundredths, of the larger: two pages of about the same size, of which either may be the one
// the capture was made of. A facing page shown only in part is border.
constexpr uint64_t kSpreadPercent = 75;
// Of the rows (or columns) the paper spans, this share at either end is left out when its extent
// is taken: a page's corners are where it curls, tears and meets the shadows.
constexpr uint64_t kSpanEndInverse = 10;
// The paper's edge on a side is where it begins on this share of the rows (or columns), in
// hundredths: a skewed, ragged or notched edge is cut a little inside its outermost point.
constexpr uint64_t kEdgeQuantile = 80;
// A column (or row) beside the paper's edge is border while at least this share of it, in
// hundredths, is darker than the paper.
constexpr uint64_t kBorderLinePercent = 40;
// Non-blank runs of at most this many cells between blank ones, away from the page's edge, are
// thin lines on the paper (the rules of a table).
constexpr uint64_t kThinLine = 2;
// A measured cut within this many cells outside the paper's edge is kept.
constexpr uint32_t kNearCells = 3;
// The measuring rules cut this close to the page's edge when they find no line there.
constexpr uint32_t kFallbackMargin = 10;
// Rounds by which the border grows into the ink next to it, one cell each: as many as a twelfth
// of an inch holds (one cell at 100 and 150 dots per inch, two at 200, three at 300 and 600), at
// least one and at most three; three on a page of unknown resolution. Further, on a coarse page,
// it would reach a register's frame or a line of text close to the paper's edge.
constexpr uint32_t kBorderReach = 3;
constexpr uint32_t kBorderReachInverseInch = 12;
uint32_t BorderReach(uint32_t resolution, uint32_t cell) {
    if (resolution == 0) return kBorderReach;
    return std::clamp<uint32_t>(resolution / (kBorderReachInverseInch * cell), 1, kBorderReach);
}
// Dark pixels a piece of ink needs to count as content on its own, on cells of 8 pixels: more
// than specks of dust or toner, less than a short word. Scaled with the cell's area.
constexpr uint64_t kContentPixels = 100;
// A smaller piece, more than the largest speck but no bigger than a lone small letter such as a
// page number, counts only when it stands this many cells from content or nearer.
constexpr uint64_t kSmallContentPixels = 32;
constexpr uint32_t kNearContent = 12;
// Smaller pieces down to this size at 200 dots per inch, too small to be kept by the guard, may
// still be a mark of the page (a thin page number, a pencil mark): a measured cut inside the
// paper that one would fall outside of does not stand. The size goes with the square of the
// resolution (at least 4 pixels); on a page of unknown resolution, with the cell's area.
constexpr uint64_t kMarkPixels = 16;
uint64_t MarkPixels(uint32_t resolution, uint64_t cellScale) {
    if (resolution == 0) return kMarkPixels * cellScale;
    const uint64_t r = resolution;
    return std::max<uint64_t>(4, kMarkPixels * r * r / (200 * 200));
}
// A piece of ink lying along a side, at least this many times as long as it is thick and at
// least a third of an inch long, is a streak: the edge of a page in the stack beside the paper, a
// ragged binarised edge, a shadow's rim. Text never runs that way; lines of text run along the
// top and bottom sides, so there a streak must also be dense, as no line of print is.
constexpr uint32_t kStreakRatio = 4;
constexpr uint32_t kStreakPercent = 50;
// The streaks of a band of border follow each other across gaps of at most this many cells.
constexpr uint32_t kBandGap = 3;
// Moving a side can bring content beside the next side into the crop's corner; a few rounds
// settle every case, since each round only moves sides out.
constexpr int kMaxRounds = 8;

// to[i] |= from[i] for count bytes. The count is a parameter, not a member read through this,
// so that the stores (of bytes, which may alias anything) do not make it be read again each time
// round and the loop runs many bytes at once.
void OrBytes(uint8_t* to, const uint8_t* from, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) to[i] = static_cast<uint8_t>(to[i] | from[i]);
}

// Integer Rec. 601 luma weights, scaled by 1000.
uint32_t Luma1000(uint32_t pixel) {
    return (pixel & 0xFF) * 299 + (pixel >> 8 & 0xFF) * 587 + (pixel >> 16 & 0xFF) * 114;
}

// The grey level (0 to 255) of every other pixel of a raster row, from the first: levels[k] is
// that of pixel 2k.
MARVANE_VECTOR_VARIANTS
void EvenGreyLevels(const uint32_t* row, uint32_t width, uint8_t* levels) {
    const uint32_t count = (width + 1) / 2;
    for (uint32_t k = 0; k < count; ++k) {
        levels[k] = static_cast<uint8_t>(Luma1000(row[2 * k]) / 1000);
    }
}

// Counts levels into a histogram. Four histograms take turns, so that a run of one level (the
// paper's) does not make each count wait for the one before it; they are added at the end.
class LevelCount {
public:
    void Add(const uint8_t* levels, uint32_t count) {
        uint32_t k = 0;
        for (; k + 4 <= count; k += 4) {
            ++counts_[0][levels[k]];
            ++counts_[1][levels[k + 1]];
            ++counts_[2][levels[k + 2]];
            ++counts_[3][levels[k + 3]];
        }
        for (; k < count; ++k) ++counts_[0][levels[k]];
    }
    std::array<uint64_t, 256> Histogram() const {
        std::array<uint64_t, 256> histogram{};
        for (uint32_t v = 0; v < 256; ++v) {
            histogram[v] = counts_[0][v] + counts_[1][v] + counts_[2][v] + counts_[3][v];
        }
        return histogram;
    }

private:
    std::array<std::array<uint64_t, 256>, 4> counts_{};
};

// Each pixel's marks of a raster row: ink (luma below inkBelow, scaled by 1000) in the low byte,
// darker than the paper (below paperBelow) in the high one.
MARVANE_VECTOR_VARIANTS
void MarkTones(const uint32_t* row, uint32_t width, uint32_t inkBelow, uint32_t paperBelow,
               uint16_t* marks) {
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t luma = Luma1000(row[x]);
        marks[x] =
            static_cast<uint16_t>((luma < inkBelow ? 1 : 0) | (luma < paperBelow ? 0x100 : 0));
    }
}

// Two grey levels below which a raster's pixels are dark: ink (and a dark background), and
// anything darker than the paper.
struct Tones {
    uint32_t inkBelow = 128;
    uint32_t paperBelow = 170;
};

// The grey level dividing a histogram's two classes best (Otsu's criterion).
uint32_t DividingLevel(const std::array<uint64_t, 256>& histogram) {
    uint64_t total = 0;
    double sum = 0;
    for (uint32_t v = 0; v < 256; ++v) {
        total += histogram[v];
        sum += static_cast<double>(v) * static_cast<double>(histogram[v]);
    }
    if (total == 0) return 128;
    uint64_t below = 0;
    double sumBelow = 0;
    double best = -1;
    uint32_t level = 128;
    for (uint32_t v = 0; v < 255; ++v) {
        below += histogram[v];
        sumBelow += static_cast<double>(v) * static_cast<double>(histogram[v]);
        if (below == 0 || below == total) continue;
        const double a = static_cast<double>(below);
        const double b = static_cast<double>(total - below);
        const double meanA = sumBelow / a;
        const double meanB = (sum - sumBelow) / b;
        const double between = a * b * (meanA - meanB) * (meanA - meanB);
        if (between > best) {
            best = between;
            level = v + 1;
        }
    }
    return level;
}

// The most frequent grey level in [from, to), counted over a window of five levels so that
// noise does not split a tone over neighbouring levels.
uint32_t Mode(const std::array<uint64_t, 256>& histogram, uint32_t from, uint32_t to) {
    uint64_t best = 0;
    uint32_t mode = from;
    for (uint32_t v = from; v < to; ++v) {
        uint64_t around = 0;
        for (uint32_t u = v < 2 ? 0 : v - 2; u <= std::min(v + 2, 255u); ++u) {
            around += histogram[u];
        }
        if (around > best) {
            best = around;
            mode = v;
        }
    }
    return mode;
}

// Adds the marks of one raster row to its cells: the ink pixels to inkLine, those darker than
// the paper to paperLine. A cell is a multiple of 8 and at most 32 pixels wide, so neither byte of
// a cell's sum overflows. A whole cell's marks are read four at a time as one word; after the
// words are added, each 16-bit lane holds at most 8 x 0x0101, and multiplying by 0x0001...0001
// gathers the four lanes' sum, at most 0x2020, in the top lane without a carry between lanes.
template <uint64_t kCell>
void AddWholeCellMarks(const uint16_t* marks, uint64_t whole, uint16_t* inkLine,
                       uint16_t* paperLine) {
    for (uint64_t c = 0; c < whole; ++c) {
        const uint16_t* from = marks + c * kCell;
        uint64_t lanes = 0;
        for (uint64_t k = 0; k < kCell; k += 4) {
            uint64_t word;
            std::memcpy(&word, from + k, sizeof word);
            lanes += word;
        }
        const auto sum = static_cast<uint32_t>((lanes * 0x0001000100010001u) >> 48);
        inkLine[c] = static_cast<uint16_t>(inkLine[c] + (sum & 0xFF));
        paperLine[c] = static_cast<uint16_t>(paperLine[c] + (sum >> 8));
    }
}

void AddCellMarks(const uint16_t* marks, uint64_t width, uint64_t cell, uint64_t columns,
                  uint16_t* inkLine, uint16_t* paperLine) {
    const uint64_t whole = width / cell;
    if (cell == 8) AddWholeCellMarks<8>(marks, whole, inkLine, paperLine);
    if (cell == 16) AddWholeCellMarks<16>(marks, whole, inkLine, paperLine);
    if (cell == 24) AddWholeCellMarks<24>(marks, whole, inkLine, paperLine);
    if (cell == 32) AddWholeCellMarks<32>(marks, whole, inkLine, paperLine);
    for (uint64_t c = whole; c < columns; ++c) {
        uint32_t sum = 0;
        for (uint64_t x = c * cell; x < width; ++x) sum += marks[x];
        inkLine[c] = static_cast<uint16_t>(inkLine[c] + (sum & 0xFF));
        paperLine[c] = static_cast<uint16_t>(paperLine[c] + (sum >> 8));
    }
}

// The paper's tone is the most frequent light level; the background's, the most frequent level
// clearly darker than the paper in a band along the page's edges, when that band is largely
// such. Dark for ink lies halfway between the two (or at mid-grey when the edges show no
// background); anything clearly darker than the paper is not paper.
Tones EstimateTones(const PageRaster& page) {
    const uint32_t bandX = std::max<uint32_t>(8, page.width / 50);
    const uint32_t bandY = std::max<uint32_t>(8, page.height / 50);
    // Every other pixel of every fourth row. Away from the top and bottom bands, the edges'
    // pixels are those left of bandX and those from width - bandX on, from the first even column;
    // as samples (the even pixels), those before leftEnd and from rightFrom on.
    const uint32_t samples = (page.width + 1) / 2;
    const uint32_t leftEnd = (std::min(bandX, page.width) + 1) / 2;
    const uint32_t rightFrom =
        std::max(leftEnd, (page.width - std::min(page.width, bandX) + 1) / 2);
    std::vector<uint8_t> levels(samples);
    LevelCount allCount;
    LevelCount edgeCount;
    for (uint32_t y = 0; y < page.height; y += 4) {
        EvenGreyLevels(page.pixels.data() + uint64_t{y} * page.width, page.width, levels.data());
        allCount.Add(levels.data(), samples);
        if (y < bandY || y + bandY >= page.height) {
            edgeCount.Add(levels.data(), samples);
            continue;
        }
        edgeCount.Add(levels.data(), leftEnd);
        edgeCount.Add(levels.data() + rightFrom, samples - rightFrom);
    }
    const std::array<uint64_t, 256> all = allCount.Histogram();
    const std::array<uint64_t, 256> edges = edgeCount.Histogram();
    const uint32_t paper = Mode(all, DividingLevel(all), 256);
    const uint32_t darkerThanPaper = paper > 24 ? paper - 24 : 0;
    uint64_t edgeTotal = 0;
    uint64_t edgeDark = 0;
    for (uint32_t v = 0; v < 256; ++v) {
        edgeTotal += edges[v];
        if (v < darkerThanPaper) edgeDark += edges[v];
    }
    Tones tones;
    uint32_t ink = std::min(128u, darkerThanPaper);
    uint32_t background = 0;
    if (darkerThanPaper > 0 && edgeDark * 5 >= edgeTotal) {
        background = Mode(edges, 0, darkerThanPaper);
        ink = std::min((paper + background + 1) / 2, darkerThanPaper);
    }
    const uint32_t depth = paper - std::min(paper, background);
    const uint32_t notPaper = paper - std::min(paper, std::max(24u, depth / 3));
    tones.inkBelow = std::max(ink, 1u);
    tones.paperBelow = std::max(notPaper, tones.inkBelow);
    return tones;
}

// Dark pixels of a raster, by its own tones.
class RasterSource {
public:
    explicit RasterSource(const PageRaster& page)
        : page_(page),
          tones_(EstimateTones(page)),
          inkBelow_(tones_.inkBelow * 1000),
          paperBelow_(tones_.paperBelow * 1000) {}

    static constexpr bool kOneTone = false;

    uint32_t Width() const { return page_.width; }
    uint32_t Height() const { return page_.height; }

    // Ink and not-paper pixels of every cell of side cell, one page row at a time.
    void CountCells(uint32_t cell, uint64_t columns, std::vector<uint16_t>& ink,
                    std::vector<uint16_t>& notPaper) const {
        std::vector<uint16_t> marks(page_.width);
        for (uint64_t y = 0; y < page_.height; ++y) {
            const uint32_t* row = page_.pixels.data() + y * page_.width;
            uint16_t* inkLine = ink.data() + y / cell * columns;
            uint16_t* paperLine = notPaper.data() + y / cell * columns;
            // Each pixel's marks first, in a plain pass run many pixels at a time.
            MarkTones(row, page_.width, inkBelow_, paperBelow_, marks.data());
            AddCellMarks(marks.data(), page_.width, cell, columns, inkLine, paperLine);
        }
    }

    uint64_t Ink(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        return Count(x0, y0, x1, y1, inkBelow_);
    }
    uint64_t NotPaper(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        return Count(x0, y0, x1, y1, paperBelow_);
    }

    // The pixels darker than the paper in each column x0 <= x < x1 over rows y0 to y1, into
    // counts[x - x0].
    void NotPaperColumns(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1,
                         uint64_t* counts) const {
        std::fill(counts, counts + (x1 - x0), uint64_t{0});
        for (uint64_t y = y0; y < y1; ++y) {
            const uint32_t* row = page_.pixels.data() + y * page_.width;
            for (uint32_t x = x0; x < x1; ++x) counts[x - x0] += Luma1000(row[x]) < paperBelow_;
        }
    }

private:
    uint64_t Count(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t below) const {
        uint64_t dark = 0;
        for (uint64_t y = y0; y < y1; ++y) {
            const uint32_t* row = page_.pixels.data() + y * page_.width;
            for (uint32_t x = x0; x < x1; ++x) dark += Luma1000(row[x]) < below;
        }
        return dark;
    }

    const PageRaster& page_;
    Tones tones_;
    uint32_t inkBelow_;
    uint32_t paperBelow_;
};

// The number of bits set in each byte.
constexpr std::array<uint8_t, 256> kBitsSet = [] {
    std::array<uint8_t, 256> bits{};
    for (uint32_t v = 0; v < 256; ++v) bits[v] = static_cast<uint8_t>(std::popcount(v));
    return bits;
}();

// Each byte's eight bits spread over the eight bytes of a word: the first pixel's (the top bit)
// in the lowest byte.
constexpr std::array<uint64_t, 256> kSpreadBits = [] {
    std::array<uint64_t, 256> spread{};
    for (uint32_t v = 0; v < 256; ++v) {
        for (uint32_t k = 0; k < 8; ++k) spread[v] |= uint64_t{v >> (7 - k) & 1} << (8 * k);
    }
    return spread;
}();

// Black pixels of a bilevel page: ink and not paper alike.
class BilevelSource {
public:
    explicit BilevelSource(const BilevelPage& page) : page_(page) {}

    // Ink and not paper are one: the cells' counts of pixels darker than the paper are not kept.
    static constexpr bool kOneTone = true;

    uint32_t Width() const { return page_.width; }
    uint32_t Height() const { return page_.height; }

    // Cells are a whole number of bytes wide, so each byte falls in one cell.
    void CountCells(uint32_t cell, uint64_t columns, std::vector<uint16_t>& ink,
                    std::vector<uint16_t>& /*notPaper*/) const {
        const uint64_t bytes = (uint64_t{page_.width} + 7) / 8;
        const uint32_t used = page_.width % 8;
        const auto lastMask = static_cast<uint8_t>(used == 0 ? 0xFF : 0xFF << (8 - used));
        const uint64_t bytesPerCell = cell / 8;
        const uint8_t flip = page_.blackIsOne ? 0x00 : 0xFF;
        if (bytesPerCell == 1) {
            CountByteCells(cell, ink, lastMask, flip);
            return;
        }
        for (uint64_t y = 0; y < page_.height; ++y) {
            const uint8_t* row = page_.bits.data() + y * page_.stride;
            uint16_t* line = ink.data() + y / cell * columns;
            for (uint64_t c = 0, b = 0; c < columns; ++c) {
                uint32_t black = 0;
                for (const uint64_t end = std::min(b + bytesPerCell, bytes); b < end; ++b) {
                    uint8_t byte = row[b] ^ flip;
                    if (b + 1 == bytes) byte &= lastMask;
                    black += kBitsSet[byte];
                }
                line[c] = static_cast<uint16_t>(line[c] + black);
            }
        }
    }

    // Cells one byte wide: the black pixels of eight bytes are counted at once, a count to each
    // byte, and summed over the cell's rows before they are spread to the cells.
    void CountByteCells(uint32_t cell, std::vector<uint16_t>& ink, uint8_t lastMask,
                        uint8_t flip) const {
        const uint64_t bytes = (uint64_t{page_.width} + 7) / 8;
        const uint64_t words = bytes / 8;
        const uint64_t flips = flip == 0 ? 0 : ~uint64_t{0};
        // The last byte's padding bits, when that byte ends a word.
        uint64_t lastWordMask = ~uint64_t{0};
        if (words > 0 && bytes % 8 == 0) {
            const uint32_t lane = std::endian::native == std::endian::little ? 7 : 0;
            lastWordMask &= ~(uint64_t{0xFF} << (8 * lane)) | uint64_t{lastMask} << (8 * lane);
        }
        std::vector<uint64_t> sums(words, 0);
        for (uint64_t y = 0; y < page_.height; ++y) {
            const uint8_t* row = page_.bits.data() + y * page_.stride;
            uint16_t* line = ink.data() + y / cell * bytes;
            for (uint64_t w = 0; w < words; ++w) {
                uint64_t v;
                std::memcpy(&v, row + 8 * w, sizeof v);
                v ^= flips;
                if (w + 1 == words) v &= lastWordMask;
                v -= (v >> 1) & 0x5555555555555555u;
                v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
                sums[w] += (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
            }
            for (uint64_t b = words * 8; b < bytes; ++b) {
                uint8_t byte = row[b] ^ flip;
                if (b + 1 == bytes) byte &= lastMask;
                line[b] = static_cast<uint16_t>(line[b] + kBitsSet[byte]);
            }
            // A cell is at most 8 rows here, so no byte of a sum passes 64.
            if ((y + 1) % cell != 0 && y + 1 != page_.height) continue;
            for (uint64_t w = 0; w < words; ++w) {
                for (uint32_t k = 0; k < 8; ++k) {
                    const uint32_t lane = std::endian::native == std::endian::little ? k : 7 - k;
                    line[8 * w + k] =
                        static_cast<uint16_t>(line[8 * w + k] + (sums[w] >> (8 * lane) & 0xFF));
                }
                sums[w] = 0;
            }
        }
    }

    // Each row's bytes of the columns x0 to x1 counted whole, the first and last masked to them.
    uint64_t Ink(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        if (x0 >= x1) return 0;
        const uint64_t first = x0 / 8;
        const uint64_t last = (x1 - 1) / 8;
        const auto firstMask = static_cast<uint8_t>(0xFF >> (x0 % 8));
        const auto lastMask = static_cast<uint8_t>(0xFF << (7 - (x1 - 1) % 8));
        const uint8_t flip = page_.blackIsOne ? 0x00 : 0xFF;
        uint64_t dark = 0;
        for (uint64_t y = y0; y < y1; ++y) {
            const uint8_t* row = page_.bits.data() + y * page_.stride;
            if (first == last) {
                dark += kBitsSet[(row[first] ^ flip) & firstMask & lastMask];
                continue;
            }
            dark += kBitsSet[(row[first] ^ flip) & firstMask];
            for (uint64_t b = first + 1; b < last; ++b) dark += kBitsSet[row[b] ^ flip];
            dark += kBitsSet[(row[last] ^ flip) & lastMask];
        }
        return dark;
    }
    uint64_t NotPaper(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
        return Ink(x0, y0, x1, y1);
    }

    // The black pixels in each column x0 <= x < x1 over rows y0 to y1, into counts[x - x0]. A
    // row's bytes are spread a pixel to a byte of a word and added, so that eight columns are
    // counted at once; the words are emptied before a byte of them could pass 255.
    void NotPaperColumns(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1,
                         uint64_t* counts) const {
        std::fill(counts, counts + (x1 - x0), uint64_t{0});
        if (x0 >= x1) return;
        const uint64_t first = x0 / 8;
        const uint64_t bytes = (x1 - 1) / 8 - first + 1;
        const uint8_t flip = page_.blackIsOne ? 0x00 : 0xFF;
        std::vector<uint64_t> lanes(bytes, 0);
        const auto empty = [&] {
            for (uint64_t b = 0; b < bytes; ++b) {
                for (uint32_t k = 0; k < 8; ++k) {
                    const uint64_t x = (first + b) * 8 + k;
                    if (x >= x0 && x < x1) counts[x - x0] += lanes[b] >> (8 * k) & 0xFF;
                }
                lanes[b] = 0;
            }
        };
        uint32_t held = 0;
        for (uint64_t y = y0; y < y1; ++y) {
            const uint8_t* row = page_.bits.data() + y * page_.stride + first;
            for (uint64_t b = 0; b < bytes; ++b) lanes[b] += kSpreadBits[row[b] ^ flip];
            if (++held == 255) {
                empty();
                held = 0;
            }
        }
        empty();
    }

private:
    const BilevelPage& page_;
};

// Cell states, as bits.
enum : uint8_t {
    kBlank = 1,         // hardly anything darker than the paper
    kCore = 2,          // blank, and so are its four neighbours
    kVisited = 4,       // reached by a walk
    kPaper = 8,         // part of the paper region
    kBorder = 16,       // part of a dark region reaching the page's edge
    kPieced = 32,       // taken into a piece of ink
    kFirstColumn = 64,  // in the page's first column of cells
    kLastColumn = 128,  // in the page's last column of cells
};

// A piece of ink: its cells (a run of the visiting order) and their bounds.
struct Piece {
    size_t first = 0;
    size_t end = 0;
    uint32_t minX = 0, minY = 0, maxX = 0, maxY = 0;  // cell coordinates, inclusive
    uint64_t dark = 0;
    uint64_t darkOnPaper = 0;
    // The bounds of its cells on the paper, the part of it that is content.
    uint32_t paperMinX = UINT32_MAX, paperMinY = UINT32_MAX, paperMaxX = 0, paperMaxY = 0;
};

// Sides of a crop by their GuardSide bits, in the order left, top, right, bottom.
constexpr unsigned kSideBits[4] = {kGuardLeft, kGuardTop, kGuardRight, kGuardBottom};

// Where a side's cut lies, in pixels from the page's left or top edge.
struct Sides {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
};

template <typename Source>
class Model {
public:
    Model(const Source& source, uint32_t cell, uint32_t resolution, MemoryBudget& budget)
        : source_(source),
          cell_(cell),
          resolution_(resolution),
          budget_(budget),
          width_(source.Width()),
          height_(source.Height()),
          columns_((uint64_t{width_} + cell - 1) / cell),
          rows_((uint64_t{height_} + cell - 1) / cell),
          lastWidth_(width_ - (columns_ - 1) * cell),
          lastHeight_(height_ - (rows_ - 1) * cell),
          wordPixels_(kContentPixels * ((uint64_t{cell} * cell + 63) / 64)),
          ink_(budget.Array<uint16_t>(columns_ * rows_, 0)),
          notPaper_(budget.Array<uint16_t>(Source::kOneTone ? 0 : columns_ * rows_, 0)),
          state_(budget.Array<uint8_t>(columns_ * rows_, 0)),
          order_(budget.Array<uint32_t>(columns_ * rows_, 0)),
          rowFirst_(budget.Array<int64_t>(rows_, -1)),
          rowLast_(budget.Array<int64_t>(rows_, -1)),
          columnFirst_(budget.Array<int64_t>(columns_, -1)),
          columnLast_(budget.Array<int64_t>(columns_, -1)) {
        // For cell i < columns_ * rows_, (i * m) >> 32 with m = 2^32 / columns_ + e, 0 < e <= 1,
        // exceeds i / columns_ by less than i / 2^32, less than 1 / columns_ when
        // columns_ * columns_ * rows_ <= 2^32: it rounds down to the same row.
        if (columns_ <= (uint64_t{1} << 16) && columns_ * columns_ * rows_ <= (uint64_t{1} << 32)) {
            rowMultiplier_ = (uint64_t{1} << 32) / columns_ + 1;
        }
        source_.CountCells(cell_, columns_, ink_, notPaper_);
        // Row by row, so that each cell's area is known without looking at its state.
        const std::vector<uint16_t>& darker = Source::kOneTone ? ink_ : notPaper_;
        // The bounds are held in locals: a store of a byte may alias a member, which would then
        // be read again each time round.
        const uint64_t inner = columns_ - 1;
        for (uint64_t cy = 0, i = 0; cy < rows_; ++cy) {
            const uint64_t h = cy + 1 == rows_ ? lastHeight_ : cell_;
            const auto fullArea = static_cast<uint32_t>(h * cell_);
            static_assert(kBlank == 1);
            uint8_t* states = state_.data() + i;
            const uint16_t* dark = darker.data() + i;
            for (uint64_t cx = 0; cx < inner; ++cx) {
                states[cx] |=
                    static_cast<uint8_t>(uint32_t{dark[cx]} * kBlankShareInverse <= fullArea);
            }
            i += inner;
            if (uint64_t{darker[i]} * kBlankShareInverse <= h * lastWidth_) state_[i] |= kBlank;
            state_[i++] |= kLastColumn;
            state_[cy * columns_] |= kFirstColumn;
        }
        FindPaper();
        FindBorder();
        FindPieces();
        if (border_.found && inkOffPaper_ > inkOnPaper_ && InkBesidePaper() > inkOnPaper_) {
            // More of the page's ink lies off the paper than on it, and not behind a border (as
            // a facing page's does): the region taken for the paper is a blank part of a page
            // crowded with ruling and writing, not the paper. The page is then looked at as the
            // rules measure it, with all of its ink as content.
            border_ = BorderFound{};
            for (uint8_t& state : state_) state &= static_cast<uint8_t>(~kPieced);
            pieces_.clear();
            loose_.clear();
            FindPieces();
        }
        if (border_.found) border_.paper = PaperRect();
    }

    const BorderFound& Border() const { return border_; }

    ModelCrop Decide(const CropRect& measured) const {
        ModelCrop crop;
        crop.border = border_;
        CropRect base = measured;
        if (border_.found) {
            const CropRect& paper = border_.paper;
            // A measured cut that found a line this close to the paper's edge stands: the rules
            // place it to the pixel on the frames they are made for, and the model's edge is a
            // cell's estimate. A cut at the rules' fallback margin found no line.
            const uint32_t near = kNearCells * cell_;
            const auto found = [](uint32_t cut, uint32_t edge) {
                return (cut > edge ? cut - edge : edge - cut) > kFallbackMargin;
            };
            // A cut further inside the paper found a line on the paper (a rule, a line of text):
            // it stands only where nothing but content, which the guard keeps, lies beyond it;
            // where a small mark far from the content does (a page number, a catchword), the
            // side is cut at the paper's edge. A cut in the border is moved in to the paper's edge.
            const auto low = [&](int side, uint32_t cut, uint32_t paperEdge) {
                if (!found(cut, 0) || paperEdge > cut + near) return std::max(paperEdge, cut);
                if (cut <= paperEdge + near) return cut;
                return LooseBeyond(side, cut) ? paperEdge : cut;
            };
            const auto high = [&](int side, uint32_t cut, uint32_t paperEdge, uint32_t size) {
                if (!found(cut, size) || paperEdge + near < cut) return std::min(paperEdge, cut);
                if (cut + near >= paperEdge) return cut;
                return LooseBeyond(side, cut) ? paperEdge : cut;
            };
            base.left = border_.sides & kGuardLeft ? low(0, measured.left, paper.left) : 0;
            base.top = border_.sides & kGuardTop ? low(1, measured.top, paper.top) : 0;
            base.right =
                border_.sides & kGuardRight ? high(2, measured.right, paper.right, width_) : width_;
            base.bottom = border_.sides & kGuardBottom
                              ? high(3, measured.bottom, paper.bottom, height_)
                              : height_;
            if (base.left >= base.right || base.top >= base.bottom) base = measured;
        }
        // Bands of streaks beside the paper's edge (or the page's) are border too: each side
        // moves in past them, up to the content.
        std::vector<bool> streaked(pieces_.size(), false);
        CropRect banded = base;
        for (int side = 0; side < 4; ++side) {
            const uint32_t moved = BandCut(side, base, streaked);
            if (moved == 0) continue;
            if (side == 0) banded.left = std::max(banded.left, moved * cell_);
            if (side == 1) banded.top = std::max(banded.top, moved * cell_);
            if (side == 2) {
                banded.right = std::min<uint32_t>(banded.right, (columns_ - moved) * cell_);
            }
            if (side == 3) {
                banded.bottom = std::min<uint32_t>(banded.bottom, (rows_ - moved) * cell_);
            }
        }
        if (banded.left < banded.right && banded.top < banded.bottom) {
            // The paper begins past the bands.
            if (border_.found && !(banded == base)) {
                CropRect& paper = crop.border.paper;
                paper.left = std::max(paper.left, banded.left);
                paper.top = std::max(paper.top, banded.top);
                paper.right = std::min(paper.right, banded.right);
                paper.bottom = std::min(paper.bottom, banded.bottom);
                if (paper.left >= paper.right || paper.top >= paper.bottom) paper = banded;
                for (int side = 0; side < 4; ++side) {
                    const bool in = side == 0   ? paper.left > 0
                                    : side == 1 ? paper.top > 0
                                    : side == 2 ? paper.right < width_
                                                : paper.bottom < height_;
                    if (in) crop.border.sides |= kSideBits[side];
                }
            }
            base = banded;
        } else {
            std::fill(streaked.begin(), streaked.end(), false);
        }
        crop.written = Guarded(base, streaked);
        // The cropped page ends with the rules' white row; on a crop that reaches the page's
        // bottom edge it takes the place of the last row, so that no page comes out taller than
        // it went in.
        if (crop.written.bottom == height_ && crop.written.bottom > crop.written.top + 1) {
            --crop.written.bottom;
        }
        // A side is guarded when the rules' own cut would remove content and it is written
        // outside that cut; a side moved out to the page's edge for want of border is not.
        const CropRect kept = Guarded(measured, streaked);
        if (kept.left < measured.left && crop.written.left < measured.left) {
            crop.guardedSides |= kGuardLeft;
        }
        if (kept.top < measured.top && crop.written.top < measured.top) {
            crop.guardedSides |= kGuardTop;
        }
        if (kept.right > measured.right && crop.written.right > measured.right) {
            crop.guardedSides |= kGuardRight;
        }
        if (kept.bottom > measured.bottom && crop.written.bottom > measured.bottom) {
            crop.guardedSides |= kGuardBottom;
        }
        return crop;
    }

private:
    // Whether a mark the guard would not keep has ink on the paper beyond cut on side (0 left,
    // 1 top, 2 right, 3 bottom), past where the pieces of content of a word or more that cross it
    // take the side out to: a loose piece, or a piece of content smaller than a word, which
    // beyond a cut is taken for a speck of the band there.
    bool LooseBeyond(int side, uint32_t cut) const {
        // How far out a piece's ink on the paper reaches, as a distance in from the side's edge
        // (in pixels, negative past the edge never).
        const auto outer = [&](const Piece& piece) -> uint64_t {
            if (side == 0) return uint64_t{piece.paperMinX} * cell_;
            if (side == 1) return uint64_t{piece.paperMinY} * cell_;
            if (side == 2)
                return width_ - std::min<uint64_t>(width_, (uint64_t{piece.paperMaxX} + 1) * cell_);
            return height_ - std::min<uint64_t>(height_, (uint64_t{piece.paperMaxY} + 1) * cell_);
        };
        uint64_t reach = side == 0 || side == 1 ? cut : (side == 2 ? width_ : height_) - cut;
        for (const Piece& piece : pieces_) {
            if (piece.dark >= wordPixels_) reach = std::min(reach, outer(piece));
        }
        for (const Piece& piece : loose_) {
            if (outer(piece) < reach) return true;
        }
        for (const Piece& piece : pieces_) {
            if (piece.dark < wordPixels_ && outer(piece) < reach) return true;
        }
        return false;
    }

    // rect with each side whose cut would remove content moved out just past it.
    CropRect Guarded(const CropRect& rect, const std::vector<bool>& streaked) const {
        CropRect written = rect;
        for (int round = 0; round < kMaxRounds; ++round) {
            CropRect moved = written;
            for (size_t k = 0; k < pieces_.size(); ++k) {
                if (!streaked[k]) Widen(pieces_[k], written, moved);
            }
            if (moved == written) break;
            written = moved;
        }
        return written;
    }

    // A piece as seen from a side: from the side's edge inwards (lo, hi, in cells), how thick it
    // is across that direction and how long along the side.
    struct Seen {
        uint64_t lo = 0, hi = 0, across = 0, along = 0;
    };
    Seen SeenFrom(int side, const Piece& p) const {
        Seen seen;
        const bool vertical = side == 0 || side == 2;
        seen.across = vertical ? p.maxX - p.minX + 1 : p.maxY - p.minY + 1;
        seen.along = vertical ? p.maxY - p.minY + 1 : p.maxX - p.minX + 1;
        if (side == 0) seen = {p.minX, p.maxX, seen.across, seen.along};
        if (side == 1) seen = {p.minY, p.maxY, seen.across, seen.along};
        if (side == 2)
            seen = {columns_ - 1 - p.maxX, columns_ - 1 - p.minX, seen.across, seen.along};
        if (side == 3) seen = {rows_ - 1 - p.maxY, rows_ - 1 - p.minY, seen.across, seen.along};
        return seen;
    }

    bool Streak(int side, const Piece& p, const Seen& seen) const {
        const uint64_t inch3 = resolution_ > 0 ? (resolution_ + 3 * cell_ - 1) / (3 * cell_)
                                               : (std::max(rows_, columns_) + 29) / 30;
        if (seen.along < std::max<uint64_t>(8, inch3) || seen.along < kStreakRatio * seen.across) {
            return false;
        }
        if (side == 0 || side == 2) return true;
        const uint64_t box =
            (p.maxX - p.minX + 1) * uint64_t{cell_} * (p.maxY - p.minY + 1) * cell_;
        return p.dark * 100 >= box * kStreakPercent;
    }

    // How far in from side's edge dense border lies on half the lines across that side, looking
    // no further in than an eighth of the page.
    uint64_t EdgeDepth(int side) const {
        const bool vertical = side == 0 || side == 2;
        const uint64_t lines = vertical ? rows_ : columns_;
        const uint64_t length = vertical ? columns_ : rows_;
        std::vector<uint32_t> depths(lines, 0);
        for (uint64_t line = 0; line < lines; ++line) {
            for (uint64_t k = 0; k < length / 8; ++k) {
                const uint64_t along = side < 2 ? k : length - 1 - k;
                const uint64_t i = vertical ? line * columns_ + along : along * columns_ + line;
                if (Has(i, kBorder) && Dense(i)) depths[line] = static_cast<uint32_t>(k + 1);
            }
        }
        if (depths.empty()) return 0;
        const auto at = depths.begin() + static_cast<int64_t>(lines / 2);
        std::nth_element(depths.begin(), at, depths.end());
        return *at;
    }

    // Streaks and specks wholly outside the cut start cells in from side's edge are border, as
    // the band they lie in.
    void MarkOutside(int side, uint64_t start, std::vector<bool>& streaked) const {
        for (size_t k = 0; k < pieces_.size(); ++k) {
            const Seen seen = SeenFrom(side, pieces_[k]);
            if (seen.hi < start &&
                (pieces_[k].dark < wordPixels_ || Streak(side, pieces_[k], seen))) {
                streaked[k] = true;
            }
        }
    }

    // How many cells in from its edge side has to move to cut off the band of streaks that lies
    // beside where rect cuts it (0: no band); marks the pieces it cuts off in streaked.
    uint32_t BandCut(int side, const CropRect& rect, std::vector<bool>& streaked) const {
        const auto inFrom = [&](const CropRect& r) {
            return side == 0   ? r.left / cell_
                   : side == 1 ? r.top / cell_
                   : side == 2 ? columns_ - (uint64_t{r.right} + cell_ - 1) / cell_
                               : rows_ - (uint64_t{r.bottom} + cell_ - 1) / cell_;
        };
        const uint64_t start = inFrom(rect);
        std::vector<uint32_t> order;
        for (size_t k = 0; k < pieces_.size(); ++k) {
            if (SeenFrom(side, pieces_[k]).hi >= start && !streaked[k]) {
                order.push_back(static_cast<uint32_t>(k));
            }
        }
        // From the edge inwards; of pieces starting alike, streaks first, so that a speck
        // beside a streak is seen to lie within it.
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const Seen seenA = SeenFrom(side, pieces_[a]);
            const Seen seenB = SeenFrom(side, pieces_[b]);
            if (seenA.lo != seenB.lo) return seenA.lo < seenB.lo;
            const bool streakA = Streak(side, pieces_[a], seenA);
            const bool streakB = Streak(side, pieces_[b], seenB);
            if (streakA != streakB) return streakA;
            return a < b;
        });
        // A dark band along the side with white paper beyond it (a binarised edge) is border
        // where most lines across the side meet it.
        // Where it lies no more than a cell past the cut or the paper's edge, those found it, to
        // the pixel.
        const uint64_t depth = EdgeDepth(side);
        const uint64_t paperStart = border_.found ? inFrom(border_.paper) : 0;
        const bool beyond = depth > std::max(start, paperStart) + 1;
        uint64_t end = beyond ? depth : start;  // the first cell past the band
        uint64_t limit = UINT64_MAX;
        uint64_t along = beyond ? 1 : 0;
        // A piece smaller than a word stops the band only if the band does not reach past it.
        uint64_t reach = end;  // the first cell past the band and the specks in it
        size_t taken = 0;      // the band's pieces lead the order
        for (; taken < order.size(); ++taken) {
            const Piece& piece = pieces_[order[taken]];
            const Seen seen = SeenFrom(side, piece);
            if (seen.lo > reach + kBandGap) break;
            if (Streak(side, piece, seen)) {
                end = std::max(end, seen.hi + 1);
                along += seen.along;
            } else if (seen.hi >= end && piece.dark >= wordPixels_) {
                limit = seen.lo;
                break;
            }
            reach = std::max(reach, seen.hi + 1);
        }
        if (along == 0) {
            MarkOutside(side, start, streaked);
            return 0;
        }
        uint64_t cut = std::min(end, limit);
        for (bool moved = true; moved;) {
            moved = false;
            for (size_t n = 0; n < taken; ++n) {
                const Piece& piece = pieces_[order[n]];
                const Seen seen = SeenFrom(side, piece);
                if (seen.hi >= cut && seen.lo < cut && !Streak(side, piece, seen)) {
                    cut = seen.lo;
                    moved = true;
                }
            }
        }
        if (cut <= start) {
            MarkOutside(side, start, streaked);
            return 0;
        }
        for (size_t n = 0; n < taken; ++n) {
            if (SeenFrom(side, pieces_[order[n]]).hi < cut) streaked[order[n]] = true;
        }
        MarkOutside(side, start, streaked);
        return static_cast<uint32_t>(cut);
    }

    // The cells of the last column and row may be cut short by the page's edge.
    uint64_t Area(uint64_t i) const {
        const uint64_t w = Has(i, kLastColumn) ? lastWidth_ : cell_;
        const uint64_t h = i >= (rows_ - 1) * columns_ ? lastHeight_ : cell_;
        return w * h;
    }

    // The column and row of cell i; the page has fewer cells than 2^32 (order_ holds them).
    std::pair<uint32_t, uint32_t> CellAt(uint64_t i) const {
        const auto index = static_cast<uint32_t>(i);
        const auto columns = static_cast<uint32_t>(columns_);
        if (rowMultiplier_ == 0) return {index % columns, index / columns};
        const auto row = static_cast<uint32_t>((uint64_t{index} * rowMultiplier_) >> 32);
        return {index - row * columns, row};
    }

    bool Has(uint64_t i, uint8_t bit) const { return (state_[i] & bit) != 0; }

    // The states of eight cells in a row, a byte each.
    static uint64_t Load8(const uint8_t* cells) {
        uint64_t v;
        std::memcpy(&v, cells, sizeof v);
        return v;
    }
    static void Store8(uint8_t* cells, uint64_t v) { std::memcpy(cells, &v, sizeof v); }
    static bool AllBlank(const uint8_t* cells) {
        constexpr uint64_t kBlankBytes = 0x0101010101010101u * kBlank;
        return (Load8(cells) & kBlankBytes) == kBlankBytes;
    }
    bool IsInk(uint64_t i) const { return ink_[i] >= kInkPixels; }
    bool Dense(uint64_t i) const { return 2 * uint64_t{ink_[i]} >= Area(i); }

    // Cells of the walk from start through core cells (those beside each other in a row or a
    // column), marked visited, into order_ from first on; returns the end of the walk in order_.
    // A row's run of core cells is taken whole, so only the cells above and below are looked at
    // one by one. A cell's run is the same whichever of its cells it is reached from, so the
    // walk takes the same cells as a cell-by-cell one.
    size_t WalkCores(uint64_t start, size_t first) {
        size_t next = first;
        const auto unvisited = [&](uint64_t j) {
            return (state_[j] & (kCore | kVisited)) == kCore;
        };
        const auto takeRun = [&](uint64_t i) {
            uint64_t from = i;
            while (!Has(from, kFirstColumn) && unvisited(from - 1)) --from;
            uint64_t to = i;
            while (!Has(to, kLastColumn) && unvisited(to + 1)) ++to;
            for (uint64_t j = from; j <= to; ++j) {
                state_[j] |= kVisited;
                order_[next++] = static_cast<uint32_t>(j);
            }
        };
        takeRun(start);
        for (size_t k = first; k < next; ++k) {
            const uint64_t i = order_[k];
            if (i >= columns_ && unvisited(i - columns_)) takeRun(i - columns_);
            if (i + columns_ < state_.size() && unvisited(i + columns_)) takeRun(i + columns_);
        }
        return next;
    }

    // Adds to every cell the state bits that eight(line, above, below, cx) gives for the eight
    // cells from cx on, away from the page's left and right edges, and one(...) gives for cell
    // cx beside them; line, above and below are the cell's row of states and the rows beside it
    // (the row itself at the page's top and bottom). A row's bits are all found before any is
    // added, so the bits a rule reads must not be those it adds; no load then waits on a store
    // that overlaps it.
    template <typename Eight, typename One>
    void AddRowBits(Eight&& eight, One&& one) {
        std::vector<uint8_t> added(columns_ + 8, 0);
        for (uint64_t cy = 0; cy < rows_; ++cy) {
            uint8_t* line = state_.data() + cy * columns_;
            const uint8_t* above = cy > 0 ? line - columns_ : line;
            const uint8_t* below = cy + 1 < rows_ ? line + columns_ : line;
            for (uint64_t cx = 0; cx < columns_; ++cx) {
                if (cx > 0 && cx + 9 <= columns_) {
                    Store8(added.data() + cx, eight(line, above, below, cx));
                    cx += 7;
                    continue;
                }
                added[cx] = one(line, above, below, cx);
            }
            OrBytes(line, added.data(), columns_);
        }
    }

    // Thin lines on the paper (the rules of a table, a frame around a picture) divide it into
    // rooms; runs of up to kThinLine (two) cells that are not blank, with blank cells on both
    // sides along a row or a column, are taken for paper, so that the paper stays one region. A
    // run must start more than two cells from the page's edge and end more than two cells before
    // it; a run that reaches the edge is never thin.
    // Along a line of cells with blank bits b(k): cell k is in a thin run when it is not blank
    // and either b(k-1) and b(k+1) (a run of one), or b(k-1), not b(k+1) and b(k+2) (the first of
    // two), or b(k-2), not b(k-1) and b(k+1) (the second of two), each run within the bounds.
    // Both directions read the blank bits as they were; the thin cells become blank at the end.
    // Away from the page's edges, eight cells are looked at in one word.
    void CloseThinLines() {
        static_assert(kThinLine == 2 && kBlank == 1);
        constexpr uint64_t kBlankBytes = 0x0101010101010101u;
        std::vector<uint8_t> thin(state_.size(), 0);
        // The thin bits of one cell at k of a line of n cells, blank(j) telling the blank bits.
        const auto thinAt = [](uint64_t k, uint64_t n, auto&& blank) -> uint8_t {
            if (blank(k)) return 0;
            const bool one = k >= 3 && k + 4 <= n && blank(k - 1) && blank(k + 1);
            const bool first =
                k >= 3 && k + 5 <= n && blank(k - 1) && !blank(k + 1) && blank(k + 2);
            const bool second =
                k >= 4 && k + 4 <= n && blank(k - 2) && !blank(k - 1) && blank(k + 1);
            return static_cast<uint8_t>(one || first || second);
        };
        // The same for eight cells at once, from words of their blank bits: m2 .. p2 hold the
        // cells two before to two after each.
        const auto thinEight = [](uint64_t m2, uint64_t m1, uint64_t c, uint64_t p1, uint64_t p2) {
            const uint64_t set = ~c & kBlankBytes;
            const uint64_t one = m1 & p1;
            const uint64_t first = m1 & ~p1 & p2;
            const uint64_t second = m2 & ~m1 & p1;
            return set & (one | first | second) & kBlankBytes;
        };
        // Along the rows.
        for (uint64_t y = 0; y < rows_; ++y) {
            const uint8_t* line = state_.data() + y * columns_;
            uint8_t* out = thin.data() + y * columns_;
            const auto blank = [&](uint64_t k) { return (line[k] & kBlank) != 0; };
            uint64_t x = 0;
            for (; x < std::min<uint64_t>(4, columns_); ++x) out[x] = thinAt(x, columns_, blank);
            // Lanes from x to x + 7 are clear of the bounds while x + 7 + 5 <= columns_.
            for (; x + 12 <= columns_; x += 8) {
                if ((Load8(line + x) & kBlankBytes) == kBlankBytes) continue;
                Store8(out + x, thinEight(Load8(line + x - 2), Load8(line + x - 1), Load8(line + x),
                                          Load8(line + x + 1), Load8(line + x + 2)) &
                                    kBlankBytes);
            }
            for (; x < columns_; ++x) out[x] = thinAt(x, columns_, blank);
        }
        // Down the columns, eight columns at a time, a row at a time.
        const auto rowAt = [&](uint64_t y, uint64_t x) {
            return Load8(state_.data() + y * columns_ + x);
        };
        uint64_t x = 0;
        for (; x + 8 <= columns_; x += 8) {
            for (uint64_t y = 0; y < rows_; ++y) {
                const uint64_t c = rowAt(y, x) & kBlankBytes;
                if (c == kBlankBytes) continue;
                if (y < 3 || y + 4 > rows_) {
                    for (uint64_t k = 0; k < 8; ++k) {
                        const auto blank = [&](uint64_t j) {
                            return (state_[j * columns_ + x + k] & kBlank) != 0;
                        };
                        thin[y * columns_ + x + k] |= thinAt(y, rows_, blank);
                    }
                    continue;
                }
                // Rows y - 1 and y + 1 are always in bounds here; a run of two needs its
                // blank row beyond it inside the bounds too.
                const uint64_t m1 = rowAt(y - 1, x) & kBlankBytes;
                const uint64_t p1 = rowAt(y + 1, x) & kBlankBytes;
                const uint64_t m2 = y >= 4 ? rowAt(y - 2, x) & kBlankBytes : 0;
                const uint64_t p2 = y + 5 <= rows_ ? rowAt(y + 2, x) & kBlankBytes : 0;
                uint64_t bits = thinEight(m2, m1, c, p1, p2);
                uint8_t* out = thin.data() + y * columns_ + x;
                Store8(out, Load8(out) | bits);
            }
        }
        for (; x < columns_; ++x) {
            for (uint64_t y = 0; y < rows_; ++y) {
                const auto blank = [&](uint64_t j) {
                    return (state_[j * columns_ + x] & kBlank) != 0;
                };
                thin[y * columns_ + x] |= thinAt(y, rows_, blank);
            }
        }
        OrBytes(state_.data(), thin.data(), state_.size());
    }

    // The paper: the largest region of blank cells once thin bridges of blank cells (through a
    // broken gutter line, between the streaks of a page stack) are cut, grown back by one cell
    // into the blank cells beside it.
    void FindPaper() {
        CloseThinLines();
        // Row by row, with the rows above and below in hand; the page's edges count as blank.
        // Inside the row, eight cells at a time: a cell's core bit is its own blank bit and its
        // neighbours', moved up one place.
        static_assert(kCore == kBlank << 1);
        constexpr uint64_t kBlankBytes = 0x0101010101010101u * kBlank;
        AddRowBits(
            [](const uint8_t* line, const uint8_t* above, const uint8_t* below, uint64_t cx) {
                return (Load8(line + cx) & Load8(line + cx - 1) & Load8(line + cx + 1) &
                        Load8(above + cx) & Load8(below + cx) & kBlankBytes)
                       << 1;
            },
            [&](const uint8_t* line, const uint8_t* above, const uint8_t* below, uint64_t cx) {
                const bool left = cx == 0 || (line[cx - 1] & kBlank) != 0;
                const bool right = cx + 1 == columns_ || (line[cx + 1] & kBlank) != 0;
                const bool core = (line[cx] & above[cx] & below[cx] & kBlank) != 0 && left && right;
                return static_cast<uint8_t>(core ? kCore : 0);
            });
        // The regions' walks follow each other in order_.
        size_t bestFirst = 0;
        size_t bestSize = 0;
        size_t secondFirst = 0;
        size_t secondSize = 0;
        size_t next = 0;
        static_assert(kVisited == kCore << 1);
        constexpr uint64_t kCoreBytes = 0x0101010101010101u * kCore;
        for (uint64_t i = 0; i < state_.size(); ++i) {
            // Eight cells at a time where none is a core cell not yet visited.
            if (i + 8 <= state_.size()) {
                const uint64_t cells = Load8(state_.data() + i);
                if ((cells & ~(cells >> 1) & kCoreBytes) == 0) {
                    i += 7;
                    continue;
                }
            }
            if (!Has(i, kCore) || Has(i, kVisited)) continue;
            const size_t end = WalkCores(i, next);
            if (end - next > bestSize) {
                secondSize = bestSize;
                secondFirst = bestFirst;
                bestSize = end - next;
                bestFirst = next;
            } else if (end - next > secondSize) {
                secondSize = end - next;
                secondFirst = next;
            }
            next = end;
        }
        // kVisited is read by these walks alone, so it is left set.
        if (bestSize == 0 || bestSize * kPaperShareInverse < state_.size()) return;

        // The region's cells and the blank cells beside them. The region is marked first with
        // kPieced, which no cell has before the pieces are found; then, row by row and eight
        // cells at a time, a blank cell is paper when it or a neighbour is in the region (the
        // region's own cells are blank). The page's edges are in no region.
        for (size_t k = bestFirst; k < bestFirst + bestSize; ++k) state_[order_[k]] |= kPieced;
        // A second region nearly as large is the other page of a spread, on the far side of a
        // dark gutter: the paper is both pages, and neither page's content is cut away.
        if (secondSize * 100 >= bestSize * kSpreadPercent) {
            for (size_t k = secondFirst; k < secondFirst + secondSize; ++k) {
                state_[order_[k]] |= kPieced;
            }
        }
        static_assert(kPaper == kBlank << 3 && kPieced == kBlank << 5);
        constexpr uint64_t kRegionBytes = 0x0101010101010101u * kPieced;
        AddRowBits(
            [](const uint8_t* line, const uint8_t* above, const uint8_t* below, uint64_t cx) {
                const uint64_t cells = Load8(line + cx);
                const uint64_t near = (cells | Load8(line + cx - 1) | Load8(line + cx + 1) |
                                       Load8(above + cx) | Load8(below + cx)) &
                                      kRegionBytes;
                return (near >> 2) & (cells << 3);
            },
            [&](const uint8_t* line, const uint8_t* above, const uint8_t* below, uint64_t cx) {
                const bool left = cx > 0 && (line[cx - 1] & kPieced) != 0;
                const bool right = cx + 1 < columns_ && (line[cx + 1] & kPieced) != 0;
                const bool near = ((line[cx] | above[cx] | below[cx]) & kPieced) != 0;
                const bool paper = (line[cx] & kBlank) != 0 && (near || left || right);
                return static_cast<uint8_t>(paper ? kPaper : 0);
            });
        constexpr auto kNotRegion = static_cast<uint8_t>(~kPieced);
        for (uint8_t& cell : state_) cell &= kNotRegion;

        // A row's first and last paper cells are looked for from its ends; down the columns,
        // each row's paper cells move their column's last row on, and set its first row once.
        for (uint64_t row = 0; row < rows_; ++row) {
            const uint8_t* line = state_.data() + row * columns_;
            const auto cy = static_cast<int64_t>(row);
            uint64_t first = 0;
            while (first < columns_ && (line[first] & kPaper) == 0) ++first;
            if (first == columns_) continue;
            uint64_t last = columns_ - 1;
            while ((line[last] & kPaper) == 0) --last;
            rowFirst_[row] = static_cast<int64_t>(first);
            rowLast_[row] = static_cast<int64_t>(last);
            for (uint64_t column = first; column <= last; ++column) {
                const bool paper = (line[column] & kPaper) != 0;
                columnLast_[column] = paper ? cy : columnLast_[column];
                columnFirst_[column] =
                    paper && columnFirst_[column] < 0 ? cy : columnFirst_[column];
            }
        }
        border_.found = true;
    }

    // Of the values of extents at the rows (or columns) the paper spans, less a share at either
    // end, the one at the quantile (in hundredths, counted from the lowest).
    static int64_t Quantile(const std::vector<int64_t>& extents, uint64_t quantile) {
        int64_t first = -1;
        int64_t last = -1;
        for (size_t k = 0; k < extents.size(); ++k) {
            if (extents[k] < 0) continue;
            if (first < 0) first = static_cast<int64_t>(k);
            last = static_cast<int64_t>(k);
        }
        const int64_t trim = (last - first + 1) / static_cast<int64_t>(kSpanEndInverse);
        std::vector<int64_t> values;
        for (int64_t k = first + trim; k <= last - trim; ++k) {
            if (extents[k] >= 0) values.push_back(extents[k]);
        }
        if (values.empty()) return -1;
        const size_t at = std::min(values.size() - 1, values.size() * quantile / 100);
        std::nth_element(values.begin(), values.begin() + static_cast<int64_t>(at), values.end());
        return values[at];
    }

    // The paper's edges, each taken in cells and then placed to the pixel: past the lines beside
    // it that are still largely darker than the paper, the first run of them counted from the
    // border's side; a line beyond paper (a register's frame ruled close to the edge) is on it.
    // The paper's extent takes in the content on it: text running to the paper's edge with no
    // blank margin beside it is on the paper all the same.
    CropRect PaperRect() {
        std::vector<int64_t> rowFirst = rowFirst_, rowLast = rowLast_;
        std::vector<int64_t> columnFirst = columnFirst_, columnLast = columnLast_;
        const auto widen = [](std::vector<int64_t>& first, std::vector<int64_t>& last, uint64_t k,
                              int64_t v) {
            if (first[k] < 0 || v < first[k]) first[k] = v;
            if (last[k] < 0 || v > last[k]) last[k] = v;
        };
        for (const Piece& piece : pieces_) {
            for (size_t k = piece.first; k < piece.end; ++k) {
                const auto [cx, cy] = CellAt(order_[k]);
                if (!OnPaper(cx, cy)) continue;
                widen(rowFirst, rowLast, cy, static_cast<int64_t>(cx));
                widen(columnFirst, columnLast, cx, static_cast<int64_t>(cy));
            }
        }
        const int64_t leftCell = Quantile(rowFirst, kEdgeQuantile);
        const int64_t rightCell = Quantile(rowLast, 100 - kEdgeQuantile);
        const int64_t topCell = Quantile(columnFirst, kEdgeQuantile);
        const int64_t bottomCell = Quantile(columnLast, 100 - kEdgeQuantile);
        const auto pixel = [&](int64_t c, uint32_t limit) {
            return static_cast<uint32_t>(std::min<int64_t>(c * cell_, limit));
        };
        // The rows (and columns) over which a border line is looked for: the paper's own.
        const uint32_t y0 = pixel(topCell, height_);
        const uint32_t y1 = std::max(y0 + 1, pixel(bottomCell + 1, height_));
        const uint32_t x0 = pixel(leftCell, width_);
        const uint32_t x1 = std::max(x0 + 1, pixel(rightCell + 1, width_));

        CropRect paper{0, 0, width_, height_};
        // The dark pixels of the columns looked at beside a side's edge, a cell either way.
        std::vector<uint64_t> columnDark(2 * uint64_t{cell_});
        if (leftCell > 0) {
            border_.sides |= kGuardLeft;
            paper.left = x0;
            const uint32_t from = x0 - std::min(x0, cell_);
            const uint32_t to = std::min(width_, x0 + cell_);
            source_.NotPaperColumns(from, to, y0, y1, columnDark.data());
            const int64_t k =
                LastOfFirstRun(to - from, [&](uint32_t n) { return Line(columnDark[n], y1 - y0); });
            if (k >= 0) paper.left = from + static_cast<uint32_t>(k) + 1;
        }
        if (rightCell >= 0 && static_cast<uint64_t>(rightCell) + 1 < columns_) {
            border_.sides |= kGuardRight;
            const uint32_t edge = pixel(rightCell + 1, width_);
            paper.right = edge;
            const uint32_t from = edge - std::min(edge, cell_);
            const uint32_t to = std::min(width_, edge + cell_);
            source_.NotPaperColumns(from, to, y0, y1, columnDark.data());
            const int64_t k = LastOfFirstRun(to - from, [&](uint32_t n) {
                return Line(columnDark[to - from - 1 - n], y1 - y0);
            });
            if (k >= 0) paper.right = to - 1 - static_cast<uint32_t>(k);
        }
        if (topCell > 0) {
            border_.sides |= kGuardTop;
            paper.top = y0;
            const uint32_t from = y0 - std::min(y0, cell_);
            const uint32_t to = std::min(height_, y0 + cell_);
            const int64_t k = LastOfFirstRun(to - from, [&](uint32_t n) {
                return Line(source_.NotPaper(x0, from + n, x1, from + n + 1), x1 - x0);
            });
            if (k >= 0) paper.top = from + static_cast<uint32_t>(k) + 1;
        }
        if (bottomCell >= 0 && static_cast<uint64_t>(bottomCell) + 1 < rows_) {
            border_.sides |= kGuardBottom;
            const uint32_t edge = pixel(bottomCell + 1, height_);
            paper.bottom = edge;
            const uint32_t from = edge - std::min(edge, cell_);
            const uint32_t to = std::min(height_, edge + cell_);
            const int64_t k = LastOfFirstRun(to - from, [&](uint32_t n) {
                return Line(source_.NotPaper(x0, to - 1 - n, x1, to - n), x1 - x0);
            });
            if (k >= 0) paper.bottom = to - 1 - static_cast<uint32_t>(k);
        }
        if (paper.left >= paper.right || paper.top >= paper.bottom) {
            border_ = BorderFound{};
            return {0, 0, width_, height_};
        }
        return paper;
    }

    // Of the lines 0 .. count - 1, counted from the border's side inwards, the last of the first
    // run of those for which line(n) holds; -1 when it holds for none.
    template <typename IsLine>
    static int64_t LastOfFirstRun(uint32_t count, IsLine&& line) {
        int64_t last = -1;
        for (uint32_t n = 0; n < count; ++n) {
            if (line(n)) {
                last = n;
            } else if (last >= 0) {
                break;
            }
        }
        return last;
    }

    static bool Line(uint64_t dark, uint64_t length) {
        return dark * 100 >= length * kBorderLinePercent;
    }

    // The border: dense cells joined to a dense cell on the page's edge, then the ink next to
    // them, a few cells deep.
    // The cells are looked at in a copy with a frame of empty cells around the page, so that a
    // cell's eight neighbours are always at the same offsets from it. The ink next to the border
    // is taken by growing the whole border by a cell at a time, eight cells at once: the border
    // after a round is what it was, and the ink next to it.
    void FindBorder() {
        const uint64_t stride = columns_ + 2;
        const uint64_t framed = stride * (rows_ + 2);
        constexpr uint8_t kInkCell = 1;
        constexpr uint8_t kDenseCell = 2;
        std::vector<uint8_t> kind = budget_.Array<uint8_t>(framed, 0);
        const auto kindOf = [](uint16_t ink, uint64_t area) {
            const bool isInk = ink >= kInkPixels;
            const bool dense = 2 * uint64_t{ink} >= area;
            return static_cast<uint8_t>((isInk ? kInkCell : 0) | (isInk && dense ? kDenseCell : 0));
        };
        for (uint64_t cy = 0, i = 0; cy < rows_; ++cy, i += columns_) {
            uint8_t* line = kind.data() + (cy + 1) * stride + 1;
            const uint16_t* inkLine = ink_.data() + i;
            const uint64_t h = cy + 1 == rows_ ? lastHeight_ : cell_;
            const uint64_t fullArea = h * cell_;
            const uint64_t inner = columns_ - 1;
            for (uint64_t cx = 0; cx < inner; ++cx) line[cx] = kindOf(inkLine[cx], fullArea);
            line[columns_ - 1] = kindOf(inkLine[columns_ - 1], h * lastWidth_);
        }
        std::vector<uint8_t> border = budget_.Array<uint8_t>(framed, 0);
        // Runs of dense cells along the rows: a run is taken whole, and the rows above and below
        // it are looked along, from the cell before it to the cell after it, for the runs it
        // touches beside or across a corner.
        const auto open = [&](uint64_t f) { return (kind[f] & kDenseCell) != 0 && border[f] == 0; };
        std::vector<uint32_t> seeds;
        const auto seed = [&](uint64_t f) {
            if (open(f)) seeds.push_back(static_cast<uint32_t>(f));
        };
        for (uint64_t cx = 1; cx <= columns_; ++cx) {
            seed(stride + cx);
            seed(rows_ * stride + cx);
        }
        for (uint64_t cy = 1; cy <= rows_; ++cy) {
            seed(cy * stride + 1);
            seed(cy * stride + columns_);
        }
        while (!seeds.empty()) {
            const uint64_t f = seeds.back();
            seeds.pop_back();
            if (!open(f)) continue;
            uint64_t from = f;
            uint64_t to = f;
            while (open(from - 1)) --from;
            while (open(to + 1)) ++to;
            std::fill(border.begin() + static_cast<int64_t>(from),
                      border.begin() + static_cast<int64_t>(to) + 1, uint8_t{1});
            for (const uint64_t first : {from - 1 - stride, from - 1 + stride}) {
                const uint64_t last = first + (to - from) + 2;
                for (uint64_t g = first; g <= last; ++g) {
                    if (!open(g)) continue;
                    seeds.push_back(static_cast<uint32_t>(g));
                    while (g < last && open(g + 1)) ++g;
                }
            }
        }
        std::vector<uint8_t> grown = budget_.Array<uint8_t>(framed, 0);
        constexpr uint64_t kInkBytes = 0x0101010101010101u * kInkCell;
        for (uint32_t round = 0; round < BorderReach(resolution_, cell_); ++round) {
            for (uint64_t cy = 1; cy <= rows_; ++cy) {
                const uint8_t* line = border.data() + cy * stride;
                const uint8_t* above = line - stride;
                const uint8_t* below = line + stride;
                const uint8_t* inkLine = kind.data() + cy * stride;
                uint8_t* out = grown.data() + cy * stride;
                uint64_t cx = 1;
                for (; cx + 8 <= columns_ + 1; cx += 8) {
                    const uint64_t near = Load8(above + cx - 1) | Load8(above + cx) |
                                          Load8(above + cx + 1) | Load8(line + cx - 1) |
                                          Load8(line + cx + 1) | Load8(below + cx - 1) |
                                          Load8(below + cx) | Load8(below + cx + 1);
                    Store8(out + cx, Load8(line + cx) | (near & Load8(inkLine + cx) & kInkBytes));
                }
                for (; cx <= columns_; ++cx) {
                    const uint8_t near = above[cx - 1] | above[cx] | above[cx + 1] | line[cx - 1] |
                                         line[cx + 1] | below[cx - 1] | below[cx] | below[cx + 1];
                    out[cx] = static_cast<uint8_t>(line[cx] | (near & inkLine[cx] & kInkCell));
                }
            }
            border.swap(grown);
        }
        const uint64_t across = columns_;  // a local: the byte stores could alias the member
        for (uint64_t cy = 0; cy < rows_; ++cy) {
            const uint8_t* line = border.data() + (cy + 1) * stride + 1;
            uint8_t* states = state_.data() + cy * across;
            for (uint64_t cx = 0; cx < across; ++cx) {
                states[cx] |= static_cast<uint8_t>(line[cx] != 0 ? kBorder : 0);
            }
        }
    }

    // The ink off the paper's outline in the cells that can be reached from the paper without
    // crossing the border, through cells beside each other or across their corners.
    uint64_t InkBesidePaper() {
        const uint64_t stride = columns_ + 2;
        std::vector<uint8_t> open = budget_.Array<uint8_t>(stride * (rows_ + 2), 0);
        std::vector<uint32_t> frontier;
        for (uint64_t cy = 0, i = 0; cy < rows_; ++cy) {
            uint8_t* line = open.data() + (cy + 1) * stride + 1;
            for (uint64_t cx = 0; cx < columns_; ++cx, ++i) {
                if (Has(i, kPaper)) {
                    frontier.push_back(static_cast<uint32_t>((cy + 1) * stride + cx + 1));
                } else if (!Has(i, kBorder)) {
                    line[cx] = 1;
                }
            }
        }
        uint64_t ink = 0;
        const uint64_t offsets[4] = {stride + 1, stride, stride - 1, 1};
        while (!frontier.empty()) {
            const uint64_t f = frontier.back();
            frontier.pop_back();
            for (const uint64_t offset : offsets) {
                for (const uint64_t g : {f - offset, f + offset}) {
                    if (open[g] == 0) continue;
                    open[g] = 0;
                    frontier.push_back(static_cast<uint32_t>(g));
                    const uint64_t cy = g / stride - 1;
                    const uint64_t cx = g % stride - 1;
                    const uint64_t i = cy * columns_ + cx;
                    if (IsInk(i) &&
                        !OnPaper(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy))) {
                        ink += ink_[i];
                    }
                }
            }
        }
        return ink;
    }

    // On the paper's outline or beside it: the paper's outline is that of its blank cells, and
    // a frame ruled close around the text, or a line of text at the paper's edge, lies just
    // outside them.
    bool NearPaper(uint32_t column, uint32_t row) const {
        for (int64_t dy = -1; dy <= 1; ++dy) {
            for (int64_t dx = -1; dx <= 1; ++dx) {
                const int64_t x = int64_t{column} + dx;
                const int64_t y = int64_t{row} + dy;
                if (x < 0 || y < 0 || x >= static_cast<int64_t>(columns_) ||
                    y >= static_cast<int64_t>(rows_)) {
                    continue;
                }
                if (OnPaper(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) return true;
            }
        }
        return false;
    }

    // Inside the paper's outline: between the paper's first and last cell along the cell's row
    // and along its column.
    bool OnPaper(uint32_t column, uint32_t row) const {
        const auto cx = static_cast<int64_t>(column);
        const auto cy = static_cast<int64_t>(row);
        return (rowFirst_[cy] >= 0 && rowFirst_[cy] <= cx && cx <= rowLast_[cy]) &&
               (columnFirst_[cx] >= 0 && columnFirst_[cx] <= cy && cy <= columnLast_[cx]);
    }

    // The pieces of ink outside the border, joined across corners; those with more ink than a
    // speck, and (when the paper was found) most of their ink on the paper, are content.
    void FindPieces() {
        inkOnPaper_ = 0;
        inkOffPaper_ = 0;
        const uint64_t scale = (uint64_t{cell_} * cell_ + 63) / 64;
        const uint64_t smallPixels = kSmallContentPixels * scale;
        const uint64_t markPixels = std::min(smallPixels, MarkPixels(resolution_, scale));
        size_t next = 0;
        std::vector<Piece> pieces;
        // Cells with less ink than a cell of ink has are passed eight at a time.
        static_assert(kInkPixels == 2);
        constexpr uint64_t kInkLanes = 0xFFFEFFFEFFFEFFFEu;
        // Which cells are ink not yet taken into a piece, in a copy with a frame of cells that
        // are not, so that a cell's eight neighbours are always at the same offsets from it: in
        // the copy, and on the page.
        const uint64_t stride = columns_ + 2;
        std::vector<uint8_t> free = budget_.Array<uint8_t>(stride * (rows_ + 2), 0);
        const uint64_t across = columns_;  // a local: the byte stores could alias the member
        for (uint64_t cy = 0; cy < rows_; ++cy) {
            uint8_t* line = free.data() + (cy + 1) * stride + 1;
            const uint16_t* inks = ink_.data() + cy * across;
            const uint8_t* states = state_.data() + cy * across;
            for (uint64_t cx = 0; cx < across; ++cx) {
                line[cx] = static_cast<uint8_t>((inks[cx] >= kInkPixels) &
                                                ((states[cx] & (kBorder | kPieced)) == 0));
            }
        }
        const auto columns = static_cast<int64_t>(columns_);
        const auto framedColumns = static_cast<int64_t>(stride);
        // Across the corners and beside, in the order above, beside and below.
        const std::array<std::pair<int64_t, int64_t>, 8> neighbours = {{
            {-framedColumns - 1, -columns - 1},
            {-framedColumns, -columns},
            {-framedColumns + 1, -columns + 1},
            {-1, -1},
            {1, 1},
            {framedColumns - 1, columns - 1},
            {framedColumns, columns},
            {framedColumns + 1, columns + 1},
        }};
        for (uint64_t start = 0; start < state_.size(); ++start) {
            if (start + 8 <= state_.size()) {
                uint64_t low, high;
                std::memcpy(&low, ink_.data() + start, sizeof low);
                std::memcpy(&high, ink_.data() + start + 4, sizeof high);
                if (((low | high) & kInkLanes) == 0) {
                    start += 7;
                    continue;
                }
            }
            if (!IsInk(start) || Has(start, kBorder | kPieced)) continue;
            Piece piece;
            piece.first = next;
            std::tie(piece.minX, piece.minY) = CellAt(start);
            piece.maxX = piece.minX;
            piece.maxY = piece.minY;
            state_[start] |= kPieced;
            free[(piece.minY + 1) * stride + piece.minX + 1] = 0;
            order_[next++] = static_cast<uint32_t>(start);
            for (size_t k = piece.first; k < next; ++k) {
                const uint64_t i = order_[k];
                const auto [cx, cy] = CellAt(i);
                piece.minX = std::min(piece.minX, cx);
                piece.maxX = std::max(piece.maxX, cx);
                piece.minY = std::min(piece.minY, cy);
                piece.maxY = std::max(piece.maxY, cy);
                piece.dark += ink_[i];
                const bool onPaper = !border_.found || OnPaper(cx, cy);
                if (onPaper) piece.darkOnPaper += ink_[i];
                if (onPaper || NearPaper(cx, cy)) {
                    piece.paperMinX = std::min(piece.paperMinX, cx);
                    piece.paperMaxX = std::max(piece.paperMaxX, cx);
                    piece.paperMinY = std::min(piece.paperMinY, cy);
                    piece.paperMaxY = std::max(piece.paperMaxY, cy);
                }
                const auto f = static_cast<int64_t>((uint64_t{cy} + 1) * stride + cx + 1);
                for (const auto& [framedOffset, offset] : neighbours) {
                    uint8_t& open = free[static_cast<uint64_t>(f + framedOffset)];
                    if (open == 0) continue;
                    open = 0;
                    const auto j = static_cast<uint64_t>(static_cast<int64_t>(i) + offset);
                    state_[j] |= kPieced;
                    order_[next++] = static_cast<uint32_t>(j);
                }
            }
            piece.end = next;
            if (piece.dark >= wordPixels_) {
                inkOnPaper_ += piece.darkOnPaper;
                inkOffPaper_ += piece.dark - piece.darkOnPaper;
            }
            if (piece.dark >= smallPixels && 2 * piece.darkOnPaper >= piece.dark) {
                pieces.push_back(piece);
            } else if (piece.dark >= markPixels && 2 * piece.darkOnPaper >= piece.dark) {
                loose_.push_back(piece);
            }
        }
        std::vector<Piece> small;
        for (const Piece& piece : pieces) {
            (piece.dark >= wordPixels_ ? pieces_ : small).push_back(piece);
        }
        const size_t large = pieces_.size();
        for (const Piece& piece : small) {
            bool near = false;
            for (size_t k = 0; k < large && !near; ++k) near = Near(piece, pieces_[k]);
            (near ? pieces_ : loose_).push_back(piece);
        }
    }

    static bool Near(const Piece& a, const Piece& b) {
        auto gap = [](uint32_t lowA, uint32_t highA, uint32_t lowB, uint32_t highB) {
            return highA < lowB ? lowB - highA : highB < lowA ? lowA - highB : 0;
        };
        return gap(a.minX, a.maxX, b.minX, b.maxX) <= kNearContent &&
               gap(a.minY, a.maxY, b.minY, b.maxY) <= kNearContent;
    }

    // Moves the sides of moved out past the piece wherever rect cuts any of its ink on the paper
    // away; where a piece runs on off the paper (a table ruled into the gutter), that part is
    // border.
    void Widen(const Piece& piece, const CropRect& rect, CropRect& moved) const {
        const uint32_t x0 = piece.paperMinX * cell_;
        const uint32_t y0 = piece.paperMinY * cell_;
        const uint32_t x1 = std::min<uint32_t>((piece.paperMaxX + 1) * cell_, width_);
        const uint32_t y1 = std::min<uint32_t>((piece.paperMaxY + 1) * cell_, height_);
        if (x0 >= rect.left && y0 >= rect.top && x1 <= rect.right && y1 <= rect.bottom) return;

        uint64_t left = 0, top = 0, right = 0, bottom = 0;
        for (size_t k = piece.first; k < piece.end; ++k) {
            const uint64_t i = order_[k];
            const auto [cx, cy] = CellAt(i);
            if (border_.found && !NearPaper(cx, cy)) continue;
            const uint32_t cx0 = cx * cell_;
            const uint32_t cy0 = cy * cell_;
            const uint32_t cx1 = std::min(cx0 + cell_, width_);
            const uint32_t cy1 = std::min(cy0 + cell_, height_);
            if (cx0 < rect.left) left += source_.Ink(cx0, cy0, std::min(cx1, rect.left), cy1);
            if (cy0 < rect.top) top += source_.Ink(cx0, cy0, cx1, std::min(cy1, rect.top));
            if (cx1 > rect.right) right += source_.Ink(std::max(cx0, rect.right), cy0, cx1, cy1);
            if (cy1 > rect.bottom) {
                bottom += source_.Ink(cx0, std::max(cy0, rect.bottom), cx1, cy1);
            }
        }
        const uint32_t margin = cell_;
        if (left > 0) moved.left = std::min(moved.left, x0 - std::min(x0, margin));
        if (top > 0) moved.top = std::min(moved.top, y0 - std::min(y0, margin));
        if (right > 0) moved.right = std::max(moved.right, std::min(x1 + margin, width_));
        if (bottom > 0) moved.bottom = std::max(moved.bottom, std::min(y1 + margin, height_));
    }

    const Source& source_;
    uint32_t cell_;
    uint32_t resolution_;
    MemoryBudget& budget_;  // pays for the cells' copies the walks work on
    uint32_t width_;
    uint32_t height_;
    uint64_t columns_;
    uint64_t rows_;
    uint64_t lastWidth_;   // the last column's cells are this wide, cut short by the page's edge
    uint64_t lastHeight_;  // and the last row's this high
    // Dark pixels of a piece of ink that is content on its own: kContentPixels, scaled with the
    // cell's area; a piece smaller than that is smaller than a word.
    uint64_t wordPixels_;
    // floor(2^32 / columns_) + 1, with which a cell's row is found by a multiplication; 0 on
    // pages too large for it to be exact, where the row is found by dividing.
    uint64_t rowMultiplier_ = 0;
    std::vector<uint16_t> ink_;       // ink pixels of each cell
    std::vector<uint16_t> notPaper_;  // pixels of each cell darker than the paper (unless one tone)
    std::vector<uint8_t> state_;      // the cell's state bits
    std::vector<uint32_t> order_;     // cells in the order a walk visited them
    // The first and last paper cell of each row and column of cells; -1 where there is none.
    std::vector<int64_t> rowFirst_, rowLast_, columnFirst_, columnLast_;
    BorderFound border_;
    std::vector<Piece> pieces_;  // the pieces that count as content
    // Small pieces far from the content or smaller than content (a page number, a catchword, a
    // pencil mark, or a speck).
    std::vector<Piece> loose_;
    // The ink of the pieces of a word or more, on the paper and off it.
    uint64_t inkOnPaper_ = 0;
    uint64_t inkOffPaper_ = 0;
};

template <typename Source>
ModelCrop Decide(const Source& source, const CropRect& measured, uint32_t resolution,
                 MemoryBudget& budget) {
    return Model<Source>(source, ModelCellSide(resolution), resolution, budget).Decide(measured);
}

}  // namespace

uint32_t ModelCellSide(uint32_t resolution) {
    // 8 pixels up to 449 dots per inch, then a multiple of 8 near 1/37 inch, at most 32.
    const uint32_t eighths = std::clamp<uint32_t>((resolution + 150) / 300, 1, 4);
    return 8 * eighths;
}

uint64_t ModelWorkingBytes(uint64_t width, uint64_t height, uint32_t resolution) {
    const uint64_t cell = ModelCellSide(resolution);
    const uint64_t columns = (width + cell - 1) / cell;
    const uint64_t rows = (height + cell - 1) / cell;
    if (columns != 0 && rows > UINT64_MAX / 64 / columns) return UINT64_MAX;
    // Two counts, a state and a place in a walk per cell; the paper's extent per row and
    // column; the border's frontier and the pieces, at most one entry per cell each.
    const uint64_t cells = columns * rows;
    // Each side's look at the bands beside it sorts the pieces and marks those it cuts off; a
    // raster's row of marks while its cells are counted. The border and the pieces are found on
    // copies of the cells with a frame of one cell around them: three for the border, one for
    // each of the (at most two) searches for the pieces, and one for the reach of the paper.
    const uint64_t framed = (columns + 2) * (rows + 2);
    return cells * (2 + 2 + 1 + 4) + (rows + columns) * 2 * sizeof(int64_t) +
           cells * (sizeof(uint32_t) * 2) + cells / 4 * (sizeof(Piece) + sizeof(uint32_t) + 1) +
           width * sizeof(uint16_t) + framed * 6;
}

ModelCrop ModelCropOf(const PageRaster& page, const CropRect& measured, uint32_t resolution,
                      MemoryBudget& budget) {
    const RasterSource source(page);
    return Decide(source, measured, resolution, budget);
}

ModelCrop ModelCropOf(const BilevelPage& page, const CropRect& measured, uint32_t resolution,
                      MemoryBudget& budget) {
    const BilevelSource source(page);
    return Decide(source, measured, resolution, budget);
}

}  // namespace marvane
