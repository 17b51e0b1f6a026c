#include "tiffio/PagePrepare.h"

#include <algorithm>
#include <cinttypes>
#include <functional>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tiffio/JpegCrop.h"
#include "tiffio/PageReader.h"
#include "tiffio/PixelPool.h"
#include "tiffio/StoredCrop.h"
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

// The library's buffer of encoded data while a page is encoded ahead.
constexpr tmsize_t kEncodeBuffer = tmsize_t{1} << 20;

// The most that the schemes encoded ahead make of height packed rows of rowBytes bytes of 8-bit
// grey or RGB, with the file's header and directory: LZW codes every byte in at most 12 bits,
// and the others add far less.
uint64_t EncodedBound(uint64_t rowBytes, uint64_t height) {
    const uint64_t packed = rowBytes * height;
    return packed + packed / 2 + (uint64_t{64} << 10);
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
    const uint64_t rowBytes = PackedRowBytes(written.packing, width);
    if (written.packing != RowPacking::Bilevel) {
        // Room for the most these schemes make of packed rows, so that the file never grows by
        // copying itself; only what is written takes memory.
        try {
            const uint64_t bound = EncodedBound(rowBytes, height);
            file.bytes = TakePageBytes(bound);
            file.bytes.clear();
            file.bytes.reserve(static_cast<size_t>(bound));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    TiffMessageSwitch sink;
    TiffHandle handle = OpenMemoryTiff(outputName, file, &sink);
    if (!handle) return false;
    TIFF* tif = handle.get();
    bool encoded = ApplyPageTags(tif, EncodingTags(tags), written, width, height);
    // The library's buffer of encoded data, by default a tenth larger than the page, is
    // written into the file whenever it fills.
    encoded = encoded && TIFFWriteBufferSetup(tif, nullptr, kEncodeBuffer) == 1;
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
        handle.reset();
        if (encoded) {
            // The strip is taken out of the file where it lies, without a copy.
            file.bytes.resize(static_cast<size_t>(offset + bytes));
            file.bytes.erase(file.bytes.begin(),
                             file.bytes.begin() + static_cast<ptrdiff_t>(offset));
            strip = std::move(file.bytes);
            // Its room is held until the page is written; kept for the next page, or let go.
            if (!KeepingPageBlocks()) strip.shrink_to_fit();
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

// The resolution the current directory states, in dots per inch; 0 when it states none, or none
// in inches or centimetres, or one no scanner gives.
uint32_t PageResolution(TIFF* in) {
    float x = 0;
    uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(in, TIFFTAG_XRESOLUTION, &x) != 1) return 0;
    TIFFGetFieldDefaulted(in, TIFFTAG_RESOLUTIONUNIT, &unit);
    double perInch = x;
    if (unit == RESUNIT_CENTIMETER) {
        perInch *= 2.54;
    } else if (unit != RESUNIT_INCH) {
        return 0;
    }
    if (!(perInch >= 10 && perInch <= 20000)) return 0;
    return static_cast<uint32_t>(perInch + 0.5);
}

void ReportNoMemoryToCrop(TIFF* in, int32_t pageIndex) {
    OwnError(in, "Not enough memory to remove the border of page %" PRId32 "; it is left out",
             pageIndex + 1);
}

// The decoded page is done with: its pixels are kept for the next page.
void LetGo(PageRaster& raster) {
    GivePagePixels(std::move(raster.pixels));
    raster = PageRaster{};
}

// Sets the cropped page's size and chooses the layout it is written in.
void ChooseWritten(PreparedPage& page, uint32_t width, uint32_t height) {
    page.width = width;
    page.height = height;
    page.written = ChooseOutputLayout(page.layout, CompressionOf(page.tags), width, height);
}

// The rectangle a person chose, in place of the crop decided; a rectangle that does not fit the
// page (the file changed since it was checked) leaves the decided crop, with a warning.
void ApplyCorrection(TIFF* in, int32_t pageIndex, const CropRect& rect, PreparedPage& page) {
    if (rect.left >= rect.right || rect.top >= rect.bottom || rect.right > page.layout.width ||
        rect.bottom > page.layout.height) {
        OwnWarning(in,
                   "The correction of page %" PRId32
                   " does not fit the page; it is written as measured",
                   pageIndex + 1);
        return;
    }
    page.facts.decision.written = rect;
    page.facts.decision.guardedSides = 0;
    page.facts.decision.corrected = true;
}

// The page's thumbnail and preview, those asked for, once its crop is decided; a picture that
// cannot be held is gone without.
template <typename Page>
void MakePictures(const Page& input, PreparedPage& page, const PrepareOptions& options) {
    try {
        if (options.thumbnailWidth > 0)
            page.thumbnail = MakeThumbnail(input, options.thumbnailWidth);
        if (options.previewSize > 0 && options.previewFor &&
            options.previewFor(page.facts.decision, input.width, input.height)) {
            page.preview = MakeThumbnail(input, options.previewSize);
        }
    } catch (const std::bad_alloc&) {
        page.preview = Thumbnail{};
    }
}

// Measures the page's crop into page.facts.decision and, when asked, makes its thumbnail; a
// thumbnail that cannot be held is gone without. False when the crop cannot be measured for want of
// memory, which is reported. With options.measureOnly, the page's written size is set too.
template <typename Page>
bool Decide(TIFF* in, int32_t pageIndex, const BorderSettings& settings, const Page& input,
            PreparedPage& page, const PrepareOptions& options) {
    const CropMode mode{.exact = options.exact, .resolution = PageResolution(in)};
    if (MeasureCrop(input, settings, mode, page.facts.decision) != EngineStatus::Ok) {
        ReportNoMemoryToCrop(in, pageIndex);
        return false;
    }
    if (options.written) ApplyCorrection(in, pageIndex, *options.written, page);
    MakePictures(input, page, options);
    if (options.measureOnly) {
        const CropRect& rect = page.facts.decision.written;
        // A measured crop ends with the rules' white row.
        const uint32_t whiteRow =
            page.facts.decision.measured && !page.facts.decision.corrected ? 1 : 0;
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
    if (!Decide(in, pageIndex, settings, input, page, options)) return false;
    if (options.measureOnly) return true;
    BilevelPage output;
    const EngineStatus status = ApplyCrop(input, page.facts.decision, output);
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

// The rest of CropAndEncode once the crop is decided: the page cropped to page.facts.decision and
// encoded. The written rows are packed straight from the decoded page; only a page that cannot
// be encoded ahead is copied out as its cropped pixels, to be written row by row.
bool EncodeDecided(TIFF* in, int32_t pageIndex, const std::string& outputName, PageRaster input,
                   PreparedPage& page) {
    const CropDecision& decision = page.facts.decision;
    // What ApplyCrop writes: the rectangle and, when measured, the rules' white row below it;
    // the whole page as it is when not measured.
    const bool cropped = decision.measured || decision.corrected;
    const CropRect rect = cropped ? decision.written : CropRect{0, 0, input.width, input.height};
    const uint32_t width = rect.right - rect.left;
    const uint32_t kept = rect.bottom - rect.top;
    const uint32_t height = kept + (cropped && !decision.corrected ? 1 : 0);
    ChooseWritten(page, width, height);
    const std::vector<uint32_t> white(width, kWhitePixel);
    const uint32_t* first = input.pixels.data() + size_t{rect.top} * input.width + rect.left;
    const auto pack = [&](uint32_t y, uint8_t* row) {
        const uint32_t* pixels = y < kept ? first + size_t{y} * input.width : white.data();
        PackRow(page.written.packing, page.written.photometric, pixels, width, row);
    };
    if (EncodeAhead(outputName, page.written, page.tags, width, height, pack, page.strip,
                    page.encoderMessages)) {
        LetGo(input);
        return true;
    }
    PageRaster output;
    const EngineStatus status = ApplyCrop(input, decision, output);
    LetGo(input);
    if (status != EngineStatus::Ok) {
        ReportNoMemoryToCrop(in, pageIndex);
        return false;
    }
    page.raster = std::move(output);
    return true;
}

// A JPEG page cropped on its compressed blocks where that can be done, its left and top moved
// out to the block grid; otherwise decoded, cropped and encoded again like any other page, with
// a warning that names the page and the reason.
bool CropJpegPage(TIFF* in, const PageLocation& where, const BorderSettings& settings,
                  const std::string& outputName, PageRaster input, PreparedPage& page,
                  TiffMessageLog& messages, const PrepareOptions& options,
                  const JpegBlocksRead& read) {
    JpegGrid grid;
    std::string reason;
    const bool onGrid = JpegBlockGrid(in, page.layout, grid, reason);
    if (!Decide(in, where.index, settings, input, page, options)) return false;
    if (onGrid) {
        unsigned moved = 0;
        const CropRect written = AlignToGrid(page.facts.decision.written, grid, page.layout.width,
                                             page.layout.height, moved);
        JpegBlockPage blocks;
        if (options.measureOnly || CropJpegBlocks(in, page.layout, grid, written, blocks, reason,
                                                  read.components > 0 ? &read : nullptr)) {
            page.facts.decision.written = written;
            page.facts.jpegBlocks = true;
            page.facts.gridSides = moved;
            if (options.measureOnly) {
                page.width = written.right - written.left;
                page.height = written.bottom - written.top;
            } else {
                TakeJpegBlocks(std::move(blocks), page);
            }
            LetGo(input);
            return true;
        }
    }
    page.facts.jpegReencoded = reason;
    messages.OwnReport(false, where.path,
                       "Page " + std::to_string(where.index + 1) +
                           " cannot be cropped on its JPEG blocks, as " + reason +
                           "; it is decoded and encoded again (a new generation "
                           "of loss)");
    if (options.measureOnly) return true;
    return EncodeDecided(in, where.index, outputName, std::move(input), page);
}

// The damage that decoding the page found in its data, from the reports it made (messages
// from mark on): the first that the one rule (DamageOf) counts. A JPEG stream that ended
// before its end marker is damage only when the page's JPEG data does not read whole: a stream
// whose marker alone is missing holds every block.
Damage DecodeDamage(TIFF* in, const TiffMessageLog& messages, size_t mark) {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    bool checked = false;
    std::string words;
    for (size_t i = mark; i < messages.messages.size(); ++i) {
        const DamageKind kind = messages.messages[i].damage;
        if (kind == DamageKind::None) continue;
        if (kind != DamageKind::StreamEnded || compression != COMPRESSION_JPEG) {
            return {kind, messages.messages[i].text};
        }
        if (!checked && JpegDataWhole(in, words)) words.clear();
        checked = true;
        if (!words.empty()) return {DamageKind::CutShort, words};
    }
    return {};
}

// Whether a page can be written with the directory entries StoredPage and the tags carried
// for stored samples give it, so that its strips read back exactly as they read in the input.
// JPEG strips need tables kept apart from them, which are not carried.
bool CanStore(TIFF* in) {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &compression);
    return !TIFFIsTiled(in) && compression != COMPRESSION_JPEG && compression != COMPRESSION_OJPEG;
}

// Takes a page's strips as they are stored, with what it takes to write them again.
// False when they cannot all be read whole (the library has said why).
bool TakeStored(TIFF* in, const PageLayout& layout, PreparedPage& page) {
    if (!CanStore(in)) return false;
    StoredPage stored;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &stored.compression);
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &stored.planarConfig);
    TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &stored.rowsPerStrip);
    TIFFGetField(in, TIFFTAG_ORIENTATION, &stored.orientation);
    TakeCodecEntries(in, stored.compression, stored);
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    if (TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraTypes) {
        stored.extraSampleTypes.assign(extraTypes, extraTypes + extraCount);
    }
    // Strips without a place in the file are not there to copy.
    if (!StripsOutOfPlace(in).empty()) return false;
    // No strip can hold more than the file, whatever its byte count claims.
    const uint64_t fileSize = TIFFGetSizeProc(in)(TIFFClientdata(in));
    uint64_t total = 0;
    const uint32_t strips = TIFFNumberOfStrips(in);
    for (uint32_t s = 0; s < strips; ++s) {
        const tmsize_t size = TIFFRawStripSize(in, s);
        if (size <= 0 || static_cast<uint64_t>(size) > fileSize - std::min(total, fileSize)) {
            return false;
        }
        total += static_cast<uint64_t>(size);
        std::vector<uint8_t> strip(static_cast<size_t>(size));
        if (TIFFReadRawStrip(in, s, strip.data(), size) != size) return false;
        stored.strips.push_back(std::move(strip));
    }
    if (stored.strips.empty()) return false;
    page.stored = std::move(stored);
    page.width = layout.width;
    page.height = layout.height;
    page.written.bitsPerSample = layout.bitsPerSample;
    page.written.samplesPerPixel = layout.samplesPerPixel;
    page.written.photometric = layout.photometric;
    page.written.compression = page.stored.compression;
    page.written.sameSamples = true;
    page.written.keepsColorimetry = true;
    page.written.storedSamples = true;
    return true;
}

// A page whose decoding reported an error: neither cropped nor patched, but kept as stored
// where that can be done, otherwise left out; either way the file, page and reason are told.
bool KeepDamaged(TIFF* in, const PageLocation& where, PreparedPage& page, TiffMessageLog& messages,
                 const Damage& damage) {
    page.damaged = true;
    page.facts.decision = CropDecision{};
    page.facts.decision.written = {0, 0, page.layout.width, page.layout.height};
    page.problem = damage.words.empty() ? "a strip could not be decoded whole" : damage.words;
    page.raster = PageRaster{};
    page.strip.clear();
    const bool kept = TakeStored(in, page.layout, page);
    messages.OwnReport(true, where.path,
                       "Page " + std::to_string(where.index + 1) + " is damaged (" + page.problem +
                           "); " +
                           (kept ? "it is copied through as it is stored" : "it is left out"));
    return kept;
}

// A page whose layout cannot be written again faithfully: copied through whole as stored where
// that can be done, otherwise left out; either way the file, page and reason are told. Its
// decision is the whole page, unmeasured; a thumbnail is made when asked.
bool KeepWhole(TIFF* in, const PageLocation& where, PreparedPage& page, const PageRaster& input,
               const std::string& reason, TiffMessageLog& messages, const PrepareOptions& options) {
    page.keptWhole = true;
    page.problem = reason;
    page.facts.decision = CropDecision{};
    page.facts.decision.written = {0, 0, page.layout.width, page.layout.height};
    if (!input.pixels.empty()) MakePictures(input, page, options);
    const bool kept = TakeStored(in, page.layout, page);
    if (options.measureOnly) page.stored = StoredPage{};
    messages.OwnReport(true, where.path,
                       "Page " + std::to_string(where.index + 1) + " is not cropped: " + reason +
                           "; " +
                           (kept ? "it is copied through as it is stored" : "it is left out"));
    return kept;
}

// Whether packing the page's decoded pixels writes its own samples again: bilevel pages, 8-bit
// grey and 8-bit RGB without extra samples, all in unsigned integers. A 1-bit palette of black
// and white is bilevel too.
bool PackingKeepsSamples(TIFF* in, const PageLayout& layout) {
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
    if (sampleFormat != SAMPLEFORMAT_UINT || layout.extraSamples != 0) return false;
    if (layout.bitsPerSample == 1 && layout.samplesPerPixel == 1) {
        if (layout.photometric != PHOTOMETRIC_PALETTE) return true;
        uint16_t* maps[3] = {nullptr, nullptr, nullptr};
        if (!TIFFGetField(in, TIFFTAG_COLORMAP, &maps[0], &maps[1], &maps[2])) return false;
        const auto grey = [&](int i, uint16_t level) {
            return maps[0][i] == level && maps[1][i] == level && maps[2][i] == level;
        };
        return (grey(0, 0) && grey(1, 0xFFFF)) || (grey(0, 0xFFFF) && grey(1, 0));
    }
    const bool grey = layout.photometric == PHOTOMETRIC_MINISWHITE ||
                      layout.photometric == PHOTOMETRIC_MINISBLACK;
    return layout.bitsPerSample == 8 &&
           ((grey && layout.samplesPerPixel == 1) ||
            (layout.photometric == PHOTOMETRIC_RGB && layout.samplesPerPixel == 3 &&
             planar == PLANARCONFIG_CONTIG));
}

// CropAndEncode on the page's stored samples: measured on its decoded pixels, cropped and
// encoded in its own layout. A page whose samples turn out damaged is kept as damaged pages are;
// one the encoder refuses is kept whole.
bool CropAndEncodeStored(TIFF* in, const PageLocation& where, const BorderSettings& settings,
                         const std::string& outputName, PageRaster input, PreparedPage& page,
                         TiffMessageLog& messages, size_t mark, const PrepareOptions& options) {
    if (!Decide(in, where.index, settings, input, page, options)) return false;
    // Its pixels are kept for the next page, as the cropped samples' and the encoded file's
    // blocks are: taken afresh, each would be faulted in anew on every page.
    LetGo(input);
    if (options.measureOnly) return true;
    Damage damage;
    switch (CropStoredSamples(in, outputName, page)) {
        case StoredCropResult::Done:
            damage = DecodeDamage(in, messages, mark);
            if (!damage) return true;
            break;
        case StoredCropResult::Damaged:
            break;
        case StoredCropResult::NoMemory:
            ReportNoMemoryToCrop(in, where.index);
            return false;
        case StoredCropResult::CannotEncode:
            page.encoderMessages.messages.clear();
            return KeepWhole(in, where, page, {}, "it cannot be encoded again in its own layout",
                             messages, options);
    }
    // Decoding the samples reported an error.
    page.stored = StoredPage{};
    page.encoderMessages.messages.clear();
    page.facts.decision = CropDecision{};
    return KeepDamaged(in, where, page, messages,
                       damage ? damage : DecodeDamage(in, messages, mark));
}

// Whether libtiff's RGBA reading knows how to decode the page's layout at all; reason says why
// not. Nothing is decoded yet.
bool CanDecode(TIFF* in, char (&reason)[1024]) {
    TIFFRGBAImage image;
    if (!TIFFRGBAImageOK(in, reason) || !TIFFRGBAImageBegin(&image, in, 0, reason)) return false;
    TIFFRGBAImageEnd(&image);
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
        messages.OwnReport(
            true, where.path,
            "Cannot read page " + std::to_string(where.index + 1) + " again; it is left out");
        return false;
    }
    sink.target = &messages;
    // What the directory says, as read where the page was found; read here for a page found
    // by someone who did not.
    const PageDirectory directory =
        where.directory.read ? where.directory : ReadPageDirectory(in.get());
    uint32_t width = 0;
    uint32_t height = 0;
    if (directory.hasLayout &&
        (!TIFFGetField(in.get(), TIFFTAG_IMAGEWIDTH, &width) ||
         !TIFFGetField(in.get(), TIFFTAG_IMAGELENGTH, &height) || width != directory.layout.width ||
         height != directory.layout.height)) {
        // The file has changed since its directory was found.
        messages.OwnReport(
            true, where.path,
            "Cannot read page " + std::to_string(where.index + 1) + " again; it is left out");
        return false;
    }
    page.layout = directory.layout;
    if (!directory.hasLayout) {
        messages.OwnReport(true, where.path,
                           "Page " + std::to_string(where.index + 1) + " has no " +
                               MissingLayoutTag(in.get()) + " tag; it is left out");
        return false;
    }

    const auto pageNumber = static_cast<unsigned int>(where.index) + 1;
    if (!CheckPageSize(in.get(), page.layout, pageNumber)) return false;
    page.tags = CaptureTags(in.get());
    // Captured: the handle's own copy of the large tags is not needed any more.
    DropBlockValues(in.get());
    if (!page.tags.iptcNote.empty()) {
        messages.OwnReport(
            false, where.path,
            "Page " + std::to_string(pageNumber) + ": its IPTC records " + page.tags.iptcNote);
    }
    // Whether the page is damaged is decided here, from what its decoding reports after mark.
    const size_t mark = messages.messages.size();
    // The library only warns of a strip list that ends early, and then reads the file's start
    // for the strips it lacks: rows the page does not have.
    if (const std::string outOfPlace = StripsOutOfPlace(in.get()); !outOfPlace.empty()) {
        return KeepDamaged(in.get(), where, page, messages, {DamageKind::MadeUp, outOfPlace});
    }
    if (route == DecodeRoute::Fastest && directory.plainBilevel) {
        BilevelPage rows;
        const BilevelRead read = ReadBilevelRows(in.get(), page.layout, rows);
        if (read == BilevelRead::NoMemory) {
            ReportNoMemoryToDecode(in.get(), page.layout, pageNumber);
            return false;
        }
        const Damage damage = DecodeDamage(in.get(), messages, mark);
        if (read == BilevelRead::Damaged || damage) {
            return KeepDamaged(in.get(), where, page, messages, damage);
        }
        return CropAndEncodeBilevel(in.get(), where.index, settings, outputName, std::move(rows),
                                    page, options);
    }

    const uint16_t compression = directory.compression;
    const bool jpeg = compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG;
    char cannotDecode[1024] = "";
    if (!options.packRows && !jpeg && !CanDecode(in.get(), cannotDecode)) {
        // Without decoded pixels there is nothing to measure the crop on.
        return KeepWhole(
            in.get(), where, page, {},
            std::string("its samples cannot be decoded to measure it (") + cannotDecode + ")",
            messages, options);
    }
    PageRaster raster;
    // Kept from decoding a JPEG page that may be cropped on its blocks.
    const bool onBlocks = compression == COMPRESSION_JPEG && options.jpegBlocks &&
                          !options.packRows && !options.measureOnly;
    JpegBlocksRead blocksRead;
    // A JPEG page libjpeg can turn into the RGBA reading's pixels itself is decoded straight
    // into them; any other page, or one whose streams say a word, the library's way.
    const BilevelRead read =
        compression == COMPRESSION_JPEG &&
                DecodeJpegPixels(in.get(), page.layout, raster, onBlocks ? &blocksRead : nullptr)
            ? BilevelRead::Done
            : ReadRasterPixels(in.get(), page.layout, pageNumber, raster);
    if (read == BilevelRead::NoMemory) return false;
    if (const Damage damage = DecodeDamage(in.get(), messages, mark);
        read == BilevelRead::Damaged || damage) {
        return KeepDamaged(in.get(), where, page, messages, damage);
    }
    if (jpeg && !options.packRows) {
        // A JPEG page is cropped on its compressed blocks where that can be done; otherwise it
        // is written from its decoded pixels, a new generation of loss.
        if (options.jpegBlocks && compression == COMPRESSION_JPEG) {
            return CropJpegPage(in.get(), where, settings, outputName, std::move(raster), page,
                                messages, options, blocksRead);
        }
        return CropAndEncode(in.get(), where.index, settings, outputName, std::move(raster), page,
                             options);
    }
    if (options.packRows || directory.packingKeepsSamples) {
        return CropAndEncode(in.get(), where.index, settings, outputName, std::move(raster), page,
                             options);
    }
    const std::string obstacle = StoredCropObstacle(in.get(), page.layout);
    if (!obstacle.empty()) {
        return KeepWhole(in.get(), where, page, raster, obstacle, messages, options);
    }
    return CropAndEncodeStored(in.get(), where, settings, outputName, std::move(raster), page,
                               messages, mark, options);
}

