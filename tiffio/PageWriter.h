// Writing pages and their tags into an output file, in a layout chosen before. Inside tiffio
// only; nothing here reads an input.
#pragma once

#include <tiffio.h>

#include "engine/Engine.h"
#include "tiffio/OutputLayout.h"
#include "tiffio/PageTags.h"
#include "tiffio/PreparedPage.h"
#include "tiffio/TiffMessages.h"

namespace marvane {

/// What the writer remembers about one output file between pages.
struct OutputFileState {
    int pagesWritten = 0;  ///< directories begun in the output so far
    /// The current directory holds a page that has not been written out yet; the next page
    /// writes it (TIFFWriteDirectory) before it begins its own, closing the file writes the last.
    bool pageInDirectory = false;
};

/// Sets the directory entries a page of stored strips is read back by (PlanarConfiguration,
/// RowsPerStrip, Orientation, ExtraSamples, Predictor, the fax options) on out's current
/// directory, after its tags. False when the library refused one (it has said why).
bool SetStoredEntries(TIFF* out, const StoredPage& stored);

/// Appends raster as the next page of out, in layout written, with tags carried over by
/// ApplyTags. False when the page could not be written; the reason has gone to out's message
/// handler. When the rows could not all be written the page stays in the output, incomplete.
bool WriteRasterPage(TIFF* out, OutputFileState& state, const OutputLayout& written,
                     const PageTags& tags, const PageRaster& raster);

/// Appends a prepared page to out in the layout it was prepared for: a damaged page's stored
/// strips as they are, its strip as it is, or its raster row by row when it has no strip. The
/// encoder's reports of the page go to encoderSink (null: dropped) where encoding the rows into out
/// would have made them. False when the page could not be written; the reason has gone to out's
/// message handler.
bool WritePreparedPage(TIFF* out, OutputFileState& state, const PreparedPage& page,
                       TiffMessageSink* encoderSink);

}  // namespace marvane
