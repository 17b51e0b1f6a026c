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

// Every distance below is in pixels and was chosen for one kind of page: a letter sheet (8.5 x
// 11 inches) scanned at 200 dpi, 1700 x 2200 pixels, inside a dark photocopy frame. None of them
// scales with the page's resolution; at 300 dpi each covers two thirds of the paper it covers at
// 200 dpi.

// Rows trimmed at the top or bottom when no line is found there: 0.05 inch (1.3 mm) at 200 dpi,
// a fixed trim of the outermost rows.
constexpr int64_t kMargin = 10;

// Band sizes of the line scores; their reciprocals are applied as multiplications.
// A border line is looked for as a band of 8 rows (0.04 inch, 1 mm, at 200 dpi: a thin line; a
// wide dark border fills the rows around the band too and scores less).
constexpr double kInvNear = 0.125;  // 8 rows
// The bottom line's band is compared with the 46 rows just above it (r - 50 .. r - 5, 0.23 inch
// or 6 mm at 200 dpi), which must be light.
constexpr double kInvAbove = 1.0 / 46.0;
// The top line's band is compared with the 12 rows just above it and the 26 just below it.
constexpr double kInvAround = 1.0 / 38.0;  // 12 + 26 rows

// The row profile and the bottom scan look at the central half of each row, columns W / 4 to
// 3W / 4: the text block of a page, away from the side borders.
constexpr int64_t kCentralFrom = 4;  // the central half begins at W / 4 ...
constexpr int64_t kCentralTo = 3;    // ... and ends before 3 W / 4

// The fall-back bottom scan measures its 20 x 20 windows every 4 columns: the windows overlap,
// so every pixel of the central half is still seen, at a quarter of the cost of every column.
constexpr int64_t kScanStep = 4;
// It stops at a sharp fall from dark to light: a row mean below 0.1 (10 % black) after one
// above 0.15, and below a fifth of it ...
constexpr double kFallBelow = 0.1;
constexpr double kFallFrom = 0.15;
constexpr double kFallFactor = 0.2;
// ... or at a row nearly white (below 2 % black) once a row of at least 30 % black, a border,
// was passed.
constexpr double kWhiteBelow = 0.02;
constexpr double kDarkPeak = 0.3;

// The bottom line lies in the lower part of the page: from 5/8 of the height plus 50 rows (row
// 1425 of 2200) down to 51 rows plus a profile window above the page's foot (row 2136 of 2200),
// so that the band and the 46 rows above it always lie inside the profile.
constexpr int64_t kBottomFromEighths = 8;  // the search begins H / 2 + H / 8 + 50 ...
constexpr int64_t kBottomFromRows = 50;
constexpr int64_t kBottomEndRows = 51;  // ... and ends before H - P - 51
// A band's score is its own mean less three times the mean of the rows above it: a line under
// a light strip scores high, a band among lines of text scores little or below zero.
constexpr double kAboveWeight = 3.0;
// The kept rows end 2 rows above the band (r - 4 .. r + 3), bound r - 6, so that the line's
// upper blur stays out of the page.
constexpr int64_t kBottomLineInset = 6;

// The top line is only looked for where a page of one of two heights, measured up from the
// bottom edge, would begin. 1994 to 2080 rows is 9.97 to 10.4 inches at 200 dpi, 1600 to 1630
// rows 8.0 to 8.15 inches: the two heights between top and bottom frame lines that the rules
// were made for. Both are pixel counts, so on a page at another
// resolution the top line is found only by chance.
constexpr int64_t kTallPageMin = 1994;
constexpr int64_t kTallPageMax = 2080;
constexpr int64_t kShortPageMin = 1600;
constexpr int64_t kShortPageMax = 1630;
// A bottom edge between 2041 and 2080 leaves room above it for only part of the tall range;
// from row 0 on.
constexpr int64_t kTallPagePartly = 2040;
// The top line search starts at row 16 (the band and the 12 rows above it fit inside the page)
// and stops 30 rows plus an edge window above the first quarter of the page.
constexpr int64_t kTopFirstRow = 16;
constexpr int64_t kTopEndRows = 30;
// The kept rows begin 2 rows below the top band (i - 4 .. i + 3), at i + 6, past the line's
// lower blur.
constexpr int64_t kTopLineInset = 6;
// Without a top line, a page 2058 rows high (10.29 inches at 200 dpi, inside the tall range) is
// assumed above a bottom line, when the bottom line lies low enough for that page to begin
// below row 8.
constexpr int64_t kAssumedPageRows = 2058;
constexpr int64_t kAssumedPageBelow = 2066;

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

