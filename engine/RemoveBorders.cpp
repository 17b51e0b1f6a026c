// The engine's entry: find the border lines, merge them and crop the page.
#include <algorithm>
#include <new>
#include <stdexcept>

#include "engine/Detection.h"

namespace marvane {

namespace {

template <typename Page>
bool CanMeasure(const Page& page, const BorderSettings& settings) {
    // Zero-sized windows would never advance the row profile's column walk.
    auto usable = [](uint32_t side) { return side > 0 && side <= kMaxWindowSide; };
    return page.width >= kMinPageWidth && page.height >= kMinPageHeight &&
           usable(settings.edgeWindow) && usable(settings.profileWindow);
}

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

uint8_t WhiteByte(const BilevelPage& page) { return page.blackIsOne ? 0x00 : 0xFF; }

// Makes the bits after the last pixel of each row white.
void WhitenPadding(BilevelPage& page) {
    const uint32_t used = page.width % 8;
    if (used == 0) return;
    const auto padding = static_cast<uint8_t>(0xFF >> used);
    const uint64_t last = (uint64_t{page.width} + 7) / 8 - 1;
    for (uint64_t y = 0; y < page.height; ++y) {
        uint8_t& byte = page.bits[y * page.stride + last];
        byte = page.blackIsOne ? static_cast<uint8_t>(byte & ~padding)
                               : static_cast<uint8_t>(byte | padding);
    }
}

// Crop for bilevel pages: the kept columns of each kept row shifted to start a byte, then a
// white row.
BilevelPage Crop(const BilevelPage& input, const KeptArea& area, MemoryBudget& budget,
                 const EngineYield& yield) {
    const uint64_t left = static_cast<uint64_t>(area.sides.leftEdge);
    const uint64_t width = static_cast<uint64_t>(area.sides.rightEdge - area.sides.leftEdge);
    const uint64_t top = static_cast<uint64_t>(area.rows.topEdge);
    const uint64_t bottom = static_cast<uint64_t>(area.rows.bottomEdge);

    BilevelPage output;
    output.width = static_cast<uint32_t>(width);
    output.height = static_cast<uint32_t>(bottom - top + 1);
    output.stride = (width + 7) / 8;
    output.blackIsOne = input.blackIsOne;
    budget.Take(output.height, output.stride);
    output.bits.resize(output.height * output.stride, WhiteByte(input));
    if (yield) yield();

    const uint64_t firstByte = left / 8;
    const uint32_t shift = left % 8;
    for (uint64_t y = top; y < bottom; ++y) {
        const uint8_t* from = input.bits.data() + y * input.stride + firstByte;
        uint8_t* to = output.bits.data() + (y - top) * output.stride;
        if (shift == 0) {
            std::copy_n(from, output.stride, to);
            continue;
        }
        // The byte after the kept columns' last one may lie past the row; it is not needed then.
        const uint64_t available = input.stride - firstByte;
        for (uint64_t i = 0; i < output.stride; ++i) {
            const uint32_t next = i + 1 < available ? from[i + 1] : 0;
            to[i] = static_cast<uint8_t>(from[i] << shift | next >> (8 - shift));
        }
    }
    WhitenPadding(output);
    if (yield) yield();
    return output;
}

}  // namespace

PageRaster ToRaster(const BilevelPage& page) {
    PageRaster raster;
    raster.width = page.width;
    raster.height = page.height;
    raster.pixels.resize(uint64_t{page.width} * page.height);
    uint32_t* out = raster.pixels.data();
    for (uint64_t y = 0; y < page.height; ++y) {
        const uint8_t* bits = page.bits.data() + y * page.stride;
        for (uint64_t x = 0; x < page.width; ++x) {
            const bool set = (bits[x / 8] >> (7 - x % 8) & 1) != 0;
            *out++ = set == page.blackIsOne ? 0xFF000000u : kWhitePixel;
        }
    }
    return raster;
}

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
            if (options.counting == WindowCounting::SummedTable && TableCanCount(settings)) {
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

EngineStatus RemoveBorders(const BilevelPage& input, const BorderSettings& settings,
                           BilevelPage& output, const EngineYield& yield) {
    try {
        MemoryBudget budget;
        if (!CanMeasure(input, settings)) {
            BilevelPage copy;
            copy.width = input.width;
            copy.height = input.height;
            copy.stride = (uint64_t{input.width} + 7) / 8;
            copy.blackIsOne = input.blackIsOne;
            copy.bits.resize(copy.height * copy.stride);
            for (uint64_t y = 0; y < input.height; ++y) {
                std::copy_n(input.bits.data() + y * input.stride, copy.stride,
                            copy.bits.data() + y * copy.stride);
            }
            WhitenPadding(copy);
            output = std::move(copy);
            return EngineStatus::Ok;
        }
        if (!TableCanCount(settings)) {
            // Windows too large for the table: counted pixel by pixel on the page's raster.
            const PageRaster raster = ToRaster(input);
            PageRaster cropped;
            const EngineStatus status = RemoveBorders(raster, settings, cropped, yield);
            if (status != EngineStatus::Ok) return status;
            BilevelPage packed;
            packed.width = cropped.width;
            packed.height = cropped.height;
            packed.stride = (uint64_t{cropped.width} + 7) / 8;
            packed.blackIsOne = input.blackIsOne;
            packed.bits.assign(packed.height * packed.stride, WhiteByte(input));
            for (uint64_t y = 0; y < cropped.height; ++y) {
                for (uint64_t x = 0; x < cropped.width; ++x) {
                    if (IsBlack(cropped.pixels[y * cropped.width + x])) {
                        packed.bits[y * packed.stride + x / 8] ^=
                            static_cast<uint8_t>(0x80 >> (x % 8));
                    }
                }
            }
            output = std::move(packed);
            return EngineStatus::Ok;
        }

        KeptArea area;
        {
            EngineWork work(input.width, input.height, budget);
            const BlackCountTable table(input, budget);
            area = Detect(table, settings, work, yield);
        }
        BilevelPage cropped = Crop(input, area, budget, yield);
        output = std::move(cropped);
        return EngineStatus::Ok;
    } catch (const std::bad_alloc&) {
        return EngineStatus::OutOfMemory;
    } catch (const std::length_error&) {
        return EngineStatus::OutOfMemory;
    }
}

}  // namespace marvane
