// Top and bottom border detection.
//
// Notes:
//  1. The row profile gives every row the black share of its central half; a thin dark border
//     line shows up as a short band of high values. The bottom line is the best such band in
//     the lower part of the page, scored against the rows above it.
//  2. Without a bottom line, a scan of wide windows from the bottom upwards looks for the place
//     where the dark border gives way to page.
//  3. The top line is only looked for where a page of one of the two expected heights would
//     begin (1994 to 2080 rows or 1600 to 1630 rows above the bottom edge); without one, a page
//     of 2058 rows is assumed above a bottom line that lies low enough.
#include <optional>

#include "engine/Detection.h"

namespace marvane {

namespace {

constexpr int64_t kMargin = 10;  // fixed margin when no line is found

// Band sizes of the line scores; their reciprocals are applied as multiplications.
constexpr double kInvNear = 0.125;         // 8 rows
constexpr double kInvAbove = 1.0 / 46.0;   // 46 rows
constexpr double kInvAround = 1.0 / 38.0;  // 12 + 26 rows

double SumRows(std::span<const double> profile, int64_t first, int64_t last) {
    double sum = 0.0;
    for (int64_t i = first; i <= last; ++i) sum += profile[static_cast<size_t>(i)];
    return sum;
}

int64_t CountSteps(int64_t first, int64_t end, int64_t step) {
    return end > first ? (end - first + step - 1) / step : 0;
}

// Mean black share of the size x size windows of one row at the columns first, first + step,
// ... (n of them), summed from the left.
template <typename Counts>
double RowMean(const Counts& counts, const WindowRatios& ratios, int64_t row, int64_t first,
               int64_t n, int64_t size, int64_t step, uint32_t* scratch) {
    counts.CountRow(row, first, n, size, step, scratch);
    double sum = 0.0;
    for (int64_t k = 0; k < n; ++k) sum += ratios(scratch[k]);
    return sum / static_cast<double>(n);
}

template <typename Counts>
int64_t ScanBottomUp(const Counts& counts, const BorderSettings& settings, uint32_t* scratch) {
    const int64_t width = counts.Width();
    const int64_t height = counts.Height();
    const int64_t size = settings.edgeWindow;
    const int64_t first = width / 4;
    const int64_t n = CountSteps(first, 3 * width / 4, 4);
    const WindowRatios ratios(settings.edgeWindow);
    double prev = 0.0;
    double peak = 0.0;
    for (int64_t y = height - size - 1; y > height / 2; --y) {
        counts.Prefetch(y - kPrefetchRows, first, n, size, 4);
        const double m = RowMean(counts, ratios, y, first, n, size, 4, scratch);
        const bool sharpFall = m < 0.1 && prev > 0.15 && m < 0.2 * prev;
        const bool whiteAfterDark = m < 0.02 && peak > 0.3;
        if (sharpFall || whiteAfterDark) return y + size - 1;
        prev = m;
        if (m > peak) peak = m;
    }
    return height - kMargin;
}

}  // namespace

BottomLine FindBottomLine(std::span<const double> rowProfile, const BorderSettings& settings) {
    const int64_t height = static_cast<int64_t>(rowProfile.size());
    const int64_t end = height - static_cast<int64_t>(settings.profileWindow) - 51;
    BottomLine line;
    double best = 0.0;
    for (int64_t r = height / 2 + height / 8 + 50; r < end; ++r) {
        const double near = SumRows(rowProfile, r - 4, r + 3) * kInvNear;
        const double above = SumRows(rowProfile, r - 50, r - 5) * kInvAbove;
        const double score = near - 3.0 * above;
        if (score > best) {
            best = score;
            line.bottomEdge = r - 6;
            line.found = true;
        }
    }
    return line;
}

bool IsTopLineCandidate(int64_t row, int64_t bottomEdge) {
    const int64_t b = bottomEdge;
    const bool shortPage = b > 1630 && row >= b - 1630 && row <= b - 1600;
    bool tallPage = false;
    if (b > 2080) {
        tallPage = row >= b - 2080 && row <= b - 1994;
    } else if (b > 2040) {
        tallPage = row >= 0 && row <= b - 1994;
    }
    return tallPage || shortPage;
}

int64_t FindTopEdge(std::span<const double> rowProfile, const BorderSettings& settings,
                    int64_t bottomEdge, bool bottomLineFound) {
    const int64_t height = static_cast<int64_t>(rowProfile.size());
    const int64_t end = height / 4 - static_cast<int64_t>(settings.edgeWindow) - 30;
    double best = 0.0;
    std::optional<int64_t> bestTop;
    for (int64_t i = 16; i < end; ++i) {
        if (!IsTopLineCandidate(i, bottomEdge)) continue;
        const double near = SumRows(rowProfile, i - 4, i + 3) * kInvNear;
        const double around =
            (SumRows(rowProfile, i - 16, i - 5) + SumRows(rowProfile, i + 4, i + 29)) * kInvAround;
        const double score = near - around;
        if (score > best) {
            best = score;
            bestTop = i;
        }
    }
    if (bestTop) return *bestTop + 6;
    if (bottomLineFound && bottomEdge > 2066) return bottomEdge - 2058;
    return kMargin;
}

TopBottomBorders MergeSideExtent(TopBottomBorders rows, const SideBorders& sides) {
    if (sides.sideTop > 0 && sides.sideTop < rows.topEdge) rows.topEdge = sides.sideTop;
    if (sides.sideBottom > 0 && sides.sideBottom > rows.bottomEdge) {
        rows.bottomEdge = sides.sideBottom;
    }
    return rows;
}

template <typename Counts>
TopBottomBorders FindTopBottomBorders(const Counts& counts, const BorderSettings& settings,
                                      EngineWork& work) {
    const int64_t width = counts.Width();
    const int64_t height = counts.Height();
    const int64_t size = settings.profileWindow;
    const int64_t first = width / 4;
    const int64_t n = CountSteps(first, 3 * width / 4, size);
    const WindowRatios ratios(settings.profileWindow);
    uint32_t* scratch = work.windowCounts.data();
    std::vector<double>& profile = work.rowProfile;

    // Each row's value depends on that row alone, so the lower half, searched from the bottom
    // up, is filled top-down like the upper one: the table is then read in its memory order.
    auto fill = [&](int64_t from, int64_t to) {
        for (int64_t y = from; y < to; ++y) {
            counts.Prefetch(y + kPrefetchRows, first, n, size, size);
            profile[y] = RowMean(counts, ratios, y, first, n, size, size, scratch);
        }
    };
    fill(0, height / 2);
    fill(height / 2 + 1, height - size);

    TopBottomBorders result;
    const BottomLine line = FindBottomLine(profile, settings);
    if (line.found) result.bottomEdge = line.bottomEdge;

    if (!line.found) result.bottomEdge = ScanBottomUp(counts, settings, scratch);

    result.topEdge = FindTopEdge(profile, settings, result.bottomEdge, line.found);
    return result;
}

template TopBottomBorders FindTopBottomBorders(const BlackCountTable&, const BorderSettings&,
                                               EngineWork&);
template TopBottomBorders FindTopBottomBorders(const DirectBlackCounts&, const BorderSettings&,
                                               EngineWork&);

}  // namespace marvane
