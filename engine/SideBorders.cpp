// Left and right border detection.
//
// Notes:
//  1. The edge searches compare tall sample columns in the middle half of the page with a
//     narrow strip at the page's own side; the first column clearly lighter than the strip is
//     page. Every column mean is summed row by row from the top, in double precision, so the
//     result does not depend on how the columns are grouped for speed.
//  2. The row traces look for a clean dark-to-white step near each edge with 6 x 6 windows.
//     Most positions fail the two threshold tests by a wide margin, and whether they do can be
//     read from the integer black counts alone; only positions that may pass are scored in
//     floating point, in exactly the order that scoring every position would use.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/Detection.h"

namespace marvane {

namespace {

// Every distance below is in pixels and was chosen for one kind of page: a letter sheet (8.5 x
// 11 inches) scanned at 200 dpi, 1700 x 2200 pixels, inside a dark photocopy frame. None of them
// scales with the page's resolution.

// Columns traced on either side of an edge: 0.34 inch (8.6 mm) at 200 dpi, room for a dark run
// and a quiet run of 16 windows (each window one column on from the last) and the step between.
constexpr int64_t kTraceReach = 68;
constexpr int64_t kMaxTraced = 2 * kTraceReach;
// Windows in the dark and quiet runs around a step: 16 columns of 6 x 6 windows, which together
// reach over 21 columns (2.7 mm at 200 dpi).
constexpr int64_t kRunOf = 16;
// Windows in the step itself: 4 columns of windows, 9 columns of pixels, about a millimetre at
// 200 dpi: the fall from dark to light must happen within them.
constexpr int64_t kStepOf = 4;
// Columns trimmed on each side when no edge is found: 0.05 inch (1.3 mm) at 200 dpi.
constexpr int64_t kEdgeMargin = 10;
// Edges found fewer columns apart than this (5.85 inches at 200 dpi, well under the 8.5 of a
// letter sheet) are taken for a misreading of the text: the page is then only trimmed by the
// margin on either side.
constexpr int64_t kMinSpan = 1170;
// A traced row counts for a side line only when its step lies within 15 columns (0.075 inch,
// 1.9 mm at 200 dpi) of the edge found in the middle of the page.
constexpr int64_t kTraceTolerance = 15;
// The strips at the page's sides against which the edge searches compare: the windows of the
// left strip start at columns 0, 4, ... below 50 - E (with E = 20 they cover columns 0 to 47),
// those of the right strip at W - E - 1, W - E - 5, ... above W - 55 (columns W - 53 to W - 2).
// 48 to 52 columns, a quarter of an inch at 200 dpi, where a photocopy's dark frame lies.
constexpr int64_t kStripLimit = 50;
constexpr int64_t kRightStripLimit = 55;
// The strip's windows stand every 4 columns: 20-pixel windows overlap, so every column of the
// strip is still seen.
constexpr int64_t kStripStep = 4;
// The edge searches try columns up to a quarter of the page's width in from either side (425
// columns, 2.1 inches, on a 1700-pixel page): a border wider than that is not found.
constexpr int64_t kSearchQuarter = 4;
// Where a search stops at column c, the page begins 8 columns further in on the left (c + 8)
// and ends 9 columns short of the window's far side on the right (c + E - 9, c + 11 with E =
// 20): the dark frame's blurred inner edge, a few columns wide, is cut away with it.
constexpr int64_t kLeftDropInset = 8;
constexpr int64_t kRightDropInset = 9;
// A side line is a run of 8 traced rows (0.04 inch at 200 dpi), so that a letter or two showing
// a step by chance makes none; it begins or ends 8 rows beyond the row that completed the run.
constexpr int kRunLength = 8;
constexpr int64_t kRunReach = 8;

// The trace's threshold tests in black pixels of 6 x 6 windows: the step (4 windows) needs a
// share of at least 0.2, i.e. 28.8 of its 144 pixels, and the quiet run (16 windows) a share of
// at most 0.005, i.e. 2.88 of its 576 pixels. One pixel of slack on each side keeps rounding in
// the floating-point means from ever mattering; the exact tests follow for what passes.
constexpr uint64_t kStepMinBlack = 28;
constexpr uint64_t kQuietMaxBlack = 3;
// The same tests as shares: a step is at least 20 % black (an edge line or the frame), the page
// beside it at most 0.5 % (nearly white: no text within 21 columns of the edge).
constexpr double kStepMinShare = 0.2;
constexpr double kQuietMaxShare = 0.005;

// Mean black share of the E x E windows at the strip columns, over every row of the band,
// summed row by row and, within a row, in the order the columns are listed (first, first +
// step, ... or, when descending, the reverse).
template <typename Counts>
double StripMean(const Counts& counts, const WindowRatios& ratios, int64_t size, int64_t bandFirst,
                 int64_t bandEnd, int64_t lowest, int64_t n, bool descending, uint32_t* scratch) {
    double sum = 0.0;
    for (int64_t y = bandFirst; y < bandEnd; ++y) {
        counts.Prefetch(y + kPrefetchRows, lowest, n, size, kStripStep);
        counts.CountRow(y, lowest, n, size, kStripStep, scratch);
        if (descending) {
            for (int64_t k = n - 1; k >= 0; --k) sum += ratios(scratch[k]);
        } else {
            for (int64_t k = 0; k < n; ++k) sum += ratios(scratch[k]);
        }
    }
    return sum / static_cast<double>(n * (bandEnd - bandFirst));
}

// The first of the columns start, start + direction, ... (count of them) whose mean black share
// down the band falls below threshold. Columns are measured in blocks, row by row, so that the
// count source can answer a whole run of windows at once; each column's sum still runs from the
// top row down.
template <typename Counts>
std::optional<int64_t> FindDrop(const Counts& counts, const WindowRatios& ratios, int64_t size,
                                int64_t bandFirst, int64_t bandEnd, int64_t start, int64_t count,
                                int64_t direction, double threshold, uint32_t* scratch) {
    // The reference measures one column at a time, as the plain method would, so that its cost
    // stops with the search.
    constexpr int64_t kBlock = Counts::kReference ? 1 : 64;
    const double rows = static_cast<double>(bandEnd - bandFirst);
    for (int64_t done = 0; done < count; done += kBlock) {
        const int64_t n = std::min(kBlock, count - done);
        const int64_t lowest = direction > 0 ? start + done : start - done - (n - 1);
        std::array<double, kBlock> sums{};
        for (int64_t y = bandFirst; y < bandEnd; ++y) {
            counts.Prefetch(y + kPrefetchRows, lowest, n, size, 1);
            counts.CountRow(y, lowest, n, size, 1, scratch);
            if (direction > 0) {
                for (int64_t j = 0; j < n; ++j) sums[j] += ratios(scratch[j]);
            } else {
                for (int64_t j = 0; j < n; ++j) sums[j] += ratios(scratch[n - 1 - j]);
            }
        }
        for (int64_t j = 0; j < n; ++j) {
            if (sums[j] / rows < threshold) return start + direction * (done + j);
        }
    }
    return std::nullopt;
}

double RunMean(const uint32_t* counts, int64_t from, int64_t length, const WindowRatios& ratios) {
    double sum = 0.0;
    for (int64_t i = from; i < from + length; ++i) sum += ratios(counts[i]);
    return sum / static_cast<double>(length);
}

enum class Side { Left, Right };

// The position, among first ... last (indices into the traced counts), of the best dark-to-white
// step: dark at the position, quiet on the page side, the highest score winning and the first
// one among equals. Returns -1 when no position qualifies.
template <Side kSide, bool kScreen>
int64_t BestStep(const uint32_t* counts, int64_t tracedCount, int64_t first, int64_t last,
                 const WindowRatios& ratios) {
    // Screening: black pixels of the four windows from each index on (a run of 16 is four of
    // these), then one flag per position that may pass both tests.
    std::array<uint32_t, kMaxTraced> runOf4;
    std::array<uint8_t, kMaxTraced + 8> maybe{};
    if constexpr (kScreen) {
        for (int64_t i = 0; i + kStepOf <= tracedCount; ++i) {
            runOf4[i] = counts[i] + counts[i + 1] + counts[i + 2] + counts[i + 3];
        }
        for (int64_t p = first; p <= last; ++p) {
            const uint32_t quiet =
                kSide == Side::Left
                    ? runOf4[p + 4] + runOf4[p + 8] + runOf4[p + 12] + runOf4[p + 16]
                    : runOf4[p - 16] + runOf4[p - 12] + runOf4[p - 8] + runOf4[p - 4];
            maybe[p] = (runOf4[p] >= kStepMinBlack) & (quiet <= kQuietMaxBlack);
        }
    }
    double best = 0.0;
    int64_t bestAt = -1;
    for (int64_t p = first; p <= last; ++p) {
        if constexpr (kScreen) {
            // Eight flags at a time: most positions fail.
            uint64_t eight;
            std::memcpy(&eight, maybe.data() + p, sizeof eight);
            if (eight == 0) {
                p += 7;
                continue;
            }
            if (!maybe[p]) continue;
        }
        const double a = RunMean(counts, p - kRunOf, kRunOf, ratios);
        const double b = RunMean(counts, p, kStepOf, ratios);
        const double d = RunMean(counts, p + kStepOf, kRunOf, ratios);
        if constexpr (kSide == Side::Left) {
            const double score = (a - d) + b;
            if (score > best && d <= kQuietMaxShare && b >= kStepMinShare) {
                best = score;
                bestAt = p;
            }
        } else {
            const double score = (d - a) + b;
            if (score > best && a <= kQuietMaxShare && b >= kStepMinShare) {
                best = score;
                bestAt = p;
            }
        }
    }
    return bestAt;
}

int64_t KeepNear(int64_t traced, int64_t edge) {
    return traced < edge - kTraceTolerance || traced > edge + kTraceTolerance ? -1 : traced;
}

// Traces single rows near the two edges: the best dark-to-white step within reach of each
// edge, kept only when it lies close to the edge.
template <typename Counts>
class Tracer {
public:
    Tracer(const Counts& counts, int64_t leftEdge, int64_t rightEdge)
        : counts_(counts), leftEdge_(leftEdge), rightEdge_(rightEdge), ratios_(kTraceWindow) {
        // Both ranges lie inside the page on pages at least kMinPageWidth wide.
        const int64_t width = counts.Width();
        leftStart_ = std::max<int64_t>(leftEdge - kTraceReach, 0);
        leftCount_ = leftEdge + kTraceReach - leftStart_;
        // The last position scored: the step (4 windows) and the quiet run (16) reach 20 columns
        // past it, and the scan stops one short of what the traced columns would allow, at
        // leftEdge + 47.
        leftLast_ = leftEdge + kTraceReach - 21 - leftStart_;
        rightStart_ = rightEdge - kTraceReach;
        const int64_t rightEnd =
            rightEdge + kTraceReach < width ? rightEdge + kTraceReach : width - 1;
        rightCount_ = rightEnd - rightStart_;
        // As on the left: 20 columns of step and dark run past the position, less one.
        rightLast_ = rightEnd - 21 - rightStart_;
    }

