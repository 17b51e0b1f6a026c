// The engine's entry: find the border lines, merge them and crop the page.
#include <algorithm>
#include <new>
#include <stdexcept>

#include "engine/Detection.h"

namespace marvane {

namespace {

bool CanMeasure(const PageRaster& page, const BorderSettings& settings) {
    // Zero-sized windows would never advance the row profile's column walk.
    auto usable = [](uint32_t side) { return side > 0 && side <= kMaxWindowSide; };
    return page.width >= kMinPageWidth && page.height >= kMinPageHeight &&
           usable(settings.edgeWindow) && usable(settings.profileWindow);
}

struct KeptArea {
    SideBorders sides;
    TopBottomBorders rows;
};

template <typename Counts>
KeptArea Detect(const Counts& counts, const BorderSettings& settings, EngineWork& work,
                const EngineYield& yield) {
    KeptArea area;
    area.sides = FindSideBorders(counts, settings, work, yield);
    area.rows = MergeSideExtent(FindTopBottomBorders(counts, settings, work, yield), area.sides);
    return area;
}

// Copies input columns [left, right) of rows [top, bottom) into a new raster that has one white
// row more at the bottom. The rows are appended rather than copied over a white fill, so each
// output byte is written once.
PageRaster Crop(const PageRaster& input, const KeptArea& area, MemoryBudget& budget,
                const EngineYield& yield) {
    const uint64_t left = static_cast<uint64_t>(area.sides.leftEdge);
    const uint64_t width = static_cast<uint64_t>(area.sides.rightEdge - area.sides.leftEdge);
    const uint64_t top = static_cast<uint64_t>(area.rows.topEdge);
    const uint64_t bottom = static_cast<uint64_t>(area.rows.bottomEdge);
    const uint64_t height = bottom - top + 1;

    PageRaster output;
    output.width = static_cast<uint32_t>(width);
    output.height = static_cast<uint32_t>(height);
    budget.Take(height, width * sizeof(uint32_t));
    output.pixels.reserve(width * height);
    if (yield) yield();

    const uint64_t stride = input.width;
    for (uint64_t y = top; y < bottom; ++y) {
        const uint32_t* row = input.pixels.data() + y * stride + left;
        output.pixels.insert(output.pixels.end(), row, row + width);
    }
    output.pixels.resize(width * height, kWhitePixel);
    if (yield) yield();
    return output;
}

}  // namespace

// A row of windows has at most one window per column; the edge searches take theirs in blocks
// of up to 64 columns.
EngineWork::EngineWork(uint32_t width, uint32_t height, MemoryBudget& budget)
    : rowProfile(budget.Array<double>(height, 0.0)),
      windowCounts(budget.Array<uint32_t>(uint64_t{width} + 64)) {}

EngineStatus RemoveBordersWith(const PageRaster& input, const BorderSettings& settings,
                               PageRaster& output, const EngineYield& yield,
                               const EngineOptions& options) {
    try {
        MemoryBudget budget(options.memoryLimit);
        if (!CanMeasure(input, settings)) {
            budget.Take(input.pixels.size(), sizeof(uint32_t));
            PageRaster copy = input;
            output = std::move(copy);
            return EngineStatus::Ok;
        }

        KeptArea area;
        {
            // The work arrays and the count table go before the output is taken, which keeps
            // the peak at the larger of the two rather than their sum.
            EngineWork work(input.width, input.height, budget);
            const uint64_t largestWindow =
                std::max({static_cast<uint64_t>(kTraceWindow), uint64_t{settings.edgeWindow},
                          uint64_t{settings.profileWindow}});
            if (options.counting == WindowCounting::SummedTable &&
                largestWindow <= BlackCountTable::kMaxWindow) {
                const BlackCountTable table(input, budget);
                area = Detect(table, settings, work, yield);
            } else {
                area = Detect(DirectBlackCounts(input), settings, work, yield);
            }
        }
        PageRaster cropped = Crop(input, area, budget, yield);
        output = std::move(cropped);
        return EngineStatus::Ok;
    } catch (const std::bad_alloc&) {
        return EngineStatus::OutOfMemory;
    } catch (const std::length_error&) {
        return EngineStatus::OutOfMemory;
    }
}

EngineStatus RemoveBorders(const PageRaster& input, const BorderSettings& settings,
                           PageRaster& output, const EngineYield& yield) {
    return RemoveBordersWith(input, settings, output, yield, EngineOptions{});
}

}  // namespace marvane
