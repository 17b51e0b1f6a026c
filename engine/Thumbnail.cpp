#include "engine/Thumbnail.h"

#include <algorithm>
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

// The page's white pixels one by one; for thumbnails whose columns are narrower than a byte.
Thumbnail MakeThumbnailPixelByPixel(const BilevelPage& page, uint32_t size) {
    return Scale(
        page.width, page.height, size,
        [&](uint32_t y, const std::vector<uint32_t>& columnOf, std::vector<uint64_t>& sums) {
            const uint8_t* bits = page.bits.data() + page.stride * y;
            for (uint32_t x = 0; x < page.width; ++x) {
                const bool set = (bits[x / 8] >> (7 - x % 8)) & 1u;
                if (set == page.blackIsOne) continue;
                uint64_t* sum = sums.data() + size_t{columnOf[x]} * 3;
                sum[0] += 255;
                sum[1] += 255;
                sum[2] += 255;
            }
        });
}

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
    const Grid grid = MakeGrid(page.width, page.height, size);
    if (grid.width == 0) return Thumbnail{};
    // Where thumbnail columns are at least eight pixels wide, the pixels of one byte fall in one
    // column or two neighbouring ones: each byte's white pixels are counted through two masks
    // and a table, instead of pixel by pixel.
    struct ByteSplit {
        uint32_t column = 0;
        uint8_t first = 0;   ///< the byte's pixels in column
        uint8_t second = 0;  ///< those in column + 1
        // Pixels outside a mask that the table counts as white when black is a set bit.
        uint8_t firstOutside = 0;
        uint8_t secondOutside = 0;
    };
    const uint32_t bytes = (page.width + 7) / 8;
    std::vector<ByteSplit> splits(bytes);
    for (uint32_t b = 0; b < bytes; ++b) {
        ByteSplit& split = splits[b];
        split.column = grid.columnOf[b * 8];
        for (uint32_t x = b * 8; x < std::min(b * 8 + 8, page.width); ++x) {
            const auto bit = static_cast<uint8_t>(0x80u >> (x % 8));
            if (grid.columnOf[x] == split.column) {
                split.first |= bit;
            } else if (grid.columnOf[x] == split.column + 1) {
                split.second |= bit;
            } else {
                return MakeThumbnailPixelByPixel(page, size);
            }
        }
        if (page.blackIsOne) {
            split.firstOutside = static_cast<uint8_t>(8 - std::popcount(split.first));
            split.secondOutside = static_cast<uint8_t>(8 - std::popcount(split.second));
        }
    }
    uint8_t whiteBits[256];
    for (unsigned v = 0; v < 256; ++v) {
        whiteBits[v] = static_cast<uint8_t>(std::popcount(page.blackIsOne ? v ^ 0xFFu : v));
    }

    Thumbnail thumbnail;
    thumbnail.width = grid.width;
    thumbnail.height = grid.height;
    thumbnail.rgb.resize(size_t{grid.width} * grid.height * 3);
    std::vector<uint64_t> counts(grid.width);
    for (uint32_t x = 0; x < page.width; ++x) ++counts[grid.columnOf[x]];
    std::vector<uint64_t> white(size_t{grid.width} + 1);
    uint32_t y = 0;
    for (uint32_t row = 0; row < grid.height; ++row) {
        const auto end = static_cast<uint32_t>(uint64_t{row + 1} * page.height / grid.height);
        std::fill(white.begin(), white.end(), 0);
        const uint32_t step = BandStep(end - y);
        const uint32_t rows = (end - y + step - 1) / step;
        for (; y < end; y += step) {
            const uint8_t* bits = page.bits.data() + page.stride * y;
            for (uint32_t b = 0; b < bytes; ++b) {
                const ByteSplit& split = splits[b];
                white[split.column] += whiteBits[bits[b] & split.first] - split.firstOutside;
                white[split.column + 1] += whiteBits[bits[b] & split.second] - split.secondOutside;
            }
        }
        y = end;
        uint8_t* out = thumbnail.rgb.data() + size_t{row} * grid.width * 3;
        for (uint32_t x = 0; x < grid.width; ++x) {
            const uint64_t n = counts[x] * rows;
            const auto value = static_cast<uint8_t>((white[x] * 255 + n / 2) / n);
            out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = value;
        }
    }
    return thumbnail;
}

}  // namespace marvane
