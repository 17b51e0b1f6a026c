#include <algorithm>
#include <cinttypes>
#include <climits>
#include <new>

#include "tiffio/TiffIO.h"

namespace marvane {

namespace {

// The RGBA decode indexes the rows of a page with 32-bit arithmetic when it flips them and
// keeps twice the width in a signed 32-bit skew; pages beyond either are not decoded.
constexpr uint64_t kMaxDecodablePixels = UINT32_MAX;
constexpr uint32_t kMaxDecodableWidth = INT32_MAX / 2;

unsigned int PageNumber(TIFF* tif) {
    return static_cast<unsigned int>(TIFFCurrentDirectory(tif)) + 1;
}

}  // namespace

bool ReadPageLayout(TIFF* in, PageLayout& layout) {
    // Every one of the five must be in the page's own directory: a page that leaves its depth or
    // samples to the defaults has no layout that the writer could be sure to repeat.
    if (!TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &layout.width) ||
        !TIFFGetField(in, TIFFTAG_IMAGELENGTH, &layout.height) ||
        !TIFFGetField(in, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample) ||
        !TIFFGetField(in, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel) ||
        !TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &layout.photometric)) {
        return false;
    }
    uint16_t* sampleInfo = nullptr;
    if (!TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &layout.extraSamples, &sampleInfo)) {
        layout.extraSamples = 0;
    }
    return true;
}

namespace {

void ReverseRows(PageRaster& raster) {
    const size_t width = raster.width;
    uint32_t* top = raster.pixels.data();
    uint32_t* bottom = top + (size_t{raster.height} - 1) * width;
    for (; top < bottom; top += width, bottom -= width) std::swap_ranges(top, top + width, bottom);
}

}  // namespace

bool ReadPage(TIFF* in, PageLayout& layout, PageTags& tags, PageRaster& raster) {
    if (!ReadPageLayout(in, layout)) return false;
    const char* file = TIFFFileName(in);
    const uint64_t pixels = uint64_t{layout.width} * layout.height;
    if (pixels == 0) {
        TIFFErrorExtR(in, file, "Page %u has no pixels; it is left out", PageNumber(in));
        return false;
    }
    if (pixels > kMaxDecodablePixels || layout.width > kMaxDecodableWidth ||
        pixels > raster.pixels.max_size()) {
        TIFFErrorExtR(in, file,
                      "Page %u is too large to decode (%" PRIu32 " x %" PRIu32
                      " pixels); it is left out",
                      PageNumber(in), layout.width, layout.height);
        return false;
    }
    tags = CaptureTags(in);
    try {
        // Parts of a damaged page that the library cannot decode stay white, like paper.
        raster.pixels.assign(static_cast<size_t>(pixels), kWhitePixel);
    } catch (const std::bad_alloc&) {
        raster = PageRaster{};
        TIFFErrorExtR(in, file,
                      "Not enough memory to decode page %u (%" PRIu32 " x %" PRIu32
                      " pixels); it is left out",
                      PageNumber(in), layout.width, layout.height);
        return false;
    }
    raster.width = layout.width;
    raster.height = layout.height;
    // Stop-on-error 0: a damaged page is decoded as far as the library can.
    // The library gives the reason itself when it cannot decode the page at all.
    if (!TIFFReadRGBAImage(in, layout.width, layout.height, raster.pixels.data(), 0)) {
        raster = PageRaster{};
        return false;
    }
    // The decode puts the bottom row first.
    ReverseRows(raster);
    return true;
}

bool ProcessPage(TIFF* in, TIFF* out, int32_t pageIndex, const BorderSettings& settings,
                 OutputFileState& state, const EngineYield& yield) {
    PageLayout layout;
    PageTags tags;
    PageRaster input;
    if (!ReadPage(in, layout, tags, input)) return false;

    PageRaster output;
    EngineStatus status = EngineStatus::OutOfMemory;
    try {
        status = RemoveBorders(input, settings, output, yield);
    } catch (const std::bad_alloc&) {
        status = EngineStatus::OutOfMemory;
    }
    // The input page is not needed any more; give its memory back before writing.
    std::vector<uint32_t>().swap(input.pixels);
    if (status != EngineStatus::Ok) {
        TIFFErrorExtR(in, TIFFFileName(in),
                      "Not enough memory to remove the border of page %" PRId32 "; it is left out",
                      pageIndex + 1);
        return false;
    }
    return WritePage(out, state, layout, tags, output);
}

}  // namespace marvane
