// Small builders of page rasters for the engine's tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace marvane::test {

inline constexpr uint32_t kBlack = 0xFF000000u;      // opaque black
inline constexpr uint32_t kNearBlack = 0xFF000001u;  // red 1: not black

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
