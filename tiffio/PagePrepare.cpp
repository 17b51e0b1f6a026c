#include "tiffio/PagePrepare.h"

#include <algorithm>
#include <cinttypes>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "tiffio/PageReader.h"
#include "tiffio/TagCopy.h"
#include "tiffio/TiffFile.h"

namespace marvane {

namespace {

/// Packs row y of the written page into row (PackedRowBytes of the written packing).
using RowPacker = std::function<void(uint32_t y, uint8_t* row)>;

// True when pages compressed with scheme can be encoded ahead, into memory, and their strip
// appended to the output as it is: the scheme's encoder sets no tags of its own.
bool CanEncodeAhead(uint16_t scheme) {
    // JPEG writes its tables, LERC its parameters and WebP may change its own settings as they
    // encode; those pages are encoded into the output itself.
    switch (scheme) {
        case COMPRESSION_NONE:
        case COMPRESSION_LZW:
        case COMPRESSION_PACKBITS:
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_LZMA:
        case COMPRESSION_ZSTD:
            return true;
        default:
            return false;
    }
}

// Encodes a page of width x height pixels, written in layout written with tags, into its one
// strip, through the same libtiff encoder and with the same tags that writing it into the
// output would use. The reports of the encoder go to messages, under the name outputName;
// those of setting the tags, which the output will make again, and of closing the memory file,
// which writes a directory nobody reads, do not. False when the page cannot be encoded ahead;
// strip and messages are then left empty.
bool EncodeAhead(const std::string& outputName, const OutputLayout& written, const PageTags& tags,
                 uint32_t width, uint32_t height, const RowPacker& pack,
                 std::vector<uint8_t>& strip, TiffMessageLog& messages) {
    strip.clear();
    messages.messages.clear();
    if (!CanEncodeAhead(written.compression)) return false;

    MemoryFile file;
    TiffMessageSwitch sink;
    TiffHandle handle = OpenMemoryTiff(outputName, file, &sink);
    if (!handle) return false;
    TIFF* tif = handle.get();
    bool encoded = ApplyPageTags(tif, tags, written, width, height);
    const uint64_t rowBytes = PackedRowBytes(written.packing, width);
    // A scheme may split the page into several strips; only one strip is appended as it is.
    encoded = encoded && TIFFScanlineSize64(tif) == rowBytes && TIFFNumberOfStrips(tif) == 1;
    std::vector<uint8_t> row;
    if (encoded) {
        try {
            row.resize(static_cast<size_t>(rowBytes));
        } catch (const std::bad_alloc&) {
            encoded = false;
        }
    }
    sink.target = &messages;
    for (uint32_t y = 0; encoded && y < height; ++y) {
        pack(y, row.data());
        encoded = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    encoded = encoded && TIFFFlushData(tif) == 1;
    sink.target = nullptr;
    if (encoded) {
        int failed = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, 0, &failed);
        const uint64_t bytes = failed ? 0 : TIFFGetStrileByteCountWithErr(tif, 0, &failed);
        encoded = !failed && bytes > 0 && offset <= file.bytes.size() &&
                  bytes <= file.bytes.size() - offset;
        if (encoded) {
            try {
                strip.assign(file.bytes.begin() + static_cast<ptrdiff_t>(offset),
                             file.bytes.begin() + static_cast<ptrdiff_t>(offset + bytes));
            } catch (const std::bad_alloc&) {
                encoded = false;
            }
        }
    }
    handle.reset();
    if (!encoded) {
        // The page is written row by row into the output instead, which reports again
        // whatever went wrong here.
        strip.clear();
        messages.messages.clear();
    }
    return encoded;
}

void ReportNoMemoryToCrop(TIFF* in, int32_t pageIndex) {
    TIFFErrorExtR(in, TIFFFileName(in),
                  "Not enough memory to remove the border of page %" PRId32 "; it is left out",
                  pageIndex + 1);
}

// Sets the cropped page's size and chooses the layout it is written in.
void ChooseWritten(PreparedPage& page, uint32_t width, uint32_t height) {
    page.width = width;
    page.height = height;
    page.written = ChooseOutputLayout(page.layout, CompressionOf(page.tags), width, height);
}

// Measures the page's crop into page.decision and, when asked, makes its thumbnail; a thumbnail
// that cannot be held is gone without. False when the crop cannot be measured for want of
// memory, which is reported. With options.measureOnly, the page's written size is set too.
template <typename Page>
bool Decide(TIFF* in, int32_t pageIndex, const BorderSettings& settings, const Page& input,
            PreparedPage& page, const EngineYield& yield, const PrepareOptions& options) {
    if (MeasureCrop(input, settings, options.guard, page.decision, yield) != EngineStatus::Ok) {
        ReportNoMemoryToCrop(in, pageIndex);
        return false;
    }
    if (options.thumbnailWidth > 0) {
        try {
            page.thumbnail = MakeThumbnail(input, options.thumbnailWidth);
        } catch (const std::bad_alloc&) {
            page.thumbnail = Thumbnail{};
        }
    }
    if (options.measureOnly) {
        const CropRect& rect = page.decision.written;
        // A measured crop ends with the rules' white row.
        const uint32_t whiteRow = page.decision.measured ? 1 : 0;
        page.width = rect.right - rect.left;
        page.height = rect.bottom - rect.top + whiteRow;
    }
    return true;
}

// CropAndEncode for a plain bilevel page, from its bits to the output's bits: the rows the
// raster route would pack are the cropped rows themselves, black bit and white padding alike,
// as a plain bilevel page is written with its own photometric.
bool CropAndEncodeBilevel(TIFF* in, int32_t pageIndex, const BorderSettings& settings,
                          const std::string& outputName, BilevelPage input, PreparedPage& page,
                          const PrepareOptions& options) {
    if (!Decide(in, pageIndex, settings, input, page, {}, options)) return false;
    if (options.measureOnly) return true;
    BilevelPage output;
    const EngineStatus status = ApplyCrop(input, page.decision, output);
    std::vector<uint8_t>().swap(input.bits);
    if (status != EngineStatus::Ok) {
        ReportNoMemoryToCrop(in, pageIndex);
        return false;
    }
    ChooseWritten(page, output.width, output.height);
    const auto pack = [&](uint32_t y, uint8_t* row) {
        std::copy_n(output.bits.data() + output.stride * y, output.stride, row);
    };
    if (page.written.packing != RowPacking::Bilevel ||
        !EncodeAhead(outputName, page.written, page.tags, output.width, output.height, pack,
                     page.strip, page.encoderMessages)) {
        page.raster = ToRaster(output);
    }
    return true;
}

// Opens the page's file at its directory, silently: what reading the file up to there has to
// say has been said by whoever found the directory.
TiffHandle OpenAtPage(const PageLocation& where, TiffMessageSwitch& sink) {
    sink.target = nullptr;
    return OpenAtDirectory(where.path, where.directoryOffset, &sink);
}

bool PrepareFoundPage(const PageLocation& where, const BorderSettings& settings,
                      const std::string& outputName, PreparedPage& page, TiffMessageLog& messages,
                      DecodeRoute route, const PrepareOptions& options) {
    TiffMessageSwitch sink;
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
                                        std::move(rows), page, options);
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
    if (!DecodePage(in.get(), pageNumber, page.layout, page.tags, raster)) return false;
    return CropAndEncode(in.get(), where.index, settings, outputName, std::move(raster), page, {},
                         options);
}

}  // namespace