// The bottom edge where the scan stops, or nothing when it runs out of rows.
template <typename Counts>
std::optional<int64_t> ScanBottomUp(const Counts& counts, const BorderSettings& settings,
                                    uint32_t* scratch) {
    const int64_t width = counts.Width();
    const int64_t height = counts.Height();
    const int64_t size = settings.edgeWindow;
    const int64_t first = width / kCentralFrom;
    const int64_t n = CountSteps(first, kCentralTo * width / kCentralFrom, kScanStep);
    const WindowRatios ratios(settings.edgeWindow);
    double prev = 0.0;
    double peak = 0.0;
    // From the first window that fits above the page's last row up to the middle of the page.
    for (int64_t y = height - size - 1; y > height / 2; --y) {
        counts.Prefetch(y - kPrefetchRows, first, n, size, kScanStep);
        const double m = RowMean(counts, ratios, y, first, n, size, kScanStep, scratch);
        const bool sharpFall = m < kFallBelow && prev > kFallFrom && m < kFallFactor * prev;
        const bool whiteAfterDark = m < kWhiteBelow && peak > kDarkPeak;
        // The border ends at the last row of the window that first showed page.
        if (sharpFall || whiteAfterDark) return y + size - 1;
        prev = m;
        if (m > peak) peak = m;
    }
    return std::nullopt;
}

}  // namespace

BottomLine FindBottomLine(std::span<const double> rowProfile, const BorderSettings& settings) {
    const int64_t height = static_cast<int64_t>(rowProfile.size());
    const int64_t end = height - static_cast<int64_t>(settings.profileWindow) - kBottomEndRows;
    BottomLine line;
    double best = 0.0;
    for (int64_t r = height / 2 + height / kBottomFromEighths + kBottomFromRows; r < end; ++r) {
        const double near = SumRows(rowProfile, r - 4, r + 3) * kInvNear;
        const double above = SumRows(rowProfile, r - 50, r - 5) * kInvAbove;
        const double score = near - kAboveWeight * above;
        if (score > best) {
            best = score;
            line.bottomEdge = r - kBottomLineInset;
            line.found = true;
        }
    }
    return line;
}

bool IsTopLineCandidate(int64_t row, int64_t bottomEdge) {
    const int64_t b = bottomEdge;
    const bool shortPage =
        b > kShortPageMax && row >= b - kShortPageMax && row <= b - kShortPageMin;
    bool tallPage = false;
    if (b > kTallPageMax) {
        tallPage = row >= b - kTallPageMax && row <= b - kTallPageMin;
    } else if (b > kTallPagePartly) {
        tallPage = row >= 0 && row <= b - kTallPageMin;
    }
    return tallPage || shortPage;
}

TopLine FindTopLine(std::span<const double> rowProfile, const BorderSettings& settings,
                    int64_t bottomEdge, bool bottomLineFound) {
    const int64_t height = static_cast<int64_t>(rowProfile.size());
    const int64_t end = height / 4 - static_cast<int64_t>(settings.edgeWindow) - kTopEndRows;
    double best = 0.0;
    std::optional<int64_t> bestTop;
    for (int64_t i = kTopFirstRow; i < end; ++i) {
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
    if (bestTop) return {true, *bestTop + kTopLineInset};
    if (bottomLineFound && bottomEdge > kAssumedPageBelow) {
        return {false, bottomEdge - kAssumedPageRows};
    }
    return {false, kMargin};
}

int64_t FindTopEdge(std::span<const double> rowProfile, const BorderSettings& settings,
                    int64_t bottomEdge, bool bottomLineFound) {
    return FindTopLine(rowProfile, settings, bottomEdge, bottomLineFound).topEdge;
}

TopBottomBorders MergeSideExtent(TopBottomBorders rows, const SideBorders& sides) {
    if (sides.sideTop > 0 && sides.sideTop < rows.topEdge) {
        rows.topEdge = sides.sideTop;
        rows.topFound = true;
    }
    if (sides.sideBottom > 0 && sides.sideBottom > rows.bottomEdge) {
        rows.bottomEdge = sides.sideBottom;
        rows.bottomFound = true;
    }
    return rows;
}

template <typename Counts>
TopBottomBorders FindTopBottomBorders(const Counts& counts, const BorderSettings& settings,
                                      EngineWork& work) {
    const int64_t width = counts.Width();
    const int64_t height = counts.Height();
    const int64_t size = settings.profileWindow;
    const int64_t first = width / kCentralFrom;
    // The profile's windows stand side by side, one window's width apart.
    const int64_t n = CountSteps(first, kCentralTo * width / kCentralFrom, size);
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
    result.bottomFound = line.found;
    if (line.found) result.bottomEdge = line.bottomEdge;
    if (!line.found) {
        const std::optional<int64_t> scanned = ScanBottomUp(counts, settings, scratch);
        result.bottomFound = scanned.has_value();
        result.bottomEdge = scanned.value_or(height - kMargin);
    }

    const TopLine top = FindTopLine(profile, settings, result.bottomEdge, line.found);
    result.topEdge = top.topEdge;
    result.topFound = top.found;
    return result;
}

template TopBottomBorders FindTopBottomBorders(const BlackCountTable&, const BorderSettings&,
                                               EngineWork&);
template TopBottomBorders FindTopBottomBorders(const DirectBlackCounts&, const BorderSettings&,
                                               EngineWork&);

}  // namespace marvane
