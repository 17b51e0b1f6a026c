// Tones: the paper's and the background's grey levels on a page, and the marks of its pixels.
//
// Notes (docs/measuring.md, section 7, "Tones"):
//  1. The levels are counted on every other pixel of every fourth row: enough for a histogram.
//  2. Otsu's dividing level splits the page's histogram in a dark and a light class; the paper is
//     the light class's most frequent level.
//  3. The edge band is a fiftieth of the page's width and height, at least 8 pixels.
#include "engine/model/Tones.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/VectorVariants.h"

namespace marvane::model {

namespace {

// The edge band holds a background when at least one in kBackgroundShareInverse of its pixels
// is clearly darker than the paper.
constexpr uint64_t kBackgroundShareInverse = 5;
// The edge band's width: a fiftieth of the page's, at least this many pixels (1 mm at 200 dpi).
constexpr uint32_t kEdgeBandShareInverse = 50;
constexpr uint32_t kEdgeBandPixels = 8;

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

}  // namespace

Tones EstimateTones(const PageRaster& page, LevelHistogram* levelsOut) {
    const uint32_t bandX = std::max<uint32_t>(kEdgeBandPixels, page.width / kEdgeBandShareInverse);
    const uint32_t bandY = std::max<uint32_t>(kEdgeBandPixels, page.height / kEdgeBandShareInverse);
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
    if (levelsOut != nullptr) *levelsOut = all;
    const std::array<uint64_t, 256> edges = edgeCount.Histogram();
    const uint32_t paper = Mode(all, DividingLevel(all), 256);
    const uint32_t darkerThanPaper = paper > kClearlyDarker ? paper - kClearlyDarker : 0;
    uint64_t edgeTotal = 0;
    uint64_t edgeDark = 0;
    for (uint32_t v = 0; v < 256; ++v) {
        edgeTotal += edges[v];
        if (v < darkerThanPaper) edgeDark += edges[v];
    }
    Tones tones;
    uint32_t ink = std::min(128u, darkerThanPaper);
    uint32_t background = 0;
    if (darkerThanPaper > 0 && edgeDark * kBackgroundShareInverse >= edgeTotal) {
        background = Mode(edges, 0, darkerThanPaper);
        ink = std::min((paper + background + 1) / 2, darkerThanPaper);
    }
    // Not paper: a third of the way from the paper down to the background, at least clearly
    // darker than the paper.
    const uint32_t depth = paper - std::min(paper, background);
    const uint32_t notPaper = paper - std::min(paper, std::max(kClearlyDarker, depth / 3));
    tones.inkBelow = std::max(ink, 1u);
    tones.paperBelow = std::max(notPaper, tones.inkBelow);
    tones.paper = paper;
    tones.background = background;
    return tones;
}

}  // namespace marvane::model
