// The page files' former interface, over libtiff handles, for the run until it walks its files
// through InputPages and OutputPages (tiffio/PageFiles.h). New code includes the headers
// below instead; this one goes once nothing includes it.
#pragma once

#include <tiffio.h>

#include "tiffio/PageFiles.h"
#include "tiffio/PageWriter.h"
#include "tiffio/PreparedPage.h"
#include "tiffio/TiffFile.h"
#include "tiffio/TiffMessages.h"

namespace marvane {

/// Appends a prepared page to out, exactly as OutputPages::Append does, with the encoder's
/// reports passed on through out's own handlers.
bool WritePreparedPage(TIFF* out, OutputFileState& state, const PreparedPage& page);

}  // namespace marvane
