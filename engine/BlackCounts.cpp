#include "engine/BlackCounts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "engine/VectorVariants.h"

namespace marvane {

void MemoryBudget::Take(uint64_t count, uint64_t elementSize) {
    if (elementSize != 0 && count > left_ / elementSize) throw std::bad_alloc();
    left_ -= count * elementSize;
}

uint64_t DirectBlackCounts::Black(uint64_t row, uint64_t column, uint64_t size) const {
    const uint64_t width = raster_.width;
    const uint32_t* pixels = raster_.pixels.data();
    uint64_t black = 0;
    for (uint64_t y = row; y < row + size; ++y) {
        const uint32_t* line = pixels + y * width;
        for (uint64_t x = column; x < column + size; ++x) {
            if (IsBlack(line[x])) ++black;
        }
    }
    return black;
}

void DirectBlackCounts::CountRow(uint64_t row, uint64_t first, uint64_t n, uint64_t size,
                                 uint64_t step, Count* out) const {
    const bool rowFits = row + size <= raster_.height;
    for (uint64_t k = 0; k < n; ++k) {
        const uint64_t column = first + k * step;
        out[k] = static_cast<Count>(
            rowFits && column + size <= raster_.width ? Black(row, column, size) : size * size);
    }
}

namespace {

void PrefetchForReading(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

uint64_t LoadLittleEndian(const uint8_t* bytes) {
    uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, sizeof word);
    } else {
        for (int k = 0; k < 8; ++k) word |= uint64_t{bytes[k]} << (8 * k);
    }
    return word;
}

void StoreLittleEndian(uint8_t* bytes, uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, &word, sizeof word);
    } else {
        for (int k = 0; k < 8; ++k) bytes[k] = static_cast<uint8_t>(word >> (8 * k));
    }
}

// flags[x] = 1 where pixel x is black, else 0.
MARVANE_VECTOR_VARIANTS
void MarkBlack(const uint32_t* line, uint64_t width, uint8_t* flags) {
    for (uint64_t x = 0; x < width; ++x) flags[x] = (line[x] << 8) == 0;
}

// sum = above + add, entry by entry, wrapping.
MARVANE_VECTOR_VARIANTS
void AddRow(const uint8_t* above, const uint8_t* add, uint8_t* sum, uint64_t count) {
    for (uint64_t x = 0; x < count; ++x) sum[x] = static_cast<uint8_t>(above[x] + add[x]);
}

void AddRow(const uint16_t* above, const uint16_t* add, uint16_t* sum, uint64_t count) {
    for (uint64_t x = 0; x < count; ++x) sum[x] = static_cast<uint16_t>(above[x] + add[x]);
}

}  // namespace

BlackCountTable::BlackCountTable(const PageRaster& raster, MemoryBudget& budget)
    : width_(raster.width),
      height_(raster.height),
      raster_(&raster),
      bilevel_(nullptr),
      withinStride_(uint64_t{raster.width} + 1),
      blockStride_(uint64_t{raster.width} / kBlock + 1) {
    Allocate(budget);
    const uint64_t width = raster.width;

    // One row of the page at a time: its black flags, for each column the flags of its block
    // to the left of it, and for each block bound the flags of the whole row before it; each
    // table row is the one above it plus these.
    std::vector<uint8_t> flags = budget.Array<uint8_t>(width + kBlock);
    std::vector<uint8_t> within = budget.Array<uint8_t>(withinStride_ + kBlock);
    std::vector<uint16_t> blocks = budget.Array<uint16_t>(blockStride_);
    const uint64_t fullBlocks = width / kBlock;
    for (uint64_t y = 0; y < raster.height; ++y) {
        MarkBlack(raster.pixels.data() + y * width, width, flags.data());
        uint16_t run = 0;
        blocks[0] = 0;
        for (uint64_t b = 0; b < fullBlocks; ++b) {
            // Eight flags read as one little-endian word, times 0x0101...01: every byte then
            // holds the flags up to and including its own, the top byte the block's total.
            // Shifted up one byte, every byte holds the flags before its own.
            const uint64_t word =
                LoadLittleEndian(flags.data() + b * kBlock) * 0x0101010101010101ull;
            StoreLittleEndian(within.data() + b * kBlock, word << 8);
            run = static_cast<uint16_t>(run + (word >> 56));
            blocks[b + 1] = run;
        }
        uint8_t tail = 0;  // the last, partial block; the column bound width ends it
        for (uint64_t x = fullBlocks * kBlock; x < width; ++x) {
            within[x] = tail;
            tail = static_cast<uint8_t>(tail + flags[x]);
        }
        within[width] = tail;
        AppendRow(y, within.data(), blocks.data());
    }
}

