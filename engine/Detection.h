// The stages of border removal, open to tests and benchmarks: side borders, top and bottom
// borders, and the small searches they are made of. RemoveBorders (RemoveBorders.h) runs them in
// order.
//
// Each stage is a template over its source of window counts (BlackCounts.h): BlackCountTable
// for real work, DirectBlackCounts for the plain reference. Both are instantiated in the engine.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/BlackCounts.h"
#include "engine/Engine.h"

namespace marvane {

/// Pages smaller than this are copied through unchanged: the searches need room for their
/// windows (the side traces reach 77 columns in from either edge, the bottom and top searches
/// need some 200 rows).
inline constexpr uint32_t kMinPageWidth = 78;
inline constexpr uint32_t kMinPageHeight = 200;

/// Side of the windows with which rows are traced near the side edges.
inline constexpr int64_t kTraceWindow = 6;

/// Window sides the engine can measure with; a window's count must fit in 32 bits.
inline constexpr uint32_t kMaxWindowSide = 65535;

/// Left and right edges of the kept columns and the rows between which the side border lines
/// run (-1 when no side line was found).
struct SideBorders {
    int64_t leftEdge = 0;   ///< first column kept
    int64_t rightEdge = 0;  ///< one past the last column kept
    int64_t sideTop = -1;
    int64_t sideBottom = -1;
    bool leftFound = false;  ///< the left edge search found the border's edge (no fallback)
    bool rightFound = false;
};

/// First kept row and the bound of the kept rows (the output is bottomEdge - topEdge + 1 rows
/// high, its last row white).
struct TopBottomBorders {
    int64_t topEdge = 0;
    int64_t bottomEdge = 0;
    /// A line was found there (the top or bottom line, the bottom scan's fall, or the side
    /// lines' extent), not a fallback margin or an assumed page height.
    bool topFound = false;
    bool bottomFound = false;
};

/// The page's work arrays, taken once per page, never per row or window.
struct EngineWork {
    EngineWork(uint32_t width, uint32_t height, MemoryBudget& budget);

    std::vector<double> rowProfile;      ///< per row: black share of the row's central half
    std::vector<uint32_t> windowCounts;  ///< black counts of the windows of one row
};

/// Finds the left and right edges and the extent of the side border lines. The page must be at
/// least kMinPageWidth wide.
template <typename Counts>
SideBorders FindSideBorders(const Counts& counts, const BorderSettings& settings, EngineWork& work);

/// Builds the row profile and finds the bottom and top border lines.
/// The page must be at least kMinPageHeight high.
template <typename Counts>
TopBottomBorders FindTopBottomBorders(const Counts& counts, const BorderSettings& settings,
                                      EngineWork& work);

/// The border columns traced in one row near the left and right edges, or -1 where the row
/// shows no clean dark-to-white step close to the edge.
struct RowTrace {
    int64_t left = -1;
    int64_t right = -1;
};

/// Traces one row with 6 x 6 windows: the best step from dark to white within reach of each
/// edge, kept when it lies within 15 columns of the edge.
template <typename Counts>
RowTrace TraceRow(const Counts& counts, int64_t leftEdge, int64_t rightEdge, int64_t row);

struct SideLineExtent {
    int64_t top = -1;     ///< row at which the side lines begin, or -1
    int64_t bottom = -1;  ///< row at which they end, or -1
};

/// Where the side lines begin and end, from the left and right traces (one entry per row, as
/// TraceRow gives them): runs of 8 traced rows, searched from the top and from the bottom of
/// either trace, one missing row inside a run bridged. A run found at row 0 counts as none.
SideLineExtent FindSideLineExtent(std::span<const int64_t> leftEdgeByRow,
                                  std::span<const int64_t> rightEdgeByRow);

struct BottomLine {
    bool found = false;
    int64_t bottomEdge = 0;  ///< when found: the row bound of the kept rows
};

/// The best-scoring thin dark band in the lower half of the row profile (one entry per page
/// row), scored against the rows above it.
BottomLine FindBottomLine(std::span<const double> rowProfile, const BorderSettings& settings);

/// True when row may hold the top line of a page whose bottom line is bottomEdge.
bool IsTopLineCandidate(int64_t row, int64_t bottomEdge);

struct TopLine {
    bool found = false;   ///< a top line was found, not assumed
    int64_t topEdge = 0;  ///< the first kept row
};

/// The first kept row: the best-scoring top line among the candidate rows, else the assumed
/// page height above a found bottom line, else a 10-row margin.
TopLine FindTopLine(std::span<const double> rowProfile, const BorderSettings& settings,
                    int64_t bottomEdge, bool bottomLineFound);
int64_t FindTopEdge(std::span<const double> rowProfile, const BorderSettings& settings,
                    int64_t bottomEdge, bool bottomLineFound);

/// Widens the kept rows by the side lines' extent; the side lines never shrink them.
TopBottomBorders MergeSideExtent(TopBottomBorders rows, const SideBorders& sides);

enum class WindowCounting {
    SummedTable,  ///< constant time per window; what RemoveBorders uses
    Direct,       ///< every pixel of every window visited, every row traced: the reference
};

struct EngineOptions {
    WindowCounting counting = WindowCounting::SummedTable;
    /// Bytes the engine may allocate for one page; going past it fails as running out of
    /// memory does.
    uint64_t memoryLimit = UINT64_MAX;
};

/// RemoveBorders with a choice of window counting and a memory limit. On OutOfMemory the
/// output is left as it was.
EngineStatus RemoveBordersWith(const PageRaster& input, const BorderSettings& settings,
                               PageRaster& output, const EngineOptions& options);

}  // namespace marvane
