// A page made ready for its output away from the output file: found by its place in the input,
// decoded, cropped and encoded, so that pages can be prepared on several threads at once and
// appended to the output in order on another (OutputPages::Append).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Crop.h"
#include "engine/Engine.h"
#include "engine/Thumbnail.h"
#include "tiffio/OutputLayout.h"
#include "tiffio/PageTags.h"
#include "tiffio/TiffMessages.h"

namespace marvane {

/// Where a page lies: its file, the offset of its directory and its index among the file's
/// pages (0 for the first).
struct PageLocation {
    std::string path;
    uint64_t directoryOffset = 0;
    int32_t index = 0;
};

/// A page decoded, cropped and encoded in the layout it will have in the output, ready to be
/// appended to the output file.
struct PreparedPage {
    PageLayout layout;  ///< the input page's
    PageTags tags;      ///< the input page's, to be carried over
    /// The layout the page is written in, chosen once for the input page and the cropped size.
    OutputLayout written;
    /// The page's one strip as it goes into the file. Empty when the page's compression scheme
    /// cannot be encoded ahead (it sets tags of its own) or encoding it ahead failed: the
    /// cropped raster is then kept and written row by row.
    std::vector<uint8_t> strip;
    uint32_t width = 0;  ///< of the written page
    uint32_t height = 0;
    PageRaster raster;  ///< only when strip is empty
    /// What the encoder reported; passed on to the output's sink when the page is appended.
    TiffMessageLog encoderMessages;
    /// The crop measured and written, in the input page's coordinates (layout's size).
    CropDecision decision;
    /// The input page scaled down, when PrepareOptions asked for one.
    Thumbnail thumbnail;
};

/// What PreparePage does besides removing the border.
struct PrepareOptions {
    /// The content guard: a side whose measured cut would remove page content is moved out.
    bool guard = false;
    /// Width of the thumbnail made from the decoded input page; 0 makes none.
    uint32_t thumbnailWidth = 0;
    /// Decide the crop only: the page is neither cropped nor encoded (width, height and
    /// decision are set; strip and raster stay empty), for a run that writes nothing.
    bool measureOnly = false;
};

/// How PreparePage decodes a page.
enum class DecodeRoute {
    Fastest,  ///< bilevel pages straight from their strips where that gives the same pixels
    Rgba,     ///< always through the library's RGBA reading
};

/// Reads the page at where (opening the file anew, so that pages of one file can be prepared
/// on several threads at once), removes its border and encodes it for an output whose name
/// is outputName. False when the page is left out: a missing size or layout tag (silently), a
/// page too large to decode or to hold in memory, one that the library cannot decode, or one
/// that runs out of memory on the way.
/// The library's reports on reading the file up to the page's directory are not repeated
/// (whoever found the directory has heard them); the reports on decoding the page go to
/// messages, those of the encoder to page.encoderMessages.
bool PreparePage(const PageLocation& where, const BorderSettings& settings,
                 const std::string& outputName, PreparedPage& page, TiffMessageLog& messages,
                 DecodeRoute route = DecodeRoute::Fastest, const PrepareOptions& options = {});

}  // namespace marvane
