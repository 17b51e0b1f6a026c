#include <cinttypes>
#include <new>
#include <vector>

#include "tiffio/PageSteps.h"
#include "tiffio/TiffIO.h"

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

// Sets the carried tags and the size on a directory that nothing has been written to yet.
bool SetPageTags(TIFF* out, const OutputLayout& written, const PageTags& tags, uint32_t width,
                 uint32_t height) {
    ApplyTags(out, tags, written);
    return TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width) &&
           TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
}

// Passes reports on to a log only while recording: the tags are set again on the real output,
// which reports on them itself, and closing the memory file writes a directory nobody reads.
class RecordingSwitch : public TiffMessageSink {
public:
    explicit RecordingSwitch(TiffMessageLog& log) : log_(log) {}
    void TiffError(const std::string& module, const std::string& text) override {
        if (recording) log_.TiffError(module, text);
    }
    void TiffWarning(const std::string& module, const std::string& text) override {
        if (recording) log_.TiffWarning(module, text);
    }
    bool recording = false;

private:
    TiffMessageLog& log_;
};

}  // namespace

namespace pagesteps {

uint16_t CompressionOf(const PageTags& tags) {
    const TagValue* value = tags.Find(TIFFTAG_COMPRESSION);
    const auto* number = value ? std::get_if<uint32_t>(value) : nullptr;
    return number ? static_cast<uint16_t>(*number) : uint16_t{COMPRESSION_NONE};
}

bool BeginPage(TIFF* out, OutputFileState& state, const OutputLayout& written,
               const PageTags& tags, uint32_t width, uint32_t height) {
    // Only a directory that holds a page is written out; a page that was left out before
    // this one leaves no empty directory behind.
    if (state.pageInDirectory) {
        if (!TIFFWriteDirectory(out)) return false;
        state.pageInDirectory = false;
    }
    if (!SetPageTags(out, written, tags, width, height)) {
        DiscardDirectory(out);
        return false;
    }
    return true;
}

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

bool EncodeAhead(const std::string& outputName, const OutputLayout& written,
                 const PageTags& tags, uint32_t width, uint32_t height, const RowPacker& pack,
                 std::vector<uint8_t>& strip, TiffMessageLog& messages) {
    strip.clear();
    messages.messages.clear();
    if (!CanEncodeAhead(written.compression)) return false;

    MemoryFile file;
    RecordingSwitch sink(messages);
    TiffHandle handle = OpenMemoryTiff(outputName, file, &sink);
    if (!handle) return false;
    TIFF* tif = handle.get();
    bool encoded = SetPageTags(tif, written, tags, width, height);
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
    sink.recording = true;
    for (uint32_t y = 0; encoded && y < height; ++y) {
        pack(y, row.data());
        encoded = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    encoded = encoded && TIFFFlushData(tif) == 1;
    sink.recording = false;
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

}  // namespace pagesteps

bool WritePage(TIFF* out, OutputFileState& state, const PageLayout& layout, const PageTags& tags,
               const PageRaster& raster) {
    const char* file = TIFFFileName(out);
    if (raster.width == 0 || raster.height == 0 ||
        raster.pixels.size() != uint64_t{raster.width} * raster.height) {
        TIFFErrorExtR(out, file, "A page without pixels cannot be written; it is left out");
        return false;
    }
    const OutputLayout written = ChooseOutputLayout(layout, pagesteps::CompressionOf(tags),
                                                    raster.width, raster.height);
    if (!pagesteps::BeginPage(out, state, written, tags, raster.width, raster.height)) {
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

bool WritePreparedPage(TIFF* out, OutputFileState& state, const PreparedPage& page) {
    if (page.strip.empty()) return WritePage(out, state, page.layout, page.tags, page.raster);

    const OutputLayout written = ChooseOutputLayout(page.layout, pagesteps::CompressionOf(page.tags),
                                                    page.width, page.height);
    if (!pagesteps::BeginPage(out, state, written, page.tags, page.width, page.height)) {
        return false;
    }
    ++state.pagesWritten;
    state.pageInDirectory = true;
    page.encoderMessages.ReplayThrough(out);
    // The strip goes in exactly as encoding the rows into this file would have put it there.
    void* bytes = const_cast<uint8_t*>(page.strip.data());
    const auto size = static_cast<tmsize_t>(page.strip.size());
    return TIFFWriteRawStrip(out, 0, bytes, size) == size;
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
              ChooseOutputLayout(layout, pagesteps::CompressionOf(tags), layout.width,
                                 layout.height));
    return true;
}

}  // namespace marvane
