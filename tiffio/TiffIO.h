// TIFF page input and output over libtiff: open files with per-file message delivery,
// decode a page into a top-down raster, write a cropped raster as an output page.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Engine.h"

namespace marvane {

/// Receives libtiff's error and warning reports for one open file.
class TiffMessageSink {
public:
    virtual ~TiffMessageSink() = default;
    /// module is libtiff's module (usually the file name); text is the formatted message.
    virtual void TiffError(const std::string& module, const std::string& text) = 0;
    virtual void TiffWarning(const std::string& module, const std::string& text) = 0;
};

struct TiffCloser {
    void operator()(TIFF* tif) const;
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

/// Opens a TIFF file ("r" or "w" modes as TIFFOpen); its messages go to sink (null: dropped).
/// Returns an empty handle on failure (the reason has gone to the sink).
TiffHandle OpenTiff(const std::string& path, const char* mode, TiffMessageSink* sink);

/// What the writer remembers about one output file between pages.
struct OutputFileState {
    int pagesWritten = 0;  ///< directories begun in the output so far
};

/// Decodes the input's current directory, removes its border and appends it to the output.
/// Returns false when the page was left out (missing tags, undecodable, out of memory).
bool ProcessPage(TIFF* in, TIFF* out, int32_t pageIndex, const BorderSettings& settings,
                 OutputFileState& state, const EngineYield& yield = {});

}  // namespace marvane
