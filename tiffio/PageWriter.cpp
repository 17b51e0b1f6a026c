#include "tiffio/PageWriter.h"

#include <cinttypes>
#include <new>
#include <variant>
#include <vector>

#include "tiffio/TagCopy.h"
#include "tiffio/TiffFile.h"

namespace marvane {

namespace {

// Drops the tags of a page that could not be begun, so that the next page starts from a clean
// directory. Only safe before any row has been written. Switching the compression back first
// lets the codec free what it set up.
void DiscardDirectory(TIFF* out) {
    TIFFSetField(out, TIFFTAG_COMPRESSION, static_cast<unsigned int>(COMPRESSION_NONE));
    TIFFFreeDirectory(out);
    TIFFCreateDirectory(out);
}

// Begins the next page's directory in out: writes out the directory of the page before, then
// carries the tags over for the written layout and sets the page's size. False when the page
// cannot be begun; its half-begun directory is then dropped again.
bool BeginPage(TIFF* out, OutputFileState& state, const OutputLayout& written, const PageTags& tags,
               uint32_t width, uint32_t height) {
    // Only a directory that holds a page is written out; a page that was left out before
    // this one leaves no empty directory behind.
    if (state.pageInDirectory) {
        if (!TIFFWriteDirectory(out)) return false;
        state.pageInDirectory = false;
    }
    if (!ApplyPageTags(out, tags, written, width, height)) {
        DiscardDirectory(out);
        return false;
    }
    return true;
}

// The carried tags leave out how YCbCr samples map to colours, as pages encoded anew get the
// encoder's own mapping; JPEG strips copied as they are keep the input's.
void KeepYCbCrRange(TIFF* out, const PageTags& tags) {
    uint16_t photometric = 0;
    if (!TIFFGetField(out, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_YCBCR) {
        return;
    }
    for (const uint32_t tag : {TIFFTAG_YCBCRCOEFFICIENTS, TIFFTAG_REFERENCEBLACKWHITE}) {
        const TagValue* value = tags.Find(tag);
        const auto* numbers = value ? std::get_if<std::vector<float>>(value) : nullptr;
        if (numbers && !numbers->empty()) TIFFSetField(out, tag, numbers->data());
    }
}

// Writes a page's strips as they are stored (a damaged page's as its input stores them, a page
// cropped on its stored samples as encoded ahead), under their own directory entries for
// reading them back.
bool WriteStoredPage(TIFF* out, OutputFileState& state, const PreparedPage& page,
                     TiffMessageSink* encoderSink) {
    const StoredPage& stored = page.stored;
    if (!BeginPage(out, state, page.written, page.tags, page.width, page.height)) return false;
    page.encoderMessages.ReplayTo(encoderSink);
    bool begun = SetStoredEntries(out, stored);
    if (begun && stored.compression == COMPRESSION_JPEG) KeepYCbCrRange(out, page.tags);
    if (begun && TIFFNumberOfStrips(out) != stored.strips.size()) {
        OwnError(out, "%s",
                 page.damaged ? "Cannot copy a damaged page's strips as they are; it is left out"
                              : "Cannot write a page's strips as they are; it is left out");
        begun = false;
    }
    if (!begun) {
        DiscardDirectory(out);
        return false;
    }
    ++state.pagesWritten;
    state.pageInDirectory = true;
    for (uint32_t s = 0; s < stored.strips.size(); ++s) {
        void* bytes = const_cast<uint8_t*>(stored.strips[s].data());
        const auto size = static_cast<tmsize_t>(stored.strips[s].size());
        if (TIFFWriteRawStrip(out, s, bytes, size) != size) return false;
    }
    return true;
}

}  // namespace

bool SetStoredEntries(TIFF* out, const StoredPage& stored) {
    bool set = TIFFSetField(out, TIFFTAG_PLANARCONFIG, unsigned{stored.planarConfig}) &&
               TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, stored.rowsPerStrip);
    if (set && stored.orientation != 0) {
        set = TIFFSetField(out, TIFFTAG_ORIENTATION, unsigned{stored.orientation});
    }
    if (set && !stored.extraSampleTypes.empty()) {
        set = TIFFSetField(out, TIFFTAG_EXTRASAMPLES,
                           static_cast<unsigned>(stored.extraSampleTypes.size()),
                           stored.extraSampleTypes.data());
    }
    if (set && stored.predictor != 0) {
        set = TIFFSetField(out, TIFFTAG_PREDICTOR, unsigned{stored.predictor});
    }
    if (set && stored.faxOptions != 0) {
        set = TIFFSetField(out,
                           stored.compression == COMPRESSION_CCITTFAX4 ? TIFFTAG_GROUP4OPTIONS
                                                                       : TIFFTAG_GROUP3OPTIONS,
                           stored.faxOptions);
    }
    if (set && !stored.jpegTables.empty()) {
        set = TIFFSetField(out, TIFFTAG_JPEGTABLES, static_cast<uint32_t>(stored.jpegTables.size()),
                           stored.jpegTables.data());
    }
    return set;
}

bool WriteRasterPage(TIFF* out, OutputFileState& state, const OutputLayout& written,
                     const PageTags& tags, const PageRaster& raster) {
    if (raster.width == 0 || raster.height == 0 ||
        raster.pixels.size() != uint64_t{raster.width} * raster.height) {
        OwnError(out, "A page without pixels cannot be written; it is left out");
        return false;
    }
    if (!BeginPage(out, state, written, tags, raster.width, raster.height)) return false;

    // libtiff takes a scanline of the size it derives from the tags; it must be the packed row.
    const uint64_t rowBytes = PackedRowBytes(written.packing, raster.width);
    const uint64_t scanlineBytes = TIFFScanlineSize64(out);
    if (scanlineBytes != rowBytes) {
        OwnError(out,
                 "Cannot write a page of %" PRIu32 " x %" PRIu32
                 " pixels in this layout; it is left out",
                 raster.width, raster.height);
        DiscardDirectory(out);
        return false;
    }
    std::vector<uint8_t> row;
    try {
        row.resize(static_cast<size_t>(rowBytes));
    } catch (const std::bad_alloc&) {
        OwnError(out, "Not enough memory to write a page; it is left out");
        DiscardDirectory(out);
        return false;
    }

    ++state.pagesWritten;
    state.pageInDirectory = true;
    const uint32_t* pixels = raster.pixels.data();
    for (uint32_t y = 0; y < raster.height; ++y, pixels += raster.width) {
        PackRow(written.packing, written.photometric, pixels, raster.width, row.data());
        // The library has said why; the rows after a failed one would only fail again.
        if (TIFFWriteScanline(out, row.data(), y, 0) != 1) return false;
    }
    return true;
}

bool WritePreparedPage(TIFF* out, OutputFileState& state, const PreparedPage& page,
                       TiffMessageSink* encoderSink) {
    if (!page.stored.strips.empty()) return WriteStoredPage(out, state, page, encoderSink);
    if (page.strip.empty())
        return WriteRasterPage(out, state, page.written, page.tags, page.raster);

    if (!BeginPage(out, state, page.written, page.tags, page.width, page.height)) return false;
    ++state.pagesWritten;
    state.pageInDirectory = true;
    page.encoderMessages.ReplayTo(encoderSink);
    // The strip goes in exactly as encoding the rows into this file would have put it there.
    void* bytes = const_cast<uint8_t*>(page.strip.data());
    const auto size = static_cast<tmsize_t>(page.strip.size());
    return TIFFWriteRawStrip(out, 0, bytes, size) == size;
}

}  // namespace marvane
