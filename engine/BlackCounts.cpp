#include "engine/BlackCounts.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace marvane {

void MemoryBudget::Take(uint64_t count, uint64_t elementSize) {
    if (elementSize != 0 && count > m_left / elementSize) throw std::bad_alloc();
    m_left -= count * elementSize;
}

uint64_t DirectBlackCounts::Black(uint64_t row, uint64_t column, uint64_t size) const {
    const uint64_t width = m_raster.width;
    const uint32_t* pixels = m_raster.pixels.data();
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
    const bool rowFits = row + size <= m_raster.height;
    for (uint64_t k = 0; k < n; ++k) {
        const uint64_t column = first + k * step;
        out[k] = static_cast<Count>(rowFits && column + size <= m_raster.width
                                        ? Black(row, column, size)
                                        : size * size);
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

// Black pixels in each prefix of one row: prefix[x] counts pixels 0 to x. The counts must stay
// below 2^16, i.e. the row at most 65535 pixels wide.
//
// The 0/1 flags of eight pixels, read as one little-endian word, times 0x0101...01 give every
// byte the count of the flags up to it, so the running total moves once per eight pixels
// instead of once per pixel; the bytes are then spread into four 16-bit lanes per word.
void CountRowPrefixes(const uint32_t* line, uint64_t width, uint8_t* flags, uint16_t* prefix) {
    for (uint64_t x = 0; x < width; ++x) flags[x] = (line[x] << 8) == 0;
    uint64_t run = 0;
    uint64_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 8 <= width; x += 8) {
            uint64_t word;
            std::memcpy(&word, flags + x, sizeof word);
            word *= 0x0101010101010101ull;
            const uint64_t base = run * 0x0001000100010001ull;
            uint64_t low = word & 0xFFFFFFFFull;
            uint64_t high = word >> 32;
            low = (low | low << 16) & 0x0000FFFF0000FFFFull;
            low = (low | low << 8) & 0x00FF00FF00FF00FFull;
            high = (high | high << 16) & 0x0000FFFF0000FFFFull;
            high = (high | high << 8) & 0x00FF00FF00FF00FFull;
            low += base;
            high += base;
            std::memcpy(prefix + x, &low, sizeof low);
            std::memcpy(prefix + x + 4, &high, sizeof high);
            run += word >> 56;
        }
    }
    for (; x < width; ++x) {
        run += flags[x];
        prefix[x] = static_cast<uint16_t>(run);
    }
}

}  // namespace

BlackCountTable::BlackCountTable(const PageRaster& raster, MemoryBudget& budget)
    : m_raster(raster), m_stride(uint64_t{raster.width} + 1) {
    const uint64_t width = raster.width;
    const uint64_t rows = uint64_t{raster.height} + 1;
    budget.Take(rows, m_stride * sizeof(uint16_t));
    // Every entry is written below, so the block is not cleared first.
    m_table = std::make_unique_for_overwrite<uint16_t[]>(rows * m_stride);
    std::fill(m_table.get(), m_table.get() + m_stride, uint16_t{0});

    // Row by row: each entry is the one above it plus the count of its own row's prefix. The
    // entries wrap at 2^16 on purpose (see the class comment).
    uint16_t* above = m_table.get();
    if (width <= 0xFFFF) {
        std::vector<uint8_t> flags = budget.Array<uint8_t>(width);
        std::vector<uint16_t> prefix = budget.Array<uint16_t>(width);
        for (uint64_t y = 0; y < raster.height; ++y) {
            uint16_t* current = above + m_stride;
            CountRowPrefixes(raster.pixels.data() + y * width, width, flags.data(),
                             prefix.data());
            current[0] = 0;
            for (uint64_t x = 0; x < width; ++x) {
                current[x + 1] = static_cast<uint16_t>(above[x + 1] + prefix[x]);
            }
            above = current;
        }
        return;
    }
    for (uint64_t y = 0; y < raster.height; ++y) {
        const uint32_t* line = raster.pixels.data() + y * width;
        uint16_t* current = above + m_stride;
        current[0] = 0;
        uint16_t run = 0;
        for (uint64_t x = 0; x < width; ++x) {
            run = static_cast<uint16_t>(run + ((line[x] & 0x00FFFFFFu) == 0));
            current[x + 1] = static_cast<uint16_t>(above[x + 1] + run);
        }
        above = current;
    }
}

uint64_t BlackCountTable::Black(uint64_t row, uint64_t column, uint64_t size) const {
    if (size > kMaxWindow) return DirectBlackCounts(m_raster).Black(row, column, size);
    const uint16_t* top = m_table.get() + row * m_stride + column;
    const uint16_t* bottom = top + size * m_stride;
    return static_cast<uint16_t>(bottom[size] - top[size] - bottom[0] + top[0]);
}

void BlackCountTable::Prefetch(int64_t row, uint64_t first, uint64_t n, uint64_t size,
                               uint64_t step) const {
    if (row < 0 || n == 0 || static_cast<uint64_t>(row) + size > m_raster.height) return;
    const uint64_t last = std::min<uint64_t>(first + (n - 1) * step + size, m_raster.width);
    if (first > last) return;
    const uint16_t* top = m_table.get() + static_cast<uint64_t>(row) * m_stride;
    const uint16_t* bottom = top + size * m_stride;
    constexpr uint64_t kLine = 64 / sizeof(uint16_t);
    for (uint64_t c = first; c <= last; c += kLine) {
        PrefetchForReading(top + c);
        PrefetchForReading(bottom + c);
    }
    PrefetchForReading(top + last);
    PrefetchForReading(bottom + last);
}

void BlackCountTable::CountRow(uint64_t row, uint64_t first, uint64_t n, uint64_t size,
                               uint64_t step, Count* out) const {
    const uint64_t width = m_raster.width;
    uint64_t fitting = 0;
    if (row + size <= m_raster.height && first + size <= width) {
        fitting = std::min(n, (width - size - first) / step + 1);
    }
    if (fitting > 0) {
        const uint16_t* top = m_table.get() + row * m_stride + first;
        const uint16_t* bottom = top + size * m_stride;
        if (step == 1) {
            for (uint64_t k = 0; k < fitting; ++k) {
                out[k] = static_cast<uint16_t>(bottom[k + size] - top[k + size] - bottom[k] +
                                               top[k]);
            }
        } else {
            for (uint64_t k = 0; k < fitting; ++k) {
                const uint64_t c = k * step;
                out[k] = static_cast<uint16_t>(bottom[c + size] - top[c + size] - bottom[c] +
                                               top[c]);
            }
        }
    }
    std::fill(out + fitting, out + n, static_cast<Count>(size * size));
}

WindowRatios::WindowRatios(uint64_t size) : m_area(static_cast<double>(size * size)) {
    if (size == 0 || size > BlackCountTable::kMaxWindow) return;
    m_lookup.resize(size * size + 1);
    for (uint64_t black = 0; black <= size * size; ++black) {
        m_lookup[black] = static_cast<double>(black) / m_area;
    }
}

}  // namespace marvane