namespace {

// For every byte of black bits (the first pixel in the top bit), the black pixels before each
// of its eight pixels, one per byte of a little-endian word: what the flags of a raster's
// block give above.
struct BlackBefore {
    std::array<uint64_t, 256> words{};
    BlackBefore() {
        for (uint32_t bits = 0; bits < 256; ++bits) {
            uint64_t word = 0;
            uint32_t before = 0;
            for (uint32_t k = 0; k < 8; ++k) {
                word |= uint64_t{before} << (8 * k);
                before += bits >> (7 - k) & 1;
            }
            words[bits] = word;
        }
    }
};

}  // namespace

BlackCountTable::BlackCountTable(const BilevelPage& page, MemoryBudget& budget)
    : width_(page.width),
      height_(page.height),
      raster_(nullptr),
      bilevel_(&page),
      withinStride_(uint64_t{page.width} + 1),
      blockStride_(uint64_t{page.width} / kBlock + 1) {
    static const BlackBefore kBefore;
    Allocate(budget);
    const uint64_t width = page.width;
    std::vector<uint8_t> within = budget.Array<uint8_t>(withinStride_ + kBlock);
    std::vector<uint16_t> blocks = budget.Array<uint16_t>(blockStride_);
    const uint64_t fullBlocks = width / kBlock;
    const uint8_t flip = page.blackIsOne ? 0x00 : 0xFF;  // turns black bits into set bits
    for (uint64_t y = 0; y < page.height; ++y) {
        const uint8_t* row = page.bits.data() + y * page.stride;
        uint16_t run = 0;
        blocks[0] = 0;
        for (uint64_t b = 0; b < fullBlocks; ++b) {
            const auto black = static_cast<uint8_t>(row[b] ^ flip);
            const uint64_t before = kBefore.words[black];
            StoreLittleEndian(within.data() + b * kBlock, before);
            // The block's total: the black pixels before its last pixel, and that pixel.
            run = static_cast<uint16_t>(run + (before >> 56) + (black & 1));
            blocks[b + 1] = run;
        }
        uint8_t tail = 0;
        for (uint64_t x = fullBlocks * kBlock; x < width; ++x) {
            within[x] = tail;
            tail = static_cast<uint8_t>(tail + ((row[x / kBlock] ^ flip) >> (7 - x % kBlock) & 1));
        }
        within[width] = tail;
        AppendRow(y, within.data(), blocks.data());
    }
}

void BlackCountTable::Allocate(MemoryBudget& budget) {
    const uint64_t rows = uint64_t{height_} + 1;
    budget.Take(rows, withinStride_);
    budget.Take(rows, blockStride_ * sizeof(uint16_t));
    // Every entry is written as the rows are added, so neither block is cleared first.
    within_ = std::make_unique_for_overwrite<uint8_t[]>(rows * withinStride_);
    blocks_ = std::make_unique_for_overwrite<uint16_t[]>(rows * blockStride_);
    std::fill(within_.get(), within_.get() + withinStride_, uint8_t{0});
    std::fill(blocks_.get(), blocks_.get() + blockStride_, uint16_t{0});
}

void BlackCountTable::AppendRow(uint64_t y, const uint8_t* within, const uint16_t* blocks) {
    const uint8_t* withinAbove = within_.get() + y * withinStride_;
    const uint16_t* blocksAbove = blocks_.get() + y * blockStride_;
    AddRow(withinAbove, within, within_.get() + (y + 1) * withinStride_, withinStride_);
    AddRow(blocksAbove, blocks, blocks_.get() + (y + 1) * blockStride_, blockStride_);
}

uint64_t BlackCountTable::Black(uint64_t row, uint64_t column, uint64_t size) const {
    if (size > kMaxWindow) {
        if (raster_) return DirectBlackCounts(*raster_).Black(row, column, size);
        uint64_t black = 0;
        const uint8_t flip = bilevel_->blackIsOne ? 0x00 : 0xFF;
        for (uint64_t y = row; y < row + size; ++y) {
            const uint8_t* bits = bilevel_->bits.data() + y * bilevel_->stride;
            for (uint64_t x = column; x < column + size; ++x) {
                black += (bits[x / kBlock] ^ flip) >> (7 - x % kBlock) & 1;
            }
        }
        return black;
    }
    const uint8_t* withinTop = within_.get() + row * withinStride_;
    const uint8_t* withinBottom = withinTop + size * withinStride_;
    const uint16_t* blocksTop = blocks_.get() + row * blockStride_;
    const uint16_t* blocksBottom = blocksTop + size * blockStride_;
    const uint64_t end = column + size;
    const uint64_t first = column / kBlock;
    const uint64_t last = end / kBlock;
    const uint16_t blocks = static_cast<uint16_t>(blocksBottom[last] - blocksTop[last] -
                                                  blocksBottom[first] + blocksTop[first]);
    const uint8_t before = static_cast<uint8_t>(withinBottom[column] - withinTop[column]);
    const uint8_t upToEnd = static_cast<uint8_t>(withinBottom[end] - withinTop[end]);
    return uint64_t{blocks} - before + upToEnd;
}