// What a page takes whatever its size: the library's directory, codec state and buffers, the
// open files, and the allocator's own share.
constexpr uint64_t kPageOverhead = uint64_t{1} << 20;

uint64_t Plus(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint64_t Times(uint64_t a, uint64_t b) { return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b; }

// What the libraries hold for a page beside the memory PageWorkingBytes counts: the stored
// strip (or tile) that the decoder reads whole before it decodes it, at most the file; the C
// library's rounding and bookkeeping of the page's blocks, a thirty-second of them; and for a
// JPEG page, which is written into the output row by row rather than encoded ahead, the
// codec's buffer of the whole page as packed for the output.
uint64_t LibraryWorkingBytes(const PageDirectory& directory, uint64_t engineBytes) {
    const PageLayout& layout = directory.layout;
    uint64_t codec = 0;
    if (directory.compression == COMPRESSION_JPEG || directory.compression == COMPRESSION_OJPEG) {
        const uint64_t samples =
            layout.samplesPerPixel - std::min(layout.samplesPerPixel, layout.extraSamples) == 1 ? 1
                                                                                                : 3;
        codec = Times(Times(layout.width, layout.height), samples);
    }
    return Plus(Plus(directory.largestStored, engineBytes / 32), codec);
}

// The copies of a page's tag values held at once while it is prepared and written: libtiff
// holds a large value three times over while it reads the directory of the handle that decodes
// the page (as read, as converted and as set), and the tags captured from it are a fourth; the
// handle's copy is let go once they are captured, before the output's directory gets its own.
constexpr uint64_t kTagCopies = 4;

// A picture of size pixels on its longer side and what the review report makes of it on the
// worker that prepared the page: its samples in the encoder's layout and its JPEG file (each no
// larger than the pixels), with libjpeg's own state of a few hundred KiB.
uint64_t ReportPictureBytes(uint32_t pageWidth, uint32_t size) {
    if (size == 0) return 0;
    const uint64_t pixels = uint64_t{size} * size * 3;
    return ThumbnailWorkingBytes(pageWidth, size) + 2 * pixels + (uint64_t{512} << 10);
}

uint64_t Sum(std::initializer_list<uint64_t> terms) {
    uint64_t total = 0;
    for (const uint64_t term : terms) total = Plus(total, term);
    return total;
}

}  // namespace

