#include <cinttypes>
#include <new>
#include <vector>

#include "tiffio/TiffIO.h"

namespace marvane {

namespace {

uint16_t CompressionOf(const PageTags& tags) {
    const TagValue* value = tags.Find(TIFFTAG_COMPRESSION);
    const auto* number = value ? std::get_if<uint32_t>(value) : nullptr;
    return number ? static_cast<uint16_t>(*number) : uint16_t{COMPRESSION_NONE};
}

// Drops the tags of a page that could not be begun, so that the next page starts from a clean
// directory. Only safe before any row has been written. Switching the compression back first
// lets the codec free what it set up.
void DiscardDirectory(TIFF* out) {
    TIFFSetField(out, TIFFTAG_COMPRESSION, static_cast<unsigned int>(COMPRESSION_NONE));
    TIFFFreeDirectory(out);
    TIFFCreateDirectory(out);
}

}  // namespace

bool WritePage(TIFF* out, OutputFileState& state, const PageLayout& layout, const PageTags& tags,
               const PageRaster& raster) {
    const char* file = TIFFFileName(out);
    if (raster.width == 0 || raster.height == 0 ||
        raster.pixels.size() != uint64_t{raster.width} * raster.height) {
        TIFFErrorExtR(out, file, "A page without pixels cannot be written; it is left out");
        return false;
    }
    // Only a directory that holds a page is written out; a page that was left out before
    // this one leaves no empty directory behind.
    if (state.pageInDirectory) {
        if (!TIFFWriteDirectory(out)) return false;
        state.pageInDirectory = false;
    }

    const OutputLayout written =
        ChooseOutputLayout(layout, CompressionOf(tags), raster.width, raster.height);
    ApplyTags(out, tags, written);
    if (!TIFFSetField(out, TIFFTAG_IMAGEWIDTH, raster.width) ||
        !TIFFSetField(out, TIFFTAG_IMAGELENGTH, raster.height)) {
        DiscardDirectory(out);
        return false;
    }

    // libtiff takes a scanline of the size it derives from the tags; it must be the packed row.
    const uint64_t rowBytes = PackedRowBytes(written.packing, raster.width);
    const uint64_t scanlineBytes = TIFFScanlineSize64(out);
    if (scanlineBytes != rowBytes) {
        TIFFErrorExtR(out, file,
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
        TIFFErrorExtR(out, file, "Not enough memory to write a page; it is left out");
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

bool FinishOutput(TIFF* out, OutputFileState& state) {
    if (!state.pageInDirectory) return true;
    if (!TIFFWriteDirectory(out)) return false;
    state.pageInDirectory = false;
    return true;
}

bool CopyTags(TIFF* in, TIFF* out) {
    PageLayout layout;
    if (!ReadPageLayout(in, layout)) return false;
    const PageTags tags = CaptureTags(in);
    ApplyTags(out, tags,
              ChooseOutputLayout(layout, CompressionOf(tags), layout.width, layout.height));
    return true;
}

}  // namespace marvane
