#include "engine/Thumbnail.h"

#include <algorithm>
#include <array>
#include <bit>

namespace marvane {

namespace {

// The thumbnail's size and, for every page column, the thumbnail column it falls in.
struct Grid {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> columnOf;
};

Grid MakeGrid(uint32_t pageWidth, uint32_t pageHeight, uint32_t size) {
    Grid grid;
    if (pageWidth == 0 || pageHeight == 0 || size == 0) return grid;
    // The longer side becomes size (or stays as it is when shorter), the other keeps the shape.
    const uint32_t longer = std::max(pageWidth, pageHeight);
    const uint32_t across = std::min(size, longer);
    const auto scaled = [&](uint32_t side) {
        return static_cast<uint32_t>(
            std::clamp<uint64_t>((uint64_t{side} * across + longer / 2) / longer, 1, side));
    };
    grid.width = scaled(pageWidth);
    grid.height = scaled(pageHeight);
    grid.columnOf.resize(pageWidth);
    for (uint32_t x = 0; x < pageWidth; ++x) {
        grid.columnOf[x] = static_cast<uint32_t>(uint64_t{x} * grid.width / pageWidth);
    }
    return grid;
}

// Of a band of rows that make one thumbnail row, every row when the band is thin, every other
// row when it holds four or more: the picture stays the same to the eye at half the reading.
uint32_t BandStep(uint32_t bandRows) { return bandRows >= 4 ? 2 : 1; }

// Adds up the page's rows band by band (the rows that fall in one thumbnail row) through
// addRow(y, sums), which adds red, green and blue of row y's pixels into sums by column, and
// turns each band's sums into a thumbnail row.
template <typename AddRow>
Thumbnail Scale(uint32_t pageWidth, uint32_t pageHeight, uint32_t size, AddRow addRow) {
    const Grid grid = MakeGrid(pageWidth, pageHeight, size);
    Thumbnail thumbnail;
    if (grid.width == 0) return thumbnail;
    thumbnail.width = grid.width;
    thumbnail.height = grid.height;
    thumbnail.rgb.resize(size_t{grid.width} * grid.height * 3);
    std::vector<uint64_t> sums(size_t{grid.width} * 3);
    std::vector<uint64_t> counts(grid.width);
    for (uint32_t x = 0; x < pageWidth; ++x) ++counts[grid.columnOf[x]];
    uint32_t y = 0;
    for (uint32_t row = 0; row < grid.height; ++row) {
        const auto end = static_cast<uint32_t>(uint64_t{row + 1} * pageHeight / grid.height);
        std::fill(sums.begin(), sums.end(), 0);
        const uint32_t step = BandStep(end - y);
        const uint32_t rows = (end - y + step - 1) / step;
        for (; y < end; y += step) addRow(y, grid.columnOf, sums);
        y = end;
        uint8_t* out = thumbnail.rgb.data() + size_t{row} * grid.width * 3;
        for (uint32_t x = 0; x < grid.width; ++x) {
            const uint64_t n = counts[x] * rows;
            for (int c = 0; c < 3; ++c) {
                out[x * 3 + c] = static_cast<uint8_t>((sums[x * 3 + c] + n / 2) / n);
            }
        }
    }
    return thumbnail;
}

// The set bits of every byte value.
constexpr auto kSetBits = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(std::popcount(v));
    return table;
}();

}  // namespace

uint64_t ThumbnailWorkingBytes(uint32_t pageWidth, uint32_t size) {
    const uint64_t across = size;
    const uint64_t pixels = across * across;
    // Its pixels, the sums and counts of one row, and the column of every page column.
    return pixels * 3 + across * 5 * sizeof(uint64_t) + uint64_t{pageWidth} * sizeof(uint32_t);
}

Thumbnail MakeThumbnail(const PageRaster& page, uint32_t size) {
    return Scale(
        page.width, page.height, size,
        [&](uint32_t y, const std::vector<uint32_t>& columnOf, std::vector<uint64_t>& sums) {
            const uint32_t* pixels = page.pixels.data() + size_t{y} * page.width;
            for (uint32_t x = 0; x < page.width; ++x) {
                const uint32_t pixel = pixels[x];
                uint64_t* sum = sums.data() + size_t{columnOf[x]} * 3;
                sum[0] += pixel & 0xFFu;
                sum[1] += (pixel >> 8) & 0xFFu;
                sum[2] += (pixel >> 16) & 0xFFu;
            }
        });
}

Thumbnail MakeThumbnail(const BilevelPage& page, uint32_t size) {
    Grid grid = MakeGrid(page.width, page.height, size);
    if (grid.width == 0) return Thumbnail{};
    // A thumbnail column covers a run of page columns, which ends where the next begins: its
    // set pixels in a row are those before its end less those before its start, the set pixels
    // of the whole bytes before the end (a running count along the row) and of the end's byte
    // under a mask (none when the end falls between bytes). No branch on the page's content.
    struct End {
        uint32_t wholeBytes = 0;  ///< bytes wholly before the end
        uint32_t byte = 0;        ///< the byte the end falls in, or any byte of the row
        uint8_t mask = 0;         ///< its pixels before the end
    };
    const uint32_t bytes = (page.width + 7) / 8;
    std::vector<End> ends(grid.width);
    std::vector<uint64_t> counts(grid.width);
    for (uint32_t x = 0; x < page.width; ++x) ++counts[grid.columnOf[x]];
    uint32_t stop = 0;
    for (uint32_t x = 0; x < grid.width; ++x) {
        stop += static_cast<uint32_t>(counts[x]);
        ends[x].wholeBytes = stop / 8;
        ends[x].byte = std::min(stop / 8, bytes - 1);
        ends[x].mask = static_cast<uint8_t>(0xFF00u >> (stop % 8));
    }
    // The column table is not needed any more: its memory holds the running counts of a row.
    std::vector<uint32_t> inBytes = std::move(grid.columnOf);
    inBytes.resize(size_t{bytes} + 1);

    Thumbnail thumbnail;
    thumbnail.width = grid.width;
    thumbnail.height = grid.height;
    thumbnail.rgb.resize(size_t{grid.width} * grid.height * 3);
    std::vector<uint64_t> set(grid.width);
    uint32_t y = 0;
    for (uint32_t row = 0; row < grid.height; ++row) {
        const auto end = static_cast<uint32_t>(uint64_t{row + 1} * page.height / grid.height);
        std::fill(set.begin(), set.end(), 0);
        const uint32_t step = BandStep(end - y);
        const uint32_t rows = (end - y + step - 1) / step;
        for (; y < end; y += step) {
            const uint8_t* bits = page.bits.data() + page.stride * y;
            inBytes[0] = 0;
            for (uint32_t b = 0; b < bytes; ++b) inBytes[b + 1] = inBytes[b] + kSetBits[bits[b]];
            uint32_t before = 0;
            for (uint32_t x = 0; x < grid.width; ++x) {
                const End& e = ends[x];
                const uint32_t upTo = inBytes[e.wholeBytes] + kSetBits[bits[e.byte] & e.mask];
                set[x] += upTo - before;
                before = upTo;
            }
        }
        y = end;
        uint8_t* out = thumbnail.rgb.data() + size_t{row} * grid.width * 3;
        for (uint32_t x = 0; x < grid.width; ++x) {
            const uint64_t n = counts[x] * rows;
            const uint64_t white = page.blackIsOne ? n - set[x] : set[x];
            const auto value = static_cast<uint8_t>((white * 255 + n / 2) / n);
            out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = value;
        }
    }
    return thumbnail;
}

}  // namespace marvane
