// The engine's entry: find the border lines, merge them and crop the page.
#include "engine/RemoveBorders.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "engine/BorderModel.h"
#include "engine/CropSteps.h"
#include "engine/Detection.h"

namespace marvane {

namespace {

// Decides which rectangle of a page to keep and cuts it out. The RemoveBorders entries go through
// Run and the MeasureCrop entries through MeasureOnly; both call Measure, which turns black counts
// into border lines and those into a CropDecision. Outside the exact mode a border model then
// replaces the rectangle to be written. Exceptions for lack of memory travel up to WithinMemory,
// so results are assigned only after the work that can run out of memory.
template <typename Page>
bool CanMeasure(const Page& page, const BorderSettings& settings) {
    // Zero-sized windows would never advance the row profile's column walk.
    auto usable = [](uint32_t side) { return side > 0 && side <= kMaxWindowSide; };
    // The limits themselves pass: a page of 78 x 200 is measured, one of 77 x 200 is not. The
    // largest window, 65535 x 65535, holds 4294836225 pixels, which still fits in 32 bits.
    return page.width >= kMinPageWidth && page.height >= kMinPageHeight &&
           usable(settings.edgeWindow) && usable(settings.profileWindow);
}

// The trace window counts too, since the side traces use it whatever the settings say. With the
// default settings the largest of the three is the edge window, 20.
bool TableCanCount(const BorderSettings& settings) {
    const uint64_t largestWindow =
        std::max({static_cast<uint64_t>(kTraceWindow), uint64_t{settings.edgeWindow},
                  uint64_t{settings.profileWindow}});
    return largestWindow <= BlackCountTable::kMaxWindow;
}

struct KeptArea {
    SideBorders sides;
    TopBottomBorders rows;
};

// The sides must be found first because MergeSideExtent widens the rows by their extent. Both
// searches share the same work arrays.
template <typename Counts>
KeptArea Detect(const Counts& counts, const BorderSettings& settings, EngineWork& work) {
    KeptArea area;
    area.sides = FindSideBorders(counts, settings, work);
    area.rows = MergeSideExtent(FindTopBottomBorders(counts, settings, work), area.sides);
    return area;
}

// Narrows the signed 64-bit edges to unsigned, so they must be non-negative by now. The order is
// left, top, right, bottom, with right and bottom one past the kept pixels.
CropRect RectOf(const KeptArea& area) {
    return {static_cast<uint32_t>(area.sides.leftEdge), static_cast<uint32_t>(area.rows.topEdge),
            static_cast<uint32_t>(area.sides.rightEdge),
            static_cast<uint32_t>(area.rows.bottomEdge)};
}

// The sides on which the rules found a line rather than falling back to a margin.
SideSet LinesOf(const KeptArea& area) {
    SideSet lines;
    if (area.sides.leftFound) lines.Add(Side::Left);
    if (area.rows.topFound) lines.Add(Side::Top);
    if (area.sides.rightFound) lines.Add(Side::Right);
    if (area.rows.bottomFound) lines.Add(Side::Bottom);
    return lines;
}

// Leaves measured unset, which is how Run knows to copy the page through. The written rectangle is
// the whole page, and each side counts as cut at the page's own edge.
template <typename Page>
CropDecision Unmeasured(const Page& page) {
    CropDecision decision;
    decision.written = {0, 0, page.width, page.height};
    for (SideCut& side : decision.sides) side.kind = CutKind::Edge;
    return decision;
}

// The written rectangle starts equal to the measured one. That is final in the exact mode;
// otherwise ApplyModel replaces it.
CropDecision Measured(const KeptArea& area) {
    CropDecision decision;
    const CropRect rect = RectOf(area);
    decision.measured = rect;
    decision.lines = LinesOf(area);
    decision.written = rect;
    return decision;
}

// Leaves measured and lines alone, so the decision still shows what the rules found beside what
// the model chose.
void ApplyModel(const ModelCrop& model, CropDecision& decision) {
    decision.written = model.written;
    decision.guardedSides = model.guardedSides;
    decision.border = model.border;
    decision.sides = model.sides;
    decision.resolution = model.resolution;
}

CropDecision Measure(const PageRaster& input, const BorderSettings& settings,
                     const EngineOptions& options, const CropMode& mode, MemoryBudget& budget) {
    if (!CanMeasure(input, settings)) return Unmeasured(input);
    KeptArea area;
    {
        // The work arrays and the count table go before the output is taken, which keeps
        // the peak at the larger of the two rather than their sum.
        EngineWork work(input.width, input.height, budget);
        // Windows too large for the table fall back to direct counting even when the table was
        // asked for.
        if (options.counting == WindowCounting::SummedTable && TableCanCount(settings)) {
            const BlackCountTable table(input, budget);
            area = Detect(table, settings, work);
        } else {
            area = Detect(DirectBlackCounts(input), settings, work);
        }
    }
    CropDecision decision = Measured(area);
    if (!mode.exact) {
        // Measured has just set decision.measured, so the dereference holds. The model starts from
        // the rules' rectangle and the sides where they found a line.
        ApplyModel(ModelCropOf(input, *decision.measured, decision.lines, mode.resolution, budget),
                   decision);
        // Must follow ApplyModel, which stores the resolution the model used. The flag is set when
        // that differs from the one the mode asked for.
        decision.resolutionFromPage = decision.resolution != mode.resolution;
    }
    return decision;
}

}  // namespace

const char* CutKindName(CutKind kind) {
    switch (kind) {
        case CutKind::Border:
            return "border";
        case CutKind::Rules:
            return "rules";
        case CutKind::Guarded:
            return "guarded";
        case CutKind::Edge:
            break;
    }
    // Reached for Edge and for a value outside the enum. With no default case, compilers can warn
    // when a new kind is not handled.
    return "edge";
}

PageRaster ToRaster(const BilevelPage& page) {
    PageRaster raster;
    raster.width = page.width;
    raster.height = page.height;
    raster.pixels.resize(uint64_t{page.width} * page.height);
    uint32_t* out = raster.pixels.data();
    for (uint64_t y = 0; y < page.height; ++y) {
        const uint8_t* bits = page.bits.data() + y * page.stride;
        for (uint64_t x = 0; x < page.width; ++x) {
            // Pixel 10 is bit 5 of byte 1. A bit equal to blackIsOne is black, so one comparison
            // serves both polarities. Padding is never read, as x stops at the width.
            const bool set = (bits[x / 8] >> (7 - x % 8) & 1) != 0;
            *out++ = set == page.blackIsOne ? 0xFF000000u : kWhitePixel;
        }
    }
    return raster;
}

namespace {

// The options are unnamed because the counting choice is not used here: the table is used whenever
// it can hold the windows.
CropDecision Measure(const BilevelPage& input, const BorderSettings& settings, const EngineOptions&,
                     const CropMode& mode, MemoryBudget& budget) {
    if (!CanMeasure(input, settings)) return Unmeasured(input);
    if (!TableCanCount(settings)) {
        // Windows too large for the table: counted pixel by pixel on the page's raster.
        const PageRaster raster = ToRaster(input);
        MemoryBudget unlimited;
        // The raster overload gets the same answer from TableCanCount and so counts directly. Its
        // budget is separate from the caller's, but a failed allocation still reaches
        // WithinMemory.
        return Measure(raster, settings, EngineOptions{}, mode, unlimited);
    }
    KeptArea area;
    {
        // As on a raster, the rules' table and work arrays go before the model's cells come.
        EngineWork work(input.width, input.height, budget);
        const BlackCountTable table(input, budget);
        area = Detect(table, settings, work);
    }
    CropDecision decision = Measured(area);
    if (!mode.exact) {
        ApplyModel(ModelCropOf(input, *decision.measured, decision.lines, mode.resolution, budget),
                   decision);
        decision.resolutionFromPage = decision.resolution != mode.resolution;
    }
    return decision;
}

template <typename Page>
EngineStatus Run(const Page& input, const BorderSettings& settings, Page& output,
                 const EngineOptions& options, const CropOptions& crop) {
    return WithinMemory([&] {
        MemoryBudget budget(options.memoryLimit);
        const CropDecision decision = Measure(input, settings, options, crop.mode, budget);
        // An unmeasured page goes to CopyThrough, so it gets no extra white row.
        Page result = decision.measured ? CropTo(input, decision.written, budget)
                                        : CopyThrough(input, budget);
        // Nothing may read input after this, since output may be the same object. The decision is
        // reported last, so a failure while measuring or cropping leaves both of the caller's
        // objects as they were.
        output = std::move(result);
        if (crop.decision) *crop.decision = decision;
    });
}

template <typename Page>
EngineStatus MeasureOnly(const Page& page, const BorderSettings& settings, const CropMode& mode,
                         CropDecision& decision) {
    return WithinMemory([&] {
        MemoryBudget budget;
        // Held in a local first, so that running out of memory while measuring leaves the caller's
        // decision unchanged.
        const CropDecision measured = Measure(page, settings, EngineOptions{}, mode, budget);
        decision = measured;
    });
}

}  // namespace

// A row of windows has at most one window per column; the edge searches take theirs in blocks
// of up to 64 columns.
EngineWork::EngineWork(uint32_t width, uint32_t height, MemoryBudget& budget)
    : rowProfile(budget.Array<double>(height, 0.0)),
      windowCounts(budget.Array<uint32_t>(uint64_t{width} + 64)) {}

// The default CropOptions mean the exact mode with no decision reported, so only the counting and
// the memory limit vary.
EngineStatus RemoveBordersWith(const PageRaster& input, const BorderSettings& settings,
                               PageRaster& output, const EngineOptions& options) {
    return Run(input, settings, output, options, CropOptions{});
}

EngineStatus RemoveBorders(const PageRaster& input, const BorderSettings& settings,
                           PageRaster& output) {
    return Run(input, settings, output, EngineOptions{}, CropOptions{});
}

EngineStatus RemoveBorders(const BilevelPage& input, const BorderSettings& settings,
                           BilevelPage& output) {
    return Run(input, settings, output, EngineOptions{}, CropOptions{});
}

// The caller chooses the mode and where the decision goes; counting stays with the table and the
// memory limit at its maximum.
EngineStatus RemoveBorders(const PageRaster& input, const BorderSettings& settings,
                           PageRaster& output, const CropOptions& options) {
    return Run(input, settings, output, EngineOptions{}, options);
}

EngineStatus RemoveBorders(const BilevelPage& input, const BorderSettings& settings,
                           BilevelPage& output, const CropOptions& options) {
    return Run(input, settings, output, EngineOptions{}, options);
}

EngineStatus MeasureCrop(const PageRaster& page, const BorderSettings& settings,
                         const CropMode& mode, CropDecision& decision) {
    return MeasureOnly(page, settings, mode, decision);
}

EngineStatus MeasureCrop(const BilevelPage& page, const BorderSettings& settings,
                         const CropMode& mode, CropDecision& decision) {
    return MeasureOnly(page, settings, mode, decision);
}

// Works from the dimensions alone, without a page. A total too large for 64 bits stays at
// UINT64_MAX instead of wrapping to a small figure that would look affordable.
uint64_t MeasureWorkingBytes(uint32_t width, uint32_t height, const CropMode& mode) {
    const auto plus = [](uint64_t a, uint64_t b) {
        return a > UINT64_MAX - b ? UINT64_MAX : a + b;
    };
    // Testing a first avoids dividing by zero. With both sides at 2^32, b exceeds UINT64_MAX / a,
    // so the result is capped.
    const auto times = [](uint64_t a, uint64_t b) {
        return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
    };
    const uint64_t w = width;
    const uint64_t h = height;
    // The rules' work arrays (EngineWork) and the two levels of the count table.
    const uint64_t work = plus(h * sizeof(double), (w + 64) * sizeof(uint32_t));
    // One byte per cell for the first level and two for the second, which has a cell per 8
    // columns. A page 800 wide and 1000 high needs 801801 + 202202 = 1004003 bytes, and 11456 more
    // for the work arrays.
    const uint64_t table =
        plus(times(h + 1, w + 1), times(times(h + 1, w / 8 + 1), sizeof(uint16_t)));
    const uint64_t rules = plus(work, table);
    if (mode.exact) return rules;
    // The larger of the two, not the sum, because Measure releases the table and the work arrays
    // before the model runs.
    return std::max(rules, ModelWorkingBytes(w, h, ModelResolutionBound(w, h, mode.resolution)));
}

}  // namespace marvane