    int64_t Left(int64_t row) {
        counts_.CountRow(row, leftStart_, leftCount_, kTraceWindow, 1, windows_.data());
        const int64_t at =
            BestStep<Side::Left, kScreen>(windows_.data(), leftCount_, kRunOf, leftLast_, ratios_);
        // The traced edge is the first column of paper: past the step's four 6 x 6 windows at
        // position to position + 3 (whose pixels end at position + 8) and a few more columns,
        // so that the step's blurred inner side stays out of the kept page.
        return at < 0 ? -1 : KeepNear(leftStart_ + at + 13, leftEdge_);
    }

    int64_t Right(int64_t row) {
        counts_.CountRow(row, rightStart_, rightCount_, kTraceWindow, 1, windows_.data());
        const int64_t at = BestStep<Side::Right, kScreen>(windows_.data(), rightCount_, kRunOf,
                                                          rightLast_, ratios_);
        // Here the step's windows begin the dark run, so the traced edge (one past the last
        // column of paper) lies a few columns before the position, clear of the step's lighter
        // inner side.
        return at < 0 ? -1 : KeepNear(rightStart_ + at - 3, rightEdge_);
    }

    // Asks for the table entries of a row that will be traced soon.
    void Expect(int64_t row) const {
        counts_.Prefetch(row, leftStart_, leftCount_, kTraceWindow, 1);
        counts_.Prefetch(row, rightStart_, rightCount_, kTraceWindow, 1);
    }

private:
    static constexpr bool kScreen = !Counts::kReference;