void BlackCountTable::Prefetch(int64_t row, uint64_t first, uint64_t n, uint64_t size,
                               uint64_t step) const {
    if (row < 0 || n == 0 || static_cast<uint64_t>(row) + size > height_) return;
    const uint64_t last = std::min<uint64_t>(first + (n - 1) * step + size, width_);
    if (first > last) return;
    const uint64_t top = static_cast<uint64_t>(row);
    for (const uint64_t r : {top, top + size}) {
        const uint8_t* within = within_.get() + r * withinStride_;
        for (uint64_t c = first; c < last; c += 64) PrefetchForReading(within + c);
        PrefetchForReading(within + last);
        const uint16_t* blocks = blocks_.get() + r * blockStride_;
        PrefetchForReading(blocks + first / kBlock);
        PrefetchForReading(blocks + last / kBlock);
    }
}

MARVANE_VECTOR_VARIANTS
void BlackCountTable::CountRow(uint64_t row, uint64_t first, uint64_t n, uint64_t size,
                               uint64_t step, Count* out) const {
    const uint64_t width = width_;
    uint64_t fitting = 0;
    if (row + size <= height_ && first + size <= width) {
        fitting = std::min(n, (width - size - first) / step + 1);
    }
    std::fill(out + fitting, out + n, static_cast<Count>(size * size));
    if (fitting == 0) return;

    const uint8_t* withinTop = within_.get() + row * withinStride_;
    const uint8_t* withinBottom = withinTop + size * withinStride_;
    const uint16_t* blocksTop = blocks_.get() + row * blockStride_;
    const uint16_t* blocksBottom = blocksTop + size * blockStride_;
    // The window's rows, black pixels left of column x: whole blocks plus the part of x's own
    // block; a window's count is the difference of two of these, modulo 2^16.
    auto strip = [&](uint64_t x) {
        const uint64_t b = x / kBlock;
        return static_cast<uint16_t>(blocksBottom[b] - blocksTop[b] +
                                     static_cast<uint8_t>(withinBottom[x] - withinTop[x]));
    };
    if (size % step == 0) {
        // The windows' bounds fall on the same columns, window k's right bound being window
        // k + size / step's left one: each bound is worked out once.
        const uint64_t apart = size / step;
        constexpr uint64_t kChunk = 128;
        std::array<uint16_t, kChunk + kMaxWindow> strips;
        for (uint64_t done = 0; done < fitting; done += kChunk) {
            const uint64_t count = std::min(kChunk, fitting - done);
            const uint64_t from = first + done * step;
            const uint64_t bounds = count + apart;
            if (step == 1) {
                // Block by block, so that each block's whole-block part is read once; whole
                // blocks in the middle eight columns at a time.
                const uint64_t to = from + bounds;
                uint64_t x = from;
                auto partial = [&](uint64_t end) {
                    // With nothing left, x may be the bound past the last block.
                    if (x >= end) return;
                    const uint64_t b = x / kBlock;
                    const auto blocks = static_cast<uint16_t>(blocksBottom[b] - blocksTop[b]);
                    for (; x < end; ++x) {
                        strips[x - from] = static_cast<uint16_t>(
                            blocks + static_cast<uint8_t>(withinBottom[x] - withinTop[x]));
                    }
                };
                partial(std::min(to, (x + kBlock - 1) / kBlock * kBlock));
                for (; x + kBlock <= to; x += kBlock) {
                    const uint64_t b = x / kBlock;
                    const auto blocks = static_cast<uint16_t>(blocksBottom[b] - blocksTop[b]);
                    uint16_t* target = strips.data() + (x - from);
                    for (uint64_t k = 0; k < kBlock; ++k) {
                        target[k] = static_cast<uint16_t>(
                            blocks + static_cast<uint8_t>(withinBottom[x + k] - withinTop[x + k]));
                    }
                }
                partial(to);
            } else {
                for (uint64_t j = 0; j < bounds; ++j) strips[j] = strip(from + j * step);
            }
            for (uint64_t k = 0; k < count; ++k) {
                out[done + k] = static_cast<uint16_t>(strips[k + apart] - strips[k]);
            }
        }
    } else {
        for (uint64_t k = 0; k < fitting; ++k) {
            const uint64_t c = first + k * step;
            out[k] = static_cast<uint16_t>(strip(c + size) - strip(c));
        }
    }
}

WindowRatios::WindowRatios(uint64_t size) : area_(static_cast<double>(size * size)) {
    if (size == 0 || size > kMaxLookupWindow) return;
    lookup_.resize(size * size + 1);
    for (uint64_t black = 0; black <= size * size; ++black) {
        lookup_[black] = static_cast<double>(black) / area_;
    }
}

}  // namespace marvane
