// TIFF page input and output over libtiff: open files with per-file message delivery,
// decode a page into a top-down raster, write a cropped raster as an output page.
//
// A page goes through three stages that can be called one by one:
//   ReadPage (input handle) -> RemoveBorders (engine) -> WritePage (output handle only).
// ReadPage leaves nothing behind that refers to the input, so pages can be decoded on worker
// threads and written in order on another.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "tiffio/OutputLayout.h"
#include "tiffio/TagCopy.h"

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
/// The sink must outlive the handle. libtiff's process-wide handlers are switched off on the
/// first call, so nothing is ever printed behind the caller's back.
TiffHandle OpenTiff(const std::string& path, const char* mode, TiffMessageSink* sink);

/// What the writer remembers about one output file between pages.
struct OutputFileState {
    int pagesWritten = 0;  ///< directories begun in the output so far
    /// The current directory holds a page that has not been written out yet; the next page
    /// writes it (TIFFWriteDirectory) before it begins its own, closing the file writes the last.
    bool pageInDirectory = false;
};

/// Reads the five layout tags of the input's current directory (ImageWidth, ImageLength,
/// BitsPerSample, SamplesPerPixel, PhotometricInterpretation) and its ExtraSamples count.
/// False when one of the five is not in the directory.
bool ReadPageLayout(TIFF* in, PageLayout& layout);

/// Reads the page at the input's current directory: its size and sample layout (PageLayout),
/// the tags to carry over (PageTags) and the pixels, decoded and turned top-down (PageRaster).
/// False when the page is to be left out: a missing size or layout tag (silently, as the page
/// then has no layout to write it in), a page too large to decode or to hold in memory, or one
/// that the library cannot decode. Every reason but the first is reported through the input
/// handle's message handler, with the file name as module.
bool ReadPage(TIFF* in, PageLayout& layout, PageTags& tags, PageRaster& raster);

/// Appends raster as the next page of out, in the layout that ChooseOutputLayout gives for the
/// input page, with tags carried over by ApplyTags. Does not need the input handle.
/// False when the page could not be written; the reason has gone to out's message handler.
/// When the rows could not all be written the page stays in the output, incomplete.
bool WritePage(TIFF* out, OutputFileState& state, const PageLayout& layout, const PageTags& tags,
               const PageRaster& raster);

/// Writes out the directory of the last page written. Closing the file would do the same but
/// cannot say whether it worked; call this first, and only then TIFFClose. False when the
/// directory could not be written (the library has said why through out's handler); the
/// output is then incomplete.
bool FinishOutput(TIFF* out, OutputFileState& state);

/// Carries the input page's tags over to the output's current directory: CaptureTags followed
/// by ApplyTags with the layout the page will be written in. False when the input page lacks
/// one of its five layout tags (nothing is set then).
bool CopyTags(TIFF* in, TIFF* out);

/// Decodes the input's current directory, removes its border and appends it to the output.
/// Returns false when the page was left out (missing tags, undecodable, out of memory) or
/// could not be written completely.
bool ProcessPage(TIFF* in, TIFF* out, int32_t pageIndex, const BorderSettings& settings,
                 OutputFileState& state, const EngineYield& yield = {});

}  // namespace marvane