uint64_t PageWorkingBytes(const PageLayout& layout, bool bilevel, uint64_t stripBytes,
                          bool encodedAhead, bool packed) {
    const uint64_t width = layout.width;
    const uint64_t height = layout.height;
    const uint64_t pixels = Times(width, height);
    // The engine's share, as the engine tells it: the measuring rules' count table and work
    // arrays, or the border model's cells, whichever is larger (taken at the model's finest
    // cells, which the page's resolution can only make coarser).
    const uint64_t engine = MeasureWorkingBytes(layout.width, layout.height, CropMode{});
    // The written page, one white row taller, packed; encoding it ahead holds it in a growing
    // memory file (up to twice its size) and the strip taken out of that.
    const uint64_t writtenBits =
        bilevel || layout.bitsPerSample == 1                                                  ? 1
        : layout.samplesPerPixel - std::min(layout.samplesPerPixel, layout.extraSamples) == 1 ? 8
                                                                                              : 24;
    const uint64_t packedRow = (Times(width, writtenBits) + 7) / 8;
    // Grey and RGB rows encoded ahead go into a file with room for the most they can make, of
    // which only what is written takes memory, beside the library's buffer.
    const uint64_t encoded = encodedAhead && writtenBits != 1
                                 ? Plus(EncodedBound(packedRow, Plus(height, 1)), kEncodeBuffer)
                                 : Times(Times(packedRow, height + 1), 3);
    if (bilevel) {
        const uint64_t bits = Times((width + 7) / 8, height);
        const uint64_t measure = Sum({bits, engine, stripBytes});
        const uint64_t crop = Sum({bits, bits, (width + 7) / 8});
        const uint64_t encode = Plus(bits, encoded);
        return Plus(kPageOverhead, std::max({measure, crop, encode}));
    }
    const uint64_t raster = Times(pixels, sizeof(uint32_t));
    const uint64_t cropped = Times(Plus(pixels, width), sizeof(uint32_t));
    const uint64_t measure = Sum({raster, engine, stripBytes});
    // Encoded ahead, the rows are packed from the decoded pixels; otherwise the cropped pixels
    // are copied out of them and kept to be written.
    const uint64_t crop = encodedAhead ? 0 : Plus(raster, cropped);
    const uint64_t encode = Plus(encodedAhead ? raster : cropped, encoded);
    // Cropped on its stored samples instead, after the decoded pixels are gone: the samples of
    // the written page with its white row, and one decoded strip (or tile) with the library's
    // own copy of it while cutting; the samples, the memory file (up to twice their size) and
    // the strips taken out of it while encoding.
    const uint64_t storedBits = Times(layout.bitsPerSample, layout.samplesPerPixel);
    const uint64_t stored = Times((Times(width, storedBits) + 7) / 8, height + 1);
    const uint64_t storedCrop = Sum({stored, stripBytes, stripBytes});
    const uint64_t storedEncode = Times(stored, 4);
    if (packed) return Plus(kPageOverhead, std::max({measure, crop, encode}));
    return Plus(kPageOverhead, std::max({measure, crop, encode, storedCrop, storedEncode}));
}