    const Counts& counts_;
    int64_t leftEdge_;
    int64_t rightEdge_;
    WindowRatios ratios_;
    std::array<uint32_t, kMaxTraced> windows_;
    int64_t leftStart_ = 0, leftCount_ = 0, leftLast_ = 0;
    int64_t rightStart_ = 0, rightCount_ = 0, rightLast_ = 0;
};

// The row at which a run of rows first, first + step, ... up to and including last reaches 8
// hits (traced values above 0), or -1. One missing row inside a run is bridged; two in a row
// start the count afresh.
template <typename Trace>
int64_t FindTraceRun(Trace& trace, int64_t first, int64_t last, int64_t step) {
    int hits = 0;
    int misses = 0;
    for (int64_t row = first; step > 0 ? row <= last : row >= last; row += step) {
        if (trace(row, step) > 0) {
            ++hits;
            misses = 0;
            if (hits == kRunLength) return row;
        } else if (++misses == 2) {
            hits = 0;
            misses = 0;
        }
    }
    return -1;
}

// Where the side lines begin and end, from traces called as trace(row, step) while the scans
// walk through the rows by step.
template <typename LeftTrace, typename RightTrace>
SideLineExtent FindExtent(LeftTrace& left, RightTrace& right, int64_t height) {
    // Side lines begin in the upper half of the page and end in the lower half.
    const int64_t halfH = height / 2;
    auto topOf = [&](auto& trace) {
        const int64_t row = FindTraceRun(trace, 0, halfH - 1, 1);
        return row < 0 ? -1 : row - kRunReach;
    };
    auto bottomOf = [&](auto& trace) {
        const int64_t row = FindTraceRun(trace, height - 1, halfH + 1, -1);
        return row < 0 ? -1 : row + kRunReach;
    };
    // Values of 0 and below stand for no run on that side.
    const int64_t topLeft = topOf(left);
    const int64_t topRight = topOf(right);
    const int64_t bottomLeft = bottomOf(left);
    const int64_t bottomRight = bottomOf(right);
    SideLineExtent extent;
    if (topLeft > 0 && topRight > 0) {
        extent.top = std::min(topLeft, topRight);
    } else if (topLeft > 0 || topRight > 0) {
        extent.top = std::max(topLeft, topRight);
    }
    if (bottomLeft > 0 || bottomRight > 0) extent.bottom = std::max(bottomLeft, bottomRight);
    return extent;
}

}  // namespace

SideLineExtent FindSideLineExtent(std::span<const int64_t> leftEdgeByRow,
                                  std::span<const int64_t> rightEdgeByRow) {
    auto left = [&](int64_t row, int64_t) { return leftEdgeByRow[static_cast<size_t>(row)]; };
    auto right = [&](int64_t row, int64_t) { return rightEdgeByRow[static_cast<size_t>(row)]; };
    return FindExtent(left, right, static_cast<int64_t>(leftEdgeByRow.size()));
}

template <typename Counts>
RowTrace TraceRow(const Counts& counts, int64_t leftEdge, int64_t rightEdge, int64_t row) {
    Tracer<Counts> tracer(counts, leftEdge, rightEdge);
    return {tracer.Left(row), tracer.Right(row)};
}

template <typename Counts>
SideBorders FindSideBorders(const Counts& counts, const BorderSettings& settings,
                            EngineWork& work) {
    const int64_t width = counts.Width();
    const int64_t height = counts.Height();
    const int64_t edgeWindow = settings.edgeWindow;
    // The edge searches sample the middle half of the page's rows (550 to 1649 of 2200), where
    // the text block lies, clear of the corners.
    const int64_t halfH = height / 2;
    const int64_t quarterH = height / 4;
    const int64_t bandFirst = halfH - quarterH;
    const int64_t bandEnd = halfH + quarterH;  // one past the band's last row
    const WindowRatios edgeRatios(settings.edgeWindow);
    uint32_t* scratch = work.windowCounts.data();

    int64_t leftStripCount = 0;
    for (int64_t c = 0; c < kStripLimit - edgeWindow; c += kStripStep) ++leftStripCount;
    const double leftStripMean = StripMean(counts, edgeRatios, edgeWindow, bandFirst, bandEnd, 0,
                                           leftStripCount, false, scratch);

    int64_t rightStripCount = 0;
    int64_t rightStripLowest = width - edgeWindow - 1;
    for (int64_t c = width - edgeWindow - 1; c > width - kRightStripLimit; c -= kStripStep) {
        ++rightStripCount;
        rightStripLowest = c;
    }
    const double rightStripMean = StripMean(counts, edgeRatios, edgeWindow, bandFirst, bandEnd,
                                            rightStripLowest, rightStripCount, true, scratch);

    SideBorders result;
    const int64_t leftFirst = kEdgeMargin;
    const std::optional<int64_t> leftDrop =
        FindDrop(counts, edgeRatios, edgeWindow, bandFirst, bandEnd, leftFirst,
                 std::max<int64_t>(0, width / kSearchQuarter - leftFirst), 1,
                 leftStripMean * settings.edgeDropFactor, scratch);
    result.leftEdge = leftDrop ? *leftDrop + kLeftDropInset : kEdgeMargin;
    result.leftFound = leftDrop.has_value();

    const int64_t rightFirst = width - edgeWindow - 1;
    const std::optional<int64_t> rightDrop =
        FindDrop(counts, edgeRatios, edgeWindow, bandFirst, bandEnd, rightFirst,
                 std::max<int64_t>(0, rightFirst - (width - width / kSearchQuarter)), -1,
                 rightStripMean * settings.edgeDropFactor, scratch);
    result.rightEdge = rightDrop ? *rightDrop + edgeWindow - kRightDropInset : width - kEdgeMargin;
    result.rightFound = rightDrop.has_value();

    if (result.leftEdge >= result.rightEdge || result.rightEdge - result.leftEdge < kMinSpan) {
        result = SideBorders{kEdgeMargin, width - kEdgeMargin};
    }

    // Each row's trace depends on that row alone, and the side line search stops at the first
    // run it finds, so rows are traced as the search reaches them: on a page with side lines
    // only the rows beyond their ends are measured. The reference traces every row first, as
    // the plain method does; the two give the same extent.
    Tracer<Counts> tracer(counts, result.leftEdge, result.rightEdge);
    SideLineExtent extent;
    if constexpr (Counts::kReference) {
        std::vector<int64_t> leftEdgeByRow(static_cast<size_t>(height));
        std::vector<int64_t> rightEdgeByRow(static_cast<size_t>(height));
        for (int64_t y = 0; y < height; ++y) {
            leftEdgeByRow[y] = tracer.Left(y);
            rightEdgeByRow[y] = tracer.Right(y);
        }
        extent = FindSideLineExtent(leftEdgeByRow, rightEdgeByRow);
    } else {
        auto left = [&](int64_t row, int64_t step) {
            tracer.Expect(row + step * kPrefetchRows);
            return tracer.Left(row);
        };
        auto right = [&](int64_t row, int64_t step) {
            tracer.Expect(row + step * kPrefetchRows);
            return tracer.Right(row);
        };
        extent = FindExtent(left, right, height);
    }
    result.sideTop = extent.top;
    result.sideBottom = extent.bottom;
    return result;
}

template RowTrace TraceRow(const BlackCountTable&, int64_t, int64_t, int64_t);
template RowTrace TraceRow(const DirectBlackCounts&, int64_t, int64_t, int64_t);
template SideBorders FindSideBorders(const BlackCountTable&, const BorderSettings&, EngineWork&);
template SideBorders FindSideBorders(const DirectBlackCounts&, const BorderSettings&, EngineWork&);

}  // namespace marvane
