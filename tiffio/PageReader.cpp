#include <algorithm>
#include <cinttypes>
#include <climits>
#include <new>
#include <utility>

#include "tiffio/PageSteps.h"
#include "tiffio/TiffIO.h"

namespace marvane {

namespace {

// The RGBA decode indexes the rows of a page with 32-bit arithmetic when it flips them and
// keeps twice the width in a signed 32-bit skew; pages beyond either are not decoded.
constexpr uint64_t kMaxDecodablePixels = UINT32_MAX;
constexpr uint32_t kMaxDecodableWidth = INT32_MAX / 2;

// Black as the RGBA decode gives it for grey pages.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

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

// The page's size is one that can be decoded and held; otherwise says why it is left out.
// pageNumber counts from 1.
bool CheckPageSize(TIFF* in, const PageLayout& layout, unsigned int pageNumber) {
    const char* file = TIFFFileName(in);
    const uint64_t pixels = uint64_t{layout.width} * layout.height;
    if (pixels == 0) {
        TIFFErrorExtR(in, file, "Page %u has no pixels; it is left out", pageNumber);
        return false;
    }
    if (pixels > kMaxDecodablePixels || layout.width > kMaxDecodableWidth ||
        pixels > std::vector<uint32_t>().max_size()) {
        TIFFErrorExtR(in, file,
                      "Page %u is too large to decode (%" PRIu32 " x %" PRIu32
                      " pixels); it is left out",
                      pageNumber, layout.width, layout.height);
        return false;
    }
    return true;
}

void ReportNoMemoryToDecode(TIFF* in, const PageLayout& layout, unsigned int pageNumber) {
    TIFFErrorExtR(in, TIFFFileName(in),
                  "Not enough memory to decode page %u (%" PRIu32 " x %" PRIu32
                  " pixels); it is left out",
                  pageNumber, layout.width, layout.height);
}

// A page whose strips hold exactly what the RGBA decode would turn into black and white
// pixels, row for row: one bit per pixel in one channel, black and white by its photometric,
// rows top-down in strips, no alpha, nothing the decode would convert.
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

enum class BilevelRead {
    Done,
    Damaged,   // a strip could not be decoded whole
    NoMemory,
};

// Decodes the strips of a plain bilevel page as the RGBA decode reads them: strip by strip,
// each for as many rows as it holds within the page.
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

// The raster the RGBA decode gives for a bilevel page: black pixels opaque black, the others
// white.
void ExpandBilevel(const BilevelPage& rows, PageRaster& raster) {
    raster.width = rows.width;
    raster.height = rows.height;
    raster.pixels.resize(size_t{rows.width} * rows.height);
    uint32_t* out = raster.pixels.data();
    for (uint32_t y = 0; y < rows.height; ++y) {
        const uint8_t* in = rows.bits.data() + rows.stride * y;
        for (uint32_t x = 0; x < rows.width; ++x) {
            const bool set = (in[x / 8] >> (7 - x % 8) & 1) != 0;
            *out++ = set == rows.blackIsOne ? kOpaqueBlack : kWhitePixel;
        }
    }
}

void ReverseRows(PageRaster& raster) {
    const size_t width = raster.width;
    uint32_t* top = raster.pixels.data();
    uint32_t* bottom = top + (size_t{raster.height} - 1) * width;
    for (; top < bottom; top += width, bottom -= width) std::swap_ranges(top, top + width, bottom);
}

// ReadPage for a page known by its number rather than by the handle's current directory.
bool ReadNumberedPage(TIFF* in, unsigned int pageNumber, PageLayout& layout, PageTags& tags,
                      PageRaster& raster) {
    if (!ReadPageLayout(in, layout)) return false;
    if (!CheckPageSize(in, layout, pageNumber)) return false;
    tags = CaptureTags(in);
    try {
        // Parts of a damaged page that the library cannot decode stay white, like paper.
        raster.pixels.assign(size_t{layout.width} * layout.height, kWhitePixel);
    } catch (const std::bad_alloc&) {
        raster = PageRaster{};
        ReportNoMemoryToDecode(in, layout, pageNumber);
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

}  // namespace

bool ReadPage(TIFF* in, PageLayout& layout, PageTags& tags, PageRaster& raster) {
    return ReadNumberedPage(in, PageNumber(in), layout, tags, raster);
}

namespace {

// Removes the border of a decoded page and encodes the result for the output named
// outputName; the input raster is released on the way.
bool CropAndEncode(TIFF* in, int32_t pageIndex, const BorderSettings& settings,
                   const std::string& outputName, PageRaster input, PreparedPage& page,
                   const EngineYield& yield) {
    PageRaster output;
    EngineStatus status = EngineStatus::OutOfMemory;
    try {
        status = RemoveBorders(input, settings, output, yield);
    } catch (const std::bad_alloc&) {
        status = EngineStatus::OutOfMemory;
    }
    // The input page is not needed any more; give its memory back before encoding.
    std::vector<uint32_t>().swap(input.pixels);
    if (status != EngineStatus::Ok) {
        TIFFErrorExtR(in, TIFFFileName(in),
                      "Not enough memory to remove the border of page %" PRId32 "; it is left out",
                      pageIndex + 1);
        return false;
    }
    page.width = output.width;
    page.height = output.height;
    const OutputLayout written = ChooseOutputLayout(
        page.layout, pagesteps::CompressionOf(page.tags), output.width, output.height);
    const uint32_t* pixels = output.pixels.data();
    const auto pack = [&](uint32_t y, uint8_t* row) {
        PackRow(written.packing, written.photometric, pixels + size_t{y} * output.width,
                output.width, row);
    };
    if (!pagesteps::EncodeAhead(outputName, written, page.tags, output.width, output.height, pack,
                                page.strip, page.encoderMessages)) {
        page.raster = std::move(output);
    }
    return true;
}

// CropAndEncode for a plain bilevel page, from its bits to the output's bits: the rows the
// raster route would pack are the cropped rows themselves, black bit and white padding alike,
// as a plain bilevel page is written with its own photometric.
bool CropAndEncodeBilevel(TIFF* in, int32_t pageIndex, const BorderSettings& settings,
                          const std::string& outputName, BilevelPage input, PreparedPage& page) {
    BilevelPage output;
    EngineStatus status = EngineStatus::OutOfMemory;
    try {
        status = RemoveBorders(input, settings, output);
    } catch (const std::bad_alloc&) {
        status = EngineStatus::OutOfMemory;
    }
    std::vector<uint8_t>().swap(input.bits);
    if (status != EngineStatus::Ok) {
        TIFFErrorExtR(in, TIFFFileName(in),
                      "Not enough memory to remove the border of page %" PRId32 "; it is left out",
                      pageIndex + 1);
        return false;
    }
    page.width = output.width;
    page.height = output.height;
    const OutputLayout written = ChooseOutputLayout(
        page.layout, pagesteps::CompressionOf(page.tags), output.width, output.height);
    const auto pack = [&](uint32_t y, uint8_t* row) {
        std::copy_n(output.bits.data() + output.stride * y, output.stride, row);
    };
    if (written.packing != RowPacking::Bilevel ||
        !pagesteps::EncodeAhead(outputName, written, page.tags, output.width, output.height, pack,
                                page.strip, page.encoderMessages)) {
        ExpandBilevel(output, page.raster);
    }
    return true;
}

// Passes reports on to a target that can change: none while the file is opened and the page's
// directory found again, the page's own log while it is decoded.
class SwitchedSink : public TiffMessageSink {
public:
    void TiffError(const std::string& module, const std::string& text) override {
        if (target) target->TiffError(module, text);
    }
    void TiffWarning(const std::string& module, const std::string& text) override {
        if (target) target->TiffWarning(module, text);
    }
    TiffMessageSink* target = nullptr;
};

// Opens the page's file at its directory, silently: what reading the file up to there has to
// say has been said by whoever found the directory.
TiffHandle OpenAtPage(const PageLocation& where, SwitchedSink& sink) {
    sink.target = nullptr;
    return pagesteps::OpenAtDirectory(where.path, where.directoryOffset, &sink);
}

}  // namespace

bool PreparePage(const PageLocation& where, const BorderSettings& settings,
                 const std::string& outputName, PreparedPage& page, TiffMessageLog& messages,
                 DecodeRoute route) {
    SwitchedSink sink;
    TiffHandle in = OpenAtPage(where, sink);
    if (!in) {
        // The file has changed since its directory was found.
        messages.TiffError(where.path, "Cannot read page " + std::to_string(where.index + 1) +
                                           " again; it is left out");
        return false;
    }
    sink.target = &messages;
    if (!ReadPageLayout(in.get(), page.layout)) return false;

    const auto pageNumber = static_cast<unsigned int>(where.index) + 1;
    if (route == DecodeRoute::Fastest && IsPlainBilevel(in.get(), page.layout)) {
        if (!CheckPageSize(in.get(), page.layout, pageNumber)) return false;
        page.tags = CaptureTags(in.get());
        const size_t heard = messages.messages.size();
        BilevelPage rows;
        const BilevelRead read = ReadBilevelRows(in.get(), page.layout, rows);
        if (read == BilevelRead::Done) {
            return CropAndEncodeBilevel(in.get(), where.index, settings, outputName,
                                        std::move(rows), page);
        }
        if (read == BilevelRead::NoMemory) {
            ReportNoMemoryToDecode(in.get(), page.layout, pageNumber);
            return false;
        }
        // A damaged page: the RGBA decode makes what it can of it, and says what it finds
        // there, on a fresh handle.
        messages.messages.resize(heard);
        in = OpenAtPage(where, sink);
        if (!in) return false;
        sink.target = &messages;
    }

    PageRaster raster;
    if (!ReadNumberedPage(in.get(), pageNumber, page.layout, page.tags, raster)) return false;
    return CropAndEncode(in.get(), where.index, settings, outputName, std::move(raster), page, {});
}

bool ProcessPage(TIFF* in, TIFF* out, int32_t pageIndex, const BorderSettings& settings,
                 OutputFileState& state, const EngineYield& yield) {
    PreparedPage page;
    PageRaster input;
    if (!ReadPage(in, page.layout, page.tags, input)) return false;
    if (!CropAndEncode(in, pageIndex, settings, TIFFFileName(out), std::move(input), page, yield)) {
        return false;
    }
    return WritePreparedPage(out, state, page);
}

}  // namespace marvane