PageDirectory ReadPageDirectory(TIFF* in) {
    PageDirectory directory;
    directory.read = true;
    PageLayout& layout = directory.layout;
    directory.hasLayout = ReadPageLayout(in, layout);
    if (!directory.hasLayout) return directory;
    TIFFGetFieldDefaulted(in, TIFFTAG_COMPRESSION, &directory.compression);
    directory.plainBilevel = IsPlainBilevel(in, layout);
    directory.packingKeepsSamples = PackingKeepsSamples(in, layout);
    directory.stripBytes = TIFFIsTiled(in) ? TIFFTileSize64(in) : TIFFStripSize64(in);
    const uint32_t chunks = TIFFIsTiled(in) ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
    uint64_t stored = 0;
    for (uint32_t s = 0; s < chunks; ++s) stored = std::max(stored, TIFFGetStrileByteCount(in, s));
    directory.largestStored = std::min(stored, TIFFGetSizeProc(in)(TIFFClientdata(in)));
    directory.valueBytes = DirectoryValueBytes(in);
    return directory;
}

uint64_t PageWorkingBytes(const PageDirectory& directory, DecodeRoute route,
                          uint32_t thumbnailWidth, uint32_t previewSize) {
    if (!directory.hasLayout) return 0;
    const PageLayout& layout = directory.layout;
    const uint64_t extras = Sum({Times(directory.valueBytes, kTagCopies),
                                 ReportPictureBytes(layout.width, thumbnailWidth),
                                 ReportPictureBytes(layout.width, previewSize)});
    const bool bilevel = route == DecodeRoute::Fastest && directory.plainBilevel;
    const uint64_t stripBytes = directory.stripBytes;
    const uint16_t compression = directory.compression;
    // The output keeps the input's compression.
    const bool jpeg = compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG;
    uint64_t engineBytes =
        PageWorkingBytes(layout, bilevel, stripBytes, CanEncodeAhead(compression),
                         jpeg || directory.packingKeepsSamples);
    if (compression == COMPRESSION_JPEG) {
        // A JPEG page may be cropped on its blocks, which are copied while its decoded pixels
        // are still held.
        const uint64_t pixels = Times(Times(layout.width, layout.height), sizeof(uint32_t));
        engineBytes = std::max(
            engineBytes, Sum({kPageOverhead, pixels, JpegCropWorkingBytes(layout, stripBytes)}));
    }
    return Plus(Plus(engineBytes, LibraryWorkingBytes(directory, engineBytes)), extras);
}

