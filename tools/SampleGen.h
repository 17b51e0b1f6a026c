// Deterministic generator of realistic scanned pages with dark photocopy borders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace marvane::samples {

enum class BorderShape { FullFrame, TwoSides, ThinSideLines, RaggedSkewed, None };

enum class SampleFormat {
    BilevelG4MinIsWhite,  ///< 1 bit, CCITT Group 4, photometric 0
    BilevelG4MinIsBlack,  ///< 1 bit, CCITT Group 4, photometric 1
    Rgb8,                 ///< 8-bit RGB, LZW
    Grey8,                ///< 8-bit greyscale, LZW
};

struct PageSpec {
    uint32_t width = 1700;
    uint32_t height = 2200;
    BorderShape border = BorderShape::FullFrame;
    uint32_t seed = 1;
};

/// A top-down raster of the page; the same spec always gives the same pixels.
PageRaster GeneratePage(const PageSpec& spec);

/// Writes the pages as one (multi-page) TIFF at 200 dpi. False with a message on failure.
bool WriteTiff(const std::string& path, const std::vector<PageRaster>& pages, SampleFormat format,
               std::string* error = nullptr);

/// Writes the bundled sample set (every border shape and format, single- and multi-page)
/// into folder, creating it. False with a message on failure.
bool WriteSampleSet(const std::string& folder, std::string* error = nullptr);

}  // namespace marvane::samples
