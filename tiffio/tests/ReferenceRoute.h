// The plain page route the tests hold the product's against: a page decoded from an open input
// handle, cropped, and written into an open output handle, one page after another.
#pragma once

#include <tiffio.h>

#include <cstdint>

#include "engine/Engine.h"
#include "tiffio/OutputLayout.h"
#include "tiffio/PageTags.h"
#include "tiffio/PageWriter.h"
#include "tiffio/TiffFile.h"
#include "tiffio/TiffMessages.h"

namespace marvane {

/// Reads the page at the input's current directory through the RGBA decode (DecodePage, with
/// the page numbered by the handle's current directory).
bool ReadPage(TIFF* in, PageLayout& layout, PageTags& tags, PageRaster& raster);

/// Appends raster as the next page of out, in the layout that ChooseOutputLayout gives for the
/// input page and the raster's size.
bool WritePage(TIFF* out, OutputFileState& state, const PageLayout& layout, const PageTags& tags,
               const PageRaster& raster);

/// Writes out the directory of the last page written, before the file is closed: closing
/// would do the same but cannot say whether it worked. False when the directory could not be
/// written (the library has said why through out's handler).
bool FinishOutput(TIFF* out, OutputFileState& state);

/// Decodes the input's current directory through the RGBA decode, removes its border, encodes
/// it as a prepared page would be and appends it to out, whose sink is outSink. False when the
/// page was left out or could not be written completely.
bool ProcessPage(TIFF* in, TIFF* out, TiffMessageSink* outSink, int32_t pageIndex,
                 const BorderSettings& settings, OutputFileState& state);

/// Carries the input page's tags over to the output's current directory: CaptureTags followed
/// by ApplyTags with the layout the page will be written in. False when the input page lacks
/// one of its five layout tags (nothing is set then).
bool CopyTags(TIFF* in, TIFF* out);

}  // namespace marvane
