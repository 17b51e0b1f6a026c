// A small picture of a page, for a person to look at a crop: the page scaled down to fit a square
// of a given size, each pixel the mean of the part of the page it covers.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Engine.h"

namespace marvane {

/// Red, green and blue bytes per pixel, rows top-down, no padding. Empty when none was made.
struct Thumbnail {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;  ///< width * height * 3 bytes
};

/// The page scaled down so that its longer side is size pixels (or its own, when that is
/// smaller), keeping its shape, so that a thumbnail never holds more than size x size pixels
/// however thin the page; each thumbnail pixel is the mean of the page pixels it covers, of every
/// other row where it covers four rows or more. Throws std::bad_alloc when the thumbnail cannot be
/// held; an empty page gives an empty thumbnail.
Thumbnail MakeThumbnail(const PageRaster& page, uint32_t size);
Thumbnail MakeThumbnail(const BilevelPage& page, uint32_t size);

/// The most memory making a thumbnail of a page this wide takes, at this size: its pixels and
/// the scaling's tables. A fixed size for any page but the tables' column per page column.
uint64_t ThumbnailWorkingBytes(uint32_t pageWidth, uint32_t size);

}  // namespace marvane
