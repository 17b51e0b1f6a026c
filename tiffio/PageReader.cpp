#include "tiffio/PageReader.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <new>
#include <utility>

#include "tiffio/PixelPool.h"
#include "tiffio/TagCopy.h"
#include "tiffio/TiffFile.h"

namespace marvane {

namespace {

// The RGBA decode indexes the rows of a page with 32-bit arithmetic when it flips them and
// keeps twice the width in a signed 32-bit skew; pages beyond either are not decoded.
constexpr uint64_t kMaxDecodablePixels = UINT32_MAX;
constexpr uint32_t kMaxDecodableWidth = INT32_MAX / 2;

}  // namespace

bool ReadPageLayout(TIFF* in, PageLayout& layout) {
    // The size must be in the page's own directory; the depth and the samples may be left to
    // their defaults (one bit, one sample), as many writers of bilevel and grey pages do. The
    // library fills in a missing photometric from the rest of the page.
    if (!TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &layout.width) ||
        !TIFFGetField(in, TIFFTAG_IMAGELENGTH, &layout.height) ||
        !TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample) ||
        !TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel) ||
        !TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &layout.photometric)) {
        return false;
    }
    uint16_t* sampleInfo = nullptr;
    if (!TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &layout.extraSamples, &sampleInfo)) {
        layout.extraSamples = 0;
    }
    return true;
}

std::string MissingLayoutTag(TIFF* in) {
    uint32_t size = 0;
    if (!TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &size)) return "ImageWidth";
    if (!TIFFGetField(in, TIFFTAG_IMAGELENGTH, &size)) return "ImageLength";
    uint16_t photometric = 0;
    if (!TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric)) return "PhotometricInterpretation";
    return {};
}

std::string StripsOutOfPlace(TIFF* in) {
    const uint32_t chunks = TIFFIsTiled(in) ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    const char* what = TIFFIsTiled(in) ? "tile" : "strip";
    for (uint32_t s = 0; s < chunks; ++s) {
        int failed = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(in, s, &failed);
        // Offset 0 is the file's header: what the library puts where the list ends early.
        if (failed || offset == 0) {
            return std::string("its ") + what + " list is shorter than the page needs (" + what +
                   " " + std::to_string(s + 1) + " of " + std::to_string(chunks) +
                   " has no place in the file)";
        }
    }
    return {};
}

bool CheckPageSize(TIFF* in, const PageLayout& layout, unsigned int pageNumber) {
    const uint64_t pixels = uint64_t{layout.width} * layout.height;
    if (pixels == 0) {
        OwnError(in, "Page %u has no pixels; it is left out", pageNumber);
        return false;
    }
    if (pixels > kMaxDecodablePixels || layout.width > kMaxDecodableWidth ||
        pixels > std::vector<uint32_t>().max_size()) {
        OwnError(
            in, "Page %u is too large to decode (%" PRIu32 " x %" PRIu32 " pixels); it is left out",
            pageNumber, layout.width, layout.height);
        return false;
    }
    return true;
}

void ReportNoMemoryToDecode(TIFF* in, const PageLayout& layout, unsigned int pageNumber) {
    OwnError(in,
             "Not enough memory to decode page %u (%" PRIu32 " x %" PRIu32
             " pixels); it is left out",
             pageNumber, layout.width, layout.height);
}

// One bit per pixel in one channel, black and white by its photometric, rows top-down in
// strips, no alpha, nothing the decode would convert.
bool IsPlainBilevel(TIFF* in, const PageLayout& layout) {
    if (layout.bitsPerSample != 1 || layout.samplesPerPixel != 1 || layout.extraSamples != 0 ||
        (layout.photometric != PHOTOMETRIC_MINISWHITE &&
         layout.photometric != PHOTOMETRIC_MINISBLACK) ||
        TIFFIsTiled(in)) {
        return false;
    }
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(in, TIFFTAG_ORIENTATION, &orientation);
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    char reason[1024];
    return orientation == ORIENTATION_TOPLEFT && rowsPerStrip > 0 &&
           TIFFScanlineSize64(in) == (uint64_t{layout.width} + 7) / 8 &&
           TIFFRGBAImageOK(in, reason);
}

// Strip by strip, each for as many rows as it holds within the page.
BilevelRead ReadBilevelRows(TIFF* in, const PageLayout& layout, BilevelPage& rows) {
    rows.width = layout.width;
    rows.height = layout.height;
    rows.stride = (size_t{layout.width} + 7) / 8;
    rows.blackIsOne = layout.photometric == PHOTOMETRIC_MINISWHITE;
    try {
        rows.bits.resize(rows.stride * layout.height);
    } catch (const std::bad_alloc&) {
        return BilevelRead::NoMemory;
    }
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    for (uint32_t row = 0; row < layout.height;) {
        const uint32_t count = std::min(rowsPerStrip, layout.height - row);
        const auto bytes = static_cast<tmsize_t>(rows.stride * count);
        uint8_t* start = rows.bits.data() + rows.stride * row;
        if (TIFFReadEncodedStrip(in, TIFFComputeStrip(in, row, 0), start, bytes) != bytes) {
            return BilevelRead::Damaged;
        }
        row += count;
    }
    return BilevelRead::Done;
}

namespace {

void ReverseRows(PageRaster& raster) {
    const size_t width = raster.width;
    uint32_t* top = raster.pixels.data();
    uint32_t* bottom = top + (size_t{raster.height} - 1) * width;
    for (; top < bottom; top += width, bottom -= width) std::swap_ranges(top, top + width, bottom);
}

}  // namespace

BilevelRead ReadRasterPixels(TIFF* in, const PageLayout& layout, unsigned int pageNumber,
                             PageRaster& raster) {
    try {
        // Parts of a damaged page that the library cannot decode stay white, like paper.
        const uint64_t count = uint64_t{layout.width} * layout.height;
        raster.pixels = TakePagePixels(count);
        raster.pixels.assign(static_cast<size_t>(count), kWhitePixel);
    } catch (const std::bad_alloc&) {
        raster = PageRaster{};
        ReportNoMemoryToDecode(in, layout, pageNumber);
        return BilevelRead::NoMemory;
    }
    raster.width = layout.width;
    raster.height = layout.height;
    // Stop-on-error 0: a damaged page is decoded as far as the library can.
    // The library gives the reason itself when it cannot decode the page at all.
    if (!TIFFReadRGBAImage(in, layout.width, layout.height, raster.pixels.data(), 0)) {
        raster = PageRaster{};
        return BilevelRead::Damaged;
    }
    // The decode puts the bottom row first.
    ReverseRows(raster);
    return BilevelRead::Done;
}

bool DecodePage(TIFF* in, unsigned int pageNumber, PageLayout& layout, PageTags& tags,
                PageRaster& raster) {
    if (!ReadPageLayout(in, layout)) return false;
    if (!CheckPageSize(in, layout, pageNumber)) return false;
    tags = CaptureTags(in);
    return ReadRasterPixels(in, layout, pageNumber, raster) == BilevelRead::Done;
}

}  // namespace marvane
