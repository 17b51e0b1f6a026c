// Cell counts from bilevel bits: black pixels counted a byte, or eight bytes, at a time.
//
// Notes (docs/measuring.md, section 7, "Cells"):
//  1. A cell is a whole number of bytes wide, so each byte of a row falls in one cell.
//  2. Cells of one byte (8 pixels) count eight bytes at once in one word, a count to each byte,
//     summed over the cell's rows before they are spread to the cells.
//  3. The columns beside the paper's edge are counted eight at once, a pixel to each byte of a
//     word.
#include <array>
#include <bit>
#include <cstring>

#include "engine/model/Cells.h"

namespace marvane::model {

namespace {

// The number of bits set in each byte.
constexpr std::array<uint8_t, 256> kBitsSet = [] {
    std::array<uint8_t, 256> bits{};
    for (uint32_t v = 0; v < 256; ++v) bits[v] = static_cast<uint8_t>(std::popcount(v));
    return bits;
}();

// Each byte's eight bits spread over the eight bytes of a word: the first pixel's (the top bit)
// in the lowest byte.
constexpr std::array<uint64_t, 256> kSpreadBits = [] {
    std::array<uint64_t, 256> spread{};
    for (uint32_t v = 0; v < 256; ++v) {
        for (uint32_t k = 0; k < 8; ++k) spread[v] |= uint64_t{v >> (7 - k) & 1} << (8 * k);
    }
    return spread;
}();

}  // namespace

// Cells are a whole number of bytes wide, so each byte falls in one cell.
void BilevelCells::CountCells(uint32_t cell, uint64_t columns, std::vector<uint16_t>& ink,
                              std::vector<uint16_t>& /*notPaper*/) const {
    const uint64_t bytes = (uint64_t{page_.width} + 7) / 8;
    const uint32_t used = page_.width % 8;
    const auto lastMask = static_cast<uint8_t>(used == 0 ? 0xFF : 0xFF << (8 - used));
    const uint64_t bytesPerCell = cell / 8;
    const uint8_t flip = page_.blackIsOne ? 0x00 : 0xFF;
    if (bytesPerCell == 1) {
        CountByteCells(cell, ink, lastMask, flip);
        return;
    }
    for (uint64_t y = 0; y < page_.height; ++y) {
        const uint8_t* row = page_.bits.data() + y * page_.stride;
        uint16_t* line = ink.data() + y / cell * columns;
        for (uint64_t c = 0, b = 0; c < columns; ++c) {
            uint32_t black = 0;
            for (const uint64_t end = std::min(b + bytesPerCell, bytes); b < end; ++b) {
                uint8_t byte = row[b] ^ flip;
                if (b + 1 == bytes) byte &= lastMask;
                black += kBitsSet[byte];
            }
            line[c] = static_cast<uint16_t>(line[c] + black);
        }
    }
}

// Cells one byte wide: the black pixels of eight bytes are counted at once, a count to each
// byte, and summed over the cell's rows before they are spread to the cells.
void BilevelCells::CountByteCells(uint32_t cell, std::vector<uint16_t>& ink, uint8_t lastMask,
                                  uint8_t flip) const {
    const uint64_t bytes = (uint64_t{page_.width} + 7) / 8;
    const uint64_t words = bytes / 8;
    const uint64_t flips = flip == 0 ? 0 : ~uint64_t{0};
    // The last byte's padding bits, when that byte ends a word.
    uint64_t lastWordMask = ~uint64_t{0};
    if (words > 0 && bytes % 8 == 0) {
        const uint32_t lane = std::endian::native == std::endian::little ? 7 : 0;
        lastWordMask &= ~(uint64_t{0xFF} << (8 * lane)) | uint64_t{lastMask} << (8 * lane);
    }
    std::vector<uint64_t> sums(words, 0);
    for (uint64_t y = 0; y < page_.height; ++y) {
        const uint8_t* row = page_.bits.data() + y * page_.stride;
        uint16_t* line = ink.data() + y / cell * bytes;
        for (uint64_t w = 0; w < words; ++w) {
            uint64_t v;
            std::memcpy(&v, row + 8 * w, sizeof v);
            v ^= flips;
            if (w + 1 == words) v &= lastWordMask;
            v -= (v >> 1) & 0x5555555555555555u;
            v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
            sums[w] += (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        }
        for (uint64_t b = words * 8; b < bytes; ++b) {
            uint8_t byte = row[b] ^ flip;
            if (b + 1 == bytes) byte &= lastMask;
            line[b] = static_cast<uint16_t>(line[b] + kBitsSet[byte]);
        }
        // A cell is at most 8 rows here, so no byte of a sum passes 64.
        if ((y + 1) % cell != 0 && y + 1 != page_.height) continue;
        for (uint64_t w = 0; w < words; ++w) {
            for (uint32_t k = 0; k < 8; ++k) {
                const uint32_t lane = std::endian::native == std::endian::little ? k : 7 - k;
                line[8 * w + k] =
                    static_cast<uint16_t>(line[8 * w + k] + (sums[w] >> (8 * lane) & 0xFF));
            }
            sums[w] = 0;
        }
    }
}

// Each row's bytes of the columns x0 to x1 counted whole, the first and last masked to them.
uint64_t BilevelCells::Ink(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    if (x0 >= x1) return 0;
    const uint64_t first = x0 / 8;
    const uint64_t last = (x1 - 1) / 8;
    const auto firstMask = static_cast<uint8_t>(0xFF >> (x0 % 8));
    const auto lastMask = static_cast<uint8_t>(0xFF << (7 - (x1 - 1) % 8));
    const uint8_t flip = page_.blackIsOne ? 0x00 : 0xFF;
    uint64_t dark = 0;
    for (uint64_t y = y0; y < y1; ++y) {
        const uint8_t* row = page_.bits.data() + y * page_.stride;
        if (first == last) {
            dark += kBitsSet[(row[first] ^ flip) & firstMask & lastMask];
            continue;
        }
        dark += kBitsSet[(row[first] ^ flip) & firstMask];
        for (uint64_t b = first + 1; b < last; ++b) dark += kBitsSet[row[b] ^ flip];
        dark += kBitsSet[(row[last] ^ flip) & lastMask];
    }
    return dark;
}

// The black pixels in each column x0 <= x < x1 over rows y0 to y1, into counts[x - x0]. A
// row's bytes are spread a pixel to a byte of a word and added, so that eight columns are
// counted at once; the words are emptied before a byte of them could pass 255.
void BilevelCells::NotPaperColumns(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1,
                                   uint64_t* counts) const {
    std::fill(counts, counts + (x1 - x0), uint64_t{0});
    if (x0 >= x1) return;
    const uint64_t first = x0 / 8;
    const uint64_t bytes = (x1 - 1) / 8 - first + 1;
    const uint8_t flip = page_.blackIsOne ? 0x00 : 0xFF;
    std::vector<uint64_t> lanes(bytes, 0);
    const auto empty = [&] {
        for (uint64_t b = 0; b < bytes; ++b) {
            for (uint32_t k = 0; k < 8; ++k) {
                const uint64_t x = (first + b) * 8 + k;
                if (x >= x0 && x < x1) counts[x - x0] += lanes[b] >> (8 * k) & 0xFF;
            }
            lanes[b] = 0;
        }
    };
    uint32_t held = 0;
    for (uint64_t y = y0; y < y1; ++y) {
        const uint8_t* row = page_.bits.data() + y * page_.stride + first;
        for (uint64_t b = 0; b < bytes; ++b) lanes[b] += kSpreadBits[row[b] ^ flip];
        if (++held == 255) {
            empty();
            held = 0;
        }
    }
    empty();
}

void BilevelCells::InkRow(uint32_t y, uint8_t* ink) const {
    const uint8_t* row = page_.bits.data() + uint64_t{y} * page_.stride;
    const bool one = page_.blackIsOne;
    for (uint32_t x = 0; x < page_.width; ++x)
        ink[x] = ((row[x / 8] >> (7 - x % 8) & 1) != 0) == one;
}

}  // namespace marvane::model
