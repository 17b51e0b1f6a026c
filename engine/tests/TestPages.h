// Small builders of page rasters for the engine's tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Crop.h"
#include "engine/Engine.h"

namespace marvane::test {

inline constexpr uint32_t kBlack = 0xFF000000u;      // opaque black
inline constexpr uint32_t kNearBlack = 0xFF000001u;  // red 1: not black

/// "[left, top, right, bottom]", for the messages of failed checks.
inline std::string Describe(const CropRect& r) {
    return "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + "]";
}

/// outer holds inner whole, give or take tolerance pixels on each side.
inline bool Holds(const CropRect& outer, const CropRect& inner, uint32_t tolerance = 0) {
    return outer.left <= inner.left + tolerance && outer.top <= inner.top + tolerance &&
           outer.right + tolerance >= inner.right && outer.bottom + tolerance >= inner.bottom;
}

/// The page's black pixels as bilevel bits (black a set bit with blackIsOne, a clear one
/// otherwise), the padding white.
inline BilevelPage Pack(const PageRaster& page, bool blackIsOne = true) {
    BilevelPage bits;
    bits.width = page.width;
    bits.height = page.height;
    bits.stride = (uint64_t{page.width} + 7) / 8;
    bits.blackIsOne = blackIsOne;
    bits.bits.assign(bits.height * bits.stride, blackIsOne ? 0x00 : 0xFF);
    for (uint32_t y = 0; y < page.height; ++y) {
        for (uint32_t x = 0; x < page.width; ++x) {
            if (IsBlack(page.at(y, x)))
                bits.bits[y * bits.stride + x / 8] ^= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return bits;
}

PageRaster WhitePage(uint32_t width, uint32_t height);

/// Sets rows [top, bottom) x columns [left, right) to value, clipped to the page.
void Fill(PageRaster& page, int64_t top, int64_t left, int64_t bottom, int64_t right,
          uint32_t value = kBlack);

/// Every pixel black with probability blackShare, else a random non-black colour.
PageRaster RandomPage(uint32_t width, uint32_t height, double blackShare, uint32_t seed);

/// What a photocopied page looks like: a dark frame of ragged width on each side (0 for none),
/// speckle, lines of text-like dashes, an optional thin dark line across the bottom and thin
/// side lines beside the frame.
struct FramedSpec {
    uint32_t width = 1700;
    uint32_t height = 2200;
    uint32_t left = 0, right = 0, top = 0, bottom = 0;  // mean frame widths
    uint32_t ragged = 6;      // frame edges wander by up to this many pixels
    int64_t bottomLine = -1;  // first row of an 8-row dark line, or -1
    bool sideLines = false;   // 4-pixel dark lines 12 pixels inside the frame
    uint32_t seed = 1;
};
PageRaster FramedPage(const FramedSpec& spec);

/// The folder of real scans beside the source folder ($MARVANE_SOURCE_DIR/../shared/realscans).
std::string RealScanFolder();

/// A real scan from that folder decoded top row first, or nothing when the file is not there or
/// cannot be read.
std::optional<PageRaster> ReadRealScan(const std::string& fileName);

/// One page of a real scan: decoded top row first, and, for a 1-bit page, its bits as well.
struct RealScanPage {
    PageRaster raster;
    std::optional<BilevelPage> bilevel;
};

/// Every page of a real scan, or nothing when the file cannot be read.
std::optional<std::vector<RealScanPage>> ReadRealScanPages(const std::string& fileName);

}  // namespace marvane::test
