#include "engine/BlackCounts.h"

#include <algorithm>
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
        out[k] = rowFits && column + size <= m_raster.width ? Black(row, column, size)
                                                            : size * size;
    }
}

BlackCountTable::BlackCountTable(const PageRaster& raster, MemoryBudget& budget)
    : m_raster(raster), m_stride(uint64_t{raster.width} + 1) {
    const uint64_t rows = uint64_t{raster.height} + 1;
    budget.Take(rows, m_stride * sizeof(uint16_t));
    // Every entry is written below, so the block is not cleared first.
    m_table = std::make_unique_for_overwrite<uint16_t[]>(rows * m_stride);
    std::fill(m_table.get(), m_table.get() + m_stride, uint16_t{0});

    // One pass, row by row: each entry is the one above it plus the running count of its own
    // row. The counters wrap at 2^16 on purpose (see the class comment).
    const uint64_t width = raster.width;
    uint16_t* above = m_table.get();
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
