// Our own libtiff file handles: every report of a file goes to that file's sink, and nothing is
// ever printed behind the caller's back. Inside tiffio only.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tiffio/TextFormat.h"
#include "tiffio/TiffMessages.h"

namespace marvane {

struct TiffCloser {
    void operator()(TIFF* tif) const;
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

/// Opens a TIFF file ("r" or "w" modes as TIFFOpen); its messages go to sink (null: dropped).
/// A file opened for reading is read, never mapped into memory, and must be a regular file (or
/// a link to one); opening it never blocks.
/// Returns an empty handle on failure (the reason has gone to the sink).
/// The sink must outlive the handle. libtiff's process-wide handlers are switched off on the
/// first call, so nothing is ever printed behind the caller's back. largestValue, when not 0:
/// no tag's value larger than that many bytes is read (libtiff leaves such a tag out, saying
/// so; a directory whose strip list is larger cannot be read).
/// failure, when given, gets why a file to read could not be opened.
TiffHandle OpenTiff(const std::string& path, const char* mode, TiffMessageSink* sink,
                    uint64_t largestValue = 0, OpenFailure* failure = nullptr);

/// Opens the TIFF file at path for reading at the directory at directoryOffset, without
/// reading the directories before it: the handle takes that directory for its first, so its
/// current directory number is 0 whichever page it is. Empty on failure; the reason goes to
/// sink (null: dropped).
TiffHandle OpenAtDirectory(const std::string& path, uint64_t directoryOffset,
                           TiffMessageSink* sink);

/// A file held in memory, for encoding pages ahead of writing them.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
};

/// Opens file as a new TIFF file for writing, under name in the library's reports, which go
/// to sink (null: dropped). The file must outlive the handle.
TiffHandle OpenMemoryTiff(const std::string& name, MemoryFile& file, TiffMessageSink* sink);

/// The program's own account of the open file or one of its pages, printf-style, told to the
/// file's sink as an OwnReport (never through the library's own reports).
void OwnError(TIFF* tif, const char* format, ...) MARVANE_PRINTF_FORMAT(2, 3);
void OwnWarning(TIFF* tif, const char* format, ...) MARVANE_PRINTF_FORMAT(2, 3);

}  // namespace marvane
