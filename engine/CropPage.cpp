// Cropping a page to a rectangle, and copying a page through unmeasured.
#include <algorithm>
#include <new>
#include <stdexcept>

#include "engine/CropSteps.h"

namespace marvane {

namespace {

// Builds output pages by one of two routes: the kept rectangle plus a white row, or a plain copy
// of the page. CropPage and ApplyCrop both end in CropOrCopy, which picks the route from the
// decision, builds into a local page and hands it over last. Raster rows are copied as whole
// pixels, while bilevel rows are shifted to a byte boundary and have their padding whitened
// afterwards.
uint8_t WhiteByte(const BilevelPage& page) { return page.blackIsOne ? 0x00 : 0xFF; }

// Makes the bits after the last pixel of each row white.
void WhitenPadding(BilevelPage& page) {
    // Pixels held by a row's last byte. At width 13 this is 5, so padding is 0xFF >> 5 = 0x07 and
    // last is byte 1. Width 0 also returns here, before last could wrap below zero.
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

// A corrected page holds exactly its rectangle: the white row CropTo adds goes again.
void DropLastRow(PageRaster& page) {
    --page.height;
    page.pixels.resize(size_t{page.width} * page.height);
}

// The stride is unchanged, so cutting the tail of bits removes exactly one row. The height must be
// at least 1, which CropTo's extra row gives.
void DropLastRow(BilevelPage& page) {
    --page.height;
    page.bits.resize(size_t{page.stride} * page.height);
}

template <typename Page>
EngineStatus CropOrCopy(const Page& input, const CropDecision& decision, Page& output) {
    return WithinMemory([&] {
        MemoryBudget budget;
        // A corrected decision is cropped even when nothing was measured. When the page is copied
        // through, decision.written is not read.
        Page result = decision.measured || decision.corrected
                          ? CropTo(input, decision.written, budget)
                          : CopyThrough(input, budget);
        if (decision.corrected) DropLastRow(result);
        // Moved in only once the page is complete, so a throw above leaves output alone and output
        // may be the same object as input.
        output = std::move(result);
    });
}

}  // namespace

// The rows are appended rather than copied over a white fill, so each output byte is written
// once.
PageRaster CropTo(const PageRaster& input, const CropRect& rect, MemoryBudget& budget) {
    const uint64_t left = rect.left;
    const uint64_t width = rect.right - rect.left;
    // Widened to 64 bits so that the added row cannot wrap. Rows 10 to 110 give 101: 100 copied
    // and one white.
    const uint64_t height = uint64_t{rect.bottom} - rect.top + 1;

    PageRaster output;
    output.width = static_cast<uint32_t>(width);
    output.height = static_cast<uint32_t>(height);
    budget.Take(height, width * sizeof(uint32_t));
    // Room for the white row as well, so neither the inserts nor the final resize reallocate.
    output.pixels.reserve(width * height);

    const uint64_t stride = input.width;
    for (uint64_t y = rect.top; y < rect.bottom; ++y) {
        const uint32_t* row = input.pixels.data() + y * stride + left;
        output.pixels.insert(output.pixels.end(), row, row + width);
    }
    // The loop appended height - 1 rows, so this adds exactly the white one.
    output.pixels.resize(width * height, kWhitePixel);
    return output;
}

// The kept columns of each kept row shifted to start a byte, then a white row.
BilevelPage CropTo(const BilevelPage& input, const CropRect& rect, MemoryBudget& budget) {
    const uint64_t left = rect.left;
    const uint64_t width = rect.right - rect.left;

    BilevelPage output;
    output.width = static_cast<uint32_t>(width);
    output.height = rect.bottom - rect.top + 1;
    output.stride = (width + 7) / 8;
    output.blackIsOne = input.blackIsOne;
    budget.Take(output.height, output.stride);
    // The loop below never writes the last row, so it keeps this white fill.
    output.bits.resize(output.height * output.stride, WhiteByte(input));

    // With left = 13 the first kept pixel is in byte 1, 5 bits in. Each output byte then takes the
    // low 3 bits of one input byte and the high 5 of the next.
    const uint64_t firstByte = left / 8;
    const uint32_t shift = left % 8;
    for (uint64_t y = rect.top; y < rect.bottom; ++y) {
        const uint8_t* from = input.bits.data() + y * input.stride + firstByte;
        uint8_t* to = output.bits.data() + (y - rect.top) * output.stride;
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
    // The last byte of a row can carry pixels from right of the rectangle, which must not survive
    // as padding.
    WhitenPadding(output);
    return output;
}

PageRaster CopyThrough(const PageRaster& input, MemoryBudget& budget) {
    budget.Take(input.pixels.size(), sizeof(uint32_t));
    return input;
}

BilevelPage CopyThrough(const BilevelPage& input, MemoryBudget& budget) {
    BilevelPage copy;
    copy.width = input.width;
    copy.height = input.height;
    copy.stride = (uint64_t{input.width} + 7) / 8;
    copy.blackIsOne = input.blackIsOne;
    budget.Take(copy.height, copy.stride);
    copy.bits.resize(copy.height * copy.stride);
    // Copied row by row because the input's stride may be larger than the smallest one used here.
    for (uint64_t y = 0; y < input.height; ++y) {
        std::copy_n(input.bits.data() + y * input.stride, copy.stride,
                    copy.bits.data() + y * copy.stride);
    }
    WhitenPadding(copy);
    return copy;
}

// Filling in measured is what makes CropOrCopy crop rather than copy. The rectangle is used as
// given, so it must already meet CropTo's conditions.
EngineStatus CropPage(const PageRaster& input, const CropRect& rect, PageRaster& output) {
    CropDecision decision;
    decision.measured = rect;
    decision.written = rect;
    return CropOrCopy(input, decision, output);
}

EngineStatus CropPage(const BilevelPage& input, const CropRect& rect, BilevelPage& output) {
    CropDecision decision;
    decision.measured = rect;
    decision.written = rect;
    return CropOrCopy(input, decision, output);
}

EngineStatus ApplyCrop(const PageRaster& input, const CropDecision& decision, PageRaster& output) {
    return CropOrCopy(input, decision, output);
}

EngineStatus ApplyCrop(const BilevelPage& input, const CropDecision& decision,
                       BilevelPage& output) {
    return CropOrCopy(input, decision, output);
}

}  // namespace marvane