void LetGoOfPreparedPage(PreparedPage& page) {
    GivePageBytes(std::move(page.strip));
    for (std::vector<uint8_t>& strip : page.stored.strips) GivePageBytes(std::move(strip));
    page = PreparedPage{};
}

uint64_t PreparedPageBytes(const PreparedPage& page) {
    if (!page.raster.pixels.empty()) return UINT64_MAX;
    // Their room, which a block kept from an earlier page may have filled further.
    uint64_t strips = Plus(page.strip.capacity(), page.stored.jpegTables.capacity());
    for (const std::vector<uint8_t>& strip : page.stored.strips) {
        strips = Plus(strips, strip.capacity());
    }
    uint64_t tags = 0;
    for (const CapturedTag& tag : page.tags.tags) {
        tags = Plus(tags, std::visit(
                              [](const auto& value) -> uint64_t {
                                  using Value = std::decay_t<decltype(value)>;
                                  if constexpr (std::is_arithmetic_v<Value>) {
                                      return sizeof value;
                                  } else {
                                      return value.size() * sizeof(value[0]);
                                  }
                              },
                              tag.value));
    }
    return Sum({kPageOverhead, strips, Times(tags, kTagCopies)});
}

bool CropAndEncode(TIFF* in, int32_t pageIndex, const BorderSettings& settings,
                   const std::string& outputName, PageRaster input, PreparedPage& page,
                   const PrepareOptions& options) {
    if (!Decide(in, pageIndex, settings, input, page, options)) return false;
    if (options.measureOnly) {
        LetGo(input);
        return true;
    }
    return EncodeDecided(in, pageIndex, outputName, std::move(input), page);
}

bool PreparePage(const PageLocation& where, const BorderSettings& settings,
                 const std::string& outputName, PreparedPage& page, TiffMessageLog& messages,
                 DecodeRoute route, const PrepareOptions& options) {
    // The steps below say which allocation failed where they can go on without it; any other
    // failed allocation leaves the page out here.
    try {
        if (!PrepareFoundPage(where, settings, outputName, page, messages, route, options))
            return false;
        // The page's record, complete: its sizes beside the crop decided on the way.
        page.facts.width = page.layout.width;
        page.facts.height = page.layout.height;
        page.facts.writtenWidth = page.width;
        page.facts.writtenHeight = page.height;
        return true;
    } catch (const std::bad_alloc&) {
        page = PreparedPage{};
        messages.OwnReport(true, where.path,
                           "Not enough memory to read page " + std::to_string(where.index + 1) +
                               "; it is left out");
        return false;
    }
}

}  // namespace marvane
