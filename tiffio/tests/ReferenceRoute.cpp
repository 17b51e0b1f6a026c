/*
 * Takes one page at a time from an open input handle to an open output handle: decode to RGBA,
 * crop and encode, append. ProcessPage chains these steps and stops at the first that fails, so a
 * page that cannot be decoded never reaches the writing step. The OutputFileState is shared by all
 * pages of one output and tells whether a directory is still waiting to be written; FinishOutput
 * relies on it and belongs after the last page.
 */
#include "tiffio/tests/ReferenceRoute.h"

#include <utility>

#include "tiffio/PagePrepare.h"
#include "tiffio/PageReader.h"
#include "tiffio/TagCopy.h"

namespace marvane {

bool ReadPage(TIFF* in, PageLayout& layout, PageTags& tags, PageRaster& raster) {
    // libtiff counts directories from 0 and messages count pages from 1, so directory 0 is page 1.
    const auto pageNumber = static_cast<unsigned int>(TIFFCurrentDirectory(in)) + 1;
    return DecodePage(in, pageNumber, layout, tags, raster);
}

bool WritePage(TIFF* out, OutputFileState& state, const PageLayout& layout, const PageTags& tags,
               const PageRaster& raster) {
    const OutputLayout written =
        ChooseOutputLayout(layout, CompressionOf(tags), raster.width, raster.height);
    return WriteRasterPage(out, state, written, tags, raster);
}

bool FinishOutput(TIFF* out, OutputFileState& state) {
    // An output that received no page has nothing pending and counts as finished without a library
    // call.
    if (!state.pageInDirectory) return true;
    if (!TIFFWriteDirectory(out)) return false;
    // Cleared only after a successful write, so a second call does nothing.
    state.pageInDirectory = false;
    return true;
}

bool ProcessPage(TIFF* in, TIFF* out, TiffMessageSink* outSink, int32_t pageIndex,
                 const BorderSettings& settings, OutputFileState& state) {
    PreparedPage page;
    PageRaster input;
    if (!ReadPage(in, page.layout, page.tags, input)) return false;
    // The raster is moved into the encoder, so input must not be read after this call.
    if (!CropAndEncode(in, pageIndex, settings, TIFFFileName(out), std::move(input), page)) {
        return false;
    }
    return WritePreparedPage(out, state, page, outSink);
}

bool CopyTags(TIFF* in, TIFF* out) {
    PageLayout layout;
    if (!ReadPageLayout(in, layout)) return false;
    const PageTags tags = CaptureTags(in);
    // No raster exists here, so the layout is chosen for the input page's full size.
    ApplyTags(out, tags,
              ChooseOutputLayout(layout, CompressionOf(tags), layout.width, layout.height));
    return true;
}

}  // namespace marvane