bool CropAndEncode(TIFF* in, int32_t pageIndex, const BorderSettings& settings,
                   const std::string& outputName, PageRaster input, PreparedPage& page,
                   const EngineYield& yield, const PrepareOptions& options) {
    if (!Decide(in, pageIndex, settings, input, page, yield, options)) return false;
    if (options.measureOnly) return true;
    PageRaster output;
    const EngineStatus status = ApplyCrop(input, page.decision, output, yield);
    // The input page is not needed any more; give its memory back before encoding.
    std::vector<uint32_t>().swap(input.pixels);
    if (status != EngineStatus::Ok) {
        ReportNoMemoryToCrop(in, pageIndex);
        return false;
    }
    ChooseWritten(page, output.width, output.height);
    const uint32_t* pixels = output.pixels.data();
    const auto pack = [&](uint32_t y, uint8_t* row) {
        PackRow(page.written.packing, page.written.photometric, pixels + size_t{y} * output.width,
                output.width, row);
    };
    if (!EncodeAhead(outputName, page.written, page.tags, output.width, output.height, pack,
                     page.strip, page.encoderMessages)) {
        page.raster = std::move(output);
    }
    return true;
}

bool PreparePage(const PageLocation& where, const BorderSettings& settings,
                 const std::string& outputName, PreparedPage& page, TiffMessageLog& messages,
                 DecodeRoute route, const PrepareOptions& options) {
    // The steps below say which allocation failed where they can go on without it; any other
    // failed allocation leaves the page out here.
    try {
        return PrepareFoundPage(where, settings, outputName, page, messages, route, options);
    } catch (const std::bad_alloc&) {
        page = PreparedPage{};
        messages.TiffError(where.path, "Not enough memory to read page " +
                                           std::to_string(where.index + 1) + "; it is left out");
        return false;
    }
}

}  // namespace marvane
