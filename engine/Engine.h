// Border removal engine: finds the dark border around a page image and crops it away.
// Pure computation: no files, no UI, no threads. Rows are top-down (row 0 at the top).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marvane {

/// A page in memory: width x height pixels, row-major, row 0 at the top.
/// A pixel packs red (bits 0-7), green (8-15), blue (16-23) and alpha (24-31).
/// A pixel is black when its red, green and blue bytes are all zero.
struct PageRaster {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;  // width * height values, one heap block

    uint32_t at(uint32_t y, uint32_t x) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline constexpr uint32_t kWhitePixel = 0xFFFFFFFFu;

inline bool IsBlack(uint32_t pixel) { return (pixel & 0x00FFFFFFu) == 0; }

/// The engine's fixed parameters. Declared in this order on purpose: it is the order of the
/// settings table the border rules are written against (edge window, profile window, white
/// threshold, drop factor), so that a braced list such as {20, 12, 0.0, 0.2} reads as that
/// table does; reordering would silently swap the two window sides or the two shares.
struct BorderSettings {
    uint32_t edgeWindow = 20;     ///< window side for strip means, edge searches, bottom fallback
    uint32_t profileWindow = 12;  ///< window side and column step of the row profile
    double whiteThreshold = 0.0;  ///< a window is white when its black share is not above this
    double edgeDropFactor = 0.2;  ///< edge search stops below this factor x the strip mean
};

enum class EngineStatus {
    Ok,
    OutOfMemory,  ///< a work array or the output raster could not be allocated
};

/// A black-and-white page as packed bits, as bilevel TIFF rows hold it: pixel x of row y is
/// bit 7 - x % 8 of byte y * stride + x / 8. Black is a set bit when blackIsOne, a clear bit
/// otherwise. Bits after the last pixel of a row are padding and play no part.
struct BilevelPage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t stride = 0;  ///< bytes per row, at least (width + 7) / 8
    bool blackIsOne = true;
    std::vector<uint8_t> bits;  ///< height x stride bytes
};

/// The page's raster as the RGBA decode of a bilevel TIFF page gives it: black pixels opaque
/// black (0xFF000000), the others white. Throws std::bad_alloc when the raster cannot be held.
PageRaster ToRaster(const BilevelPage& page);

}  // namespace marvane
