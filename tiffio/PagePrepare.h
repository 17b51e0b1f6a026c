// Preparing a page: the border removed and the page encoded ahead for its output.
// Inside tiffio only.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>

#include "engine/Engine.h"
#include "tiffio/PreparedPage.h"

namespace marvane {

/// Reads what the current directory of in says of its page (PageDirectory), once for the page.
PageDirectory ReadPageDirectory(TIFF* in);

/// PageWorkingBytes for a page whose directory says directory, decoded by route, with what the
/// libraries hold for it beside that (its largest stored strip, the C library's share, a JPEG
/// codec's page buffer), the copies of its tags' values the run holds at once (a colour profile,
/// XMP, IPTC or private tags may take more than the pixels), and with thumbnailWidth (and
/// previewSize) its thumbnail (and preview) and the review report's pictures of them; 0 when the
/// page has no layout (it is then left out without being decoded).
uint64_t PageWorkingBytes(const PageDirectory& directory, DecodeRoute route,
                          uint32_t thumbnailWidth = 0, uint32_t previewSize = 0);

/// Removes the border of a page decoded from in (page pageIndex, from 0) and encodes the result
/// for the output named outputName into page, whose layout and tags are the input page's; the
/// decoded raster is released on the way. False when the border could not be removed for want
/// of memory, which is reported through in's handler.
bool CropAndEncode(TIFF* in, int32_t pageIndex, const BorderSettings& settings,
                   const std::string& outputName, PageRaster input, PreparedPage& page,
                   const PrepareOptions& options = {});

}  // namespace marvane
