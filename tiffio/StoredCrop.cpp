#include "tiffio/StoredCrop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "tiffio/PageWriter.h"
#include "tiffio/PixelPool.h"
#include "tiffio/TagCopy.h"
#include "tiffio/TiffFile.h"

namespace marvane {

namespace {

// A plane's samples, held in a block of the decoded pixels' kind: the block of the page's pixels,
// given back once the page is measured, holds its samples next, as the same block held the last
// page's, so that a thread keeps one such block from page to page rather than one of each kind.
using Plane = std::vector<uint32_t>;

uint8_t* Bytes(Plane& plane) { return reinterpret_cast<uint8_t*>(plane.data()); }

// How the page's samples lie in its strips or tiles.
struct Geometry {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 0;
    uint16_t samplesPerPixel = 0;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    bool separate = false;      ///< one plane per sample
    uint32_t planes = 1;        ///< samplesPerPixel when separate, otherwise 1
    uint32_t bitsPerPixel = 0;  ///< in one plane
};

// Depth, size and sample count come from the layout; planar configuration and sample format are
// asked of libtiff, whose defaults stand in for absent tags.
Geometry GeometryOf(TIFF* in, const PageLayout& layout) {
    Geometry g;
    g.width = layout.width;
    g.height = layout.height;
    g.bitsPerSample = layout.bitsPerSample;
    g.samplesPerPixel = layout.samplesPerPixel;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLEFORMAT, &g.sampleFormat);
    // With a single sample both planar configurations store the same bytes, so such a page is
    // handled as contiguous.
    g.separate = planar == PLANARCONFIG_SEPARATE && layout.samplesPerPixel > 1;
    g.planes = g.separate ? layout.samplesPerPixel : 1;
    // An 8-bit RGB page has 24 bits per pixel when contiguous, but 8 in each of its 3 planes when
    // separate.
    g.bitsPerPixel = uint32_t{layout.bitsPerSample} * (g.separate ? 1u : layout.samplesPerPixel);
    return g;
}

// Rows start on byte boundaries, so the bit count is rounded up: 10 pixels of 1 bit take (10 + 7)
// / 8 = 2 bytes. The product is formed in 64 bits because width times depth can exceed 32.
uint64_t RowBytes(uint32_t width, uint32_t bitsPerPixel) {
    return (uint64_t{width} * bitsPerPixel + 7) / 8;
}

// Copies count bits from src, starting at bit srcBit, into dst, starting at bit dstBit, the
// most significant bit of a byte first. dst's bits there must be 0.
void CopyBits(const uint8_t* src, uint64_t srcBit, uint8_t* dst, uint64_t dstBit, uint64_t count) {
    if (count == 0) return;
    src += srcBit / 8;
    dst += dstBit / 8;
    const unsigned srcShift = srcBit % 8;
    const unsigned dstShift = dstBit % 8;
    if (srcShift == 0 && dstShift == 0) {
        const uint64_t whole = count / 8;
        std::memcpy(dst, src, static_cast<size_t>(whole));
        if (count % 8 != 0) {
            // The mask keeps the top count % 8 bits of the last byte. For 3 left over bits, 0xFF00
            // >> 3 is 0x1FE0, whose low byte 0xE0 selects the first three; the padding after them
            // stays 0.
            dst[whole] |= static_cast<uint8_t>(src[whole] & (0xFF00u >> (count % 8)));
        }
        return;
    }
    if (dstShift == 0) {
        // Each output byte from two neighbouring input bytes; the second is read only where
        // the bits to copy reach into it.
        const uint64_t whole = count / 8;
        for (uint64_t i = 0; i < whole; ++i) {
            // srcShift is 1 to 7 here, as the case of both shifts being 0 has returned, so the
            // right shift stays below 8 and the next input byte really holds some of the wanted
            // bits.
            dst[i] = static_cast<uint8_t>((src[i] << srcShift) | (src[i + 1] >> (8 - srcShift)));
        }
        const unsigned rest = count % 8;
        if (rest != 0) {
            unsigned bits = static_cast<unsigned>(src[whole] << srcShift) & 0xFFu;
            // With srcShift 3 and 10 bits to copy, one whole byte is done and rest is 2. The sum 5
            // fits in the current byte, so src[whole + 1], which may lie past the buffer, is not
            // read.
            if (srcShift + rest > 8) bits |= src[whole + 1] >> (8 - srcShift);
            dst[whole] |= static_cast<uint8_t>(bits & (0xFF00u >> rest));
        }
        return;
    }
    // Neither whole-byte path works when the destination starts inside a byte, as it can for a
    // later tile of a page with less than 8 bits per pixel. Bits are then set one by one, and only
    // the 1 bits are written, hence the need for a zeroed destination.
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t from = srcShift + i;
        const uint64_t to = dstShift + i;
        if (src[from / 8] & (0x80u >> (from % 8))) {
            dst[to / 8] |= static_cast<uint8_t>(0x80u >> (to % 8));
        }
    }
}

// Writes one sample's value at bit of a zeroed row: samples of 8 bits and more in the machine's
// byte order, as libtiff hands them over; smaller ones most significant bit first.
void PutSample(uint8_t* row, uint64_t bit, uint16_t bitsPerSample, uint32_t value) {
    switch (bitsPerSample) {
        case 8:
            row[bit / 8] = static_cast<uint8_t>(value);
            return;
        case 16: {
            const auto sample = static_cast<uint16_t>(value);
            // memcpy gives the machine's own byte order. TIFFWriteEncodedStrip expects samples in
            // that order and does any swapping the file needs itself.
            std::memcpy(row + bit / 8, &sample, sizeof sample);
            return;
        }
        case 32:
            std::memcpy(row + bit / 8, &value, sizeof value);
            return;
        default:
            for (unsigned i = 0; i < bitsPerSample; ++i) {
                // Goes from the value's highest bit down. A 4-bit value 1010 at bit 4 sets 0x08
                // and then 0x02 in the row's first byte, leaving the neighbouring sample in the
                // high half as it was.
                if ((value >> (bitsPerSample - 1 - i)) & 1u) {
                    row[(bit + i) / 8] |= static_cast<uint8_t>(0x80u >> ((bit + i) % 8));
                }
            }
    }
}

// Reinterprets the float's bytes as an integer, so that PutSample can write a 32-bit float through
// the same uint32_t value as the integer depths.
uint32_t FloatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The brightest and darkest values a sample of this depth and format holds.
uint32_t Brightest(const Geometry& g) {
    switch (g.sampleFormat) {
        case SAMPLEFORMAT_IEEEFP:
            return FloatBits(1.0f);
        case SAMPLEFORMAT_INT:
            // The largest positive value of a signed sample: 127 for 8 bits and 32767 for 16.
            return (uint32_t{1} << (g.bitsPerSample - 1)) - 1;
        default:
            // Shifting a 32-bit value by 32 is undefined, so that depth takes its own branch.
            // Otherwise 1 bit gives 1, 8 bits give 255 and 16 bits give 65535.
            return g.bitsPerSample >= 32 ? UINT32_MAX : (uint32_t{1} << g.bitsPerSample) - 1;
    }
}

uint32_t Darkest(const Geometry& g) {
    // For signed samples this is the bit pattern of the most negative value, 0x80 for 8 bits,
    // which PutSample stores unchanged. For unsigned and float samples 0 is also the pattern of
    // zero.
    return g.sampleFormat == SAMPLEFORMAT_INT ? uint32_t{1} << (g.bitsPerSample - 1) : 0;
}

// The colour map's entry that is nearest to white.
uint32_t LightestIndex(TIFF* in, uint16_t bitsPerSample) {
    uint16_t* maps[3] = {nullptr, nullptr, nullptr};
    if (!TIFFGetField(in, TIFFTAG_COLORMAP, &maps[0], &maps[1], &maps[2]) || !maps[0] || !maps[1] ||
        !maps[2]) {
        // Index 0 is the fallback when the page has no complete colour map.
        return 0;
    }
    // libtiff holds 2^bitsPerSample entries in each of the three maps, so a 4-bit page has indices
    // 0 to 15.
    const uint32_t entries = uint32_t{1} << bitsPerSample;
    uint32_t best = 0;
    uint32_t bestSum = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t sum = uint32_t{maps[0][i]} + maps[1][i] + maps[2][i];
        // Nearness to white is judged by the sum of red, green and blue. The strict comparison
        // keeps the lowest index among equals, and an all-black map leaves 0.
        if (sum > bestSum) {
            best = i;
            bestSum = sum;
        }
    }
    return best;
}

// The samples of a white pixel in the page's own layout: the white row that ends a measured
// crop. Extra samples (alpha) are opaque.
std::vector<uint32_t> WhiteSamples(TIFF* in, const PageLayout& layout, const Geometry& g) {
    // Capping extraSamples at samplesPerPixel keeps the unsigned subtraction from wrapping. RGB
    // with alpha has 4 samples and 1 extra, which leaves 3 colours.
    const uint16_t colours =
        layout.samplesPerPixel - std::min(layout.extraSamples, layout.samplesPerPixel);
    // Every sample starts at the brightest value and only the leading colour samples are
    // overwritten at the end, so the extra samples that follow them keep it.
    std::vector<uint32_t> white(layout.samplesPerPixel, Brightest(g));
    std::vector<uint32_t> colour;
    switch (layout.photometric) {
        case PHOTOMETRIC_MINISWHITE:
            colour.assign(colours, Darkest(g));
            break;
        case PHOTOMETRIC_SEPARATED:
            // No ink.
            colour.assign(colours, 0);
            break;
        case PHOTOMETRIC_PALETTE:
            colour.assign(colours, LightestIndex(in, layout.bitsPerSample));
            break;
        case PHOTOMETRIC_YCBCR: {
            // Full luma and no chroma, by the page's own reference range.
            float* range = nullptr;
            colour.assign(colours, 0);
            if (TIFFGetFieldDefaulted(in, TIFFTAG_REFERENCEBLACKWHITE, &range) && range) {
                const float limit = static_cast<float>(Brightest(g));
                // The range holds a black and white pair for each component. Luma takes its white
                // code and the two chroma components their black codes, which stand for no colour:
                // 0, 255, 128, 255, 128, 255 gives 255, 128, 128.
                const float codes[3] = {range[1], range[2], range[4]};
                for (size_t c = 0; c < colour.size() && c < 3; ++c) {
                    colour[c] =
                        static_cast<uint32_t>(std::lround(std::clamp(codes[c], 0.0f, limit)));
                }
            }
            break;
        }
        default:
            colour.assign(colours, Brightest(g));
            break;
    }
    std::copy(colour.begin(), colour.end(), white.begin());
    return white;
}

// Fills plane's row with white pixels.
void WhiteRow(const Geometry& g, const std::vector<uint32_t>& white, uint32_t plane, uint32_t width,
              uint8_t* row) {
    for (uint32_t x = 0; x < width; ++x) {
        if (g.separate) {
            // A separate plane holds one sample per pixel, so pixels are bitsPerSample apart and
            // the plane number selects the value.
            PutSample(row, uint64_t{x} * g.bitsPerSample, g.bitsPerSample, white[plane]);
            continue;
        }
        for (uint16_t s = 0; s < g.samplesPerPixel; ++s) {
            // Sample s of pixel x is number x * samplesPerPixel + s in the row. Sample 1 of pixel
            // 2 in 8-bit RGB is number 7 and so starts at bit 56.
            PutSample(row, (uint64_t{x} * g.samplesPerPixel + s) * g.bitsPerSample, g.bitsPerSample,
                      white[s]);
        }
    }
}

// Copies rect of every plane out of the page's strips into planes (rows of outRowBytes, the
// rect's first row at firstRow).
StoredCropResult ReadStrips(TIFF* in, const Geometry& g, const CropRect& rect, uint32_t firstRow,
                            uint64_t outRowBytes, std::vector<Plane>& planes) {
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = rowsPerStrip == 0 ? g.height : std::min(rowsPerStrip, g.height);
    const uint64_t inRowBytes = RowBytes(g.width, g.bitsPerPixel);
    std::vector<uint8_t> strip;
    try {
        strip.resize(static_cast<size_t>(inRowBytes * rowsPerStrip));
    } catch (const std::bad_alloc&) {
        return StoredCropResult::NoMemory;
    }
    const uint64_t width = rect.right - rect.left;
    for (uint32_t p = 0; p < g.planes; ++p) {
        uint32_t start = rect.top / rowsPerStrip * rowsPerStrip;
        while (start < rect.bottom) {
            const uint32_t rows = std::min(rowsPerStrip, g.height - start);
            const auto bytes = static_cast<tmsize_t>(inRowBytes * rows);
            if (TIFFReadEncodedStrip(in, TIFFComputeStrip(in, start, static_cast<uint16_t>(p)),
                                     strip.data(), bytes) != bytes) {
                return StoredCropResult::Damaged;
            }
            const uint32_t last = std::min(rect.bottom, start + rows);
            for (uint32_t y = std::max(rect.top, start); y < last; ++y) {
                CopyBits(strip.data() + inRowBytes * (y - start),
                         uint64_t{rect.left} * g.bitsPerPixel,
                         Bytes(planes[p]) + outRowBytes * (firstRow + y - rect.top), 0,
                         width * g.bitsPerPixel);
            }
            start += rows;
        }
    }
    return StoredCropResult::Done;
}

// The same out of the page's tiles.
StoredCropResult ReadTiles(TIFF* in, const Geometry& g, const CropRect& rect, uint32_t firstRow,
                           uint64_t outRowBytes, std::vector<Plane>& planes) {
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
    TIFFGetField(in, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(in, TIFFTAG_TILELENGTH, &tileHeight);
    const uint64_t tileRowBytes = RowBytes(tileWidth, g.bitsPerPixel);
    const auto tileBytes = static_cast<tmsize_t>(tileRowBytes * tileHeight);
    std::vector<uint8_t> tile;
    try {
        tile.resize(static_cast<size_t>(tileBytes));
    } catch (const std::bad_alloc&) {
        return StoredCropResult::NoMemory;
    }
    for (uint32_t p = 0; p < g.planes; ++p) {
        for (uint32_t ty = rect.top / tileHeight * tileHeight; ty < rect.bottom; ty += tileHeight) {
            for (uint32_t tx = rect.left / tileWidth * tileWidth; tx < rect.right;
                 tx += tileWidth) {
                const uint32_t index = TIFFComputeTile(in, tx, ty, 0, static_cast<uint16_t>(p));
                if (TIFFReadEncodedTile(in, index, tile.data(), tileBytes) != tileBytes) {
                    return StoredCropResult::Damaged;
                }
                const uint32_t x0 = std::max(rect.left, tx);
                const uint32_t x1 = std::min(rect.right, tx + tileWidth);
                const uint32_t last = std::min(rect.bottom, ty + tileHeight);
                for (uint32_t y = std::max(rect.top, ty); y < last; ++y) {
                    CopyBits(tile.data() + tileRowBytes * (y - ty),
                             uint64_t{x0 - tx} * g.bitsPerPixel,
                             Bytes(planes[p]) + outRowBytes * (firstRow + y - rect.top),
                             uint64_t{x0 - rect.left} * g.bitsPerPixel,
                             uint64_t{x1 - x0} * g.bitsPerPixel);
                }
            }
        }
    }
    return StoredCropResult::Done;
}

bool IsOneOf(uint16_t value, std::initializer_list<uint16_t> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The input's compression when libtiff can encode samples of this layout with it, otherwise
// LZW (or none, in a build without it).
uint16_t StoredCompression(uint16_t input, const Geometry& g) {
    const bool general = IsOneOf(
        input, {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_PACKBITS, COMPRESSION_ADOBE_DEFLATE,
                COMPRESSION_DEFLATE, COMPRESSION_LZMA, COMPRESSION_ZSTD});
    // The CCITT schemes encode only black and white pages of one sample, so they are kept for that
    // layout alone.
    const bool fax =
        IsOneOf(input, {COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4}) &&
        g.bitsPerSample == 1 && g.samplesPerPixel == 1;
    if ((general || fax) && TIFFIsCODECConfigured(input)) return input;
    // A scheme in neither list, such as JPEG, ends up here. LZW is lossless, so the cropped
    // samples still survive unchanged.
    return TIFFIsCODECConfigured(COMPRESSION_LZW) ? COMPRESSION_LZW : COMPRESSION_NONE;
}

// Encodes the planes (planeBytes each) as one strip per plane of the page, into stored.strips,
// through the same encoder and with the same entries that writing them into the output would
// use; a fresh file has room for the whole page's (wholeBytes a plane). The planes are released
// on the way. False when the encoder refused the page.
bool EncodePlanes(const std::string& outputName, PreparedPage& page, std::vector<Plane>& planes,
                  uint64_t planeBytes, uint64_t wholeBytes) {
    StoredPage& stored = page.stored;
    stored.strips.clear();
    page.encoderMessages.messages.clear();
    MemoryFile file;
    // Room for the most the schemes make of the samples (LZW codes a byte in at most 12 bits),
    // so that the file never grows by copying itself; only what is written takes memory.
    const auto boundOf = [&](uint64_t bytes) {
        const uint64_t all = bytes * planes.size();
        return all + all / 2 + (uint64_t{64} << 10);
    };
    const uint64_t bound = boundOf(planeBytes);
    file.bytes = TakePageBytes(bound, boundOf(wholeBytes));
    file.bytes.clear();
    file.bytes.reserve(static_cast<size_t>(bound));
    TiffMessageSwitch sink;
    TiffHandle handle = OpenMemoryTiff(outputName, file, &sink);
    if (!handle) return false;
    TIFF* tif = handle.get();
    // The library's buffer of encoded data, by default a tenth larger than a plane, is written
    // into the file whenever it fills.
    bool encoded =
        ApplyPageTags(tif, EncodingTags(page.tags), page.written, page.width, page.height) &&
        SetStoredEntries(tif, stored) && TIFFNumberOfStrips(tif) == planes.size() &&
        static_cast<uint64_t>(TIFFStripSize64(tif)) == planeBytes &&
        TIFFWriteBufferSetup(tif, nullptr, tmsize_t{1} << 20) == 1;
    sink.target = &page.encoderMessages;
    for (uint32_t p = 0; encoded && p < planes.size(); ++p) {
        const auto bytes = static_cast<tmsize_t>(planeBytes);
        encoded = TIFFWriteEncodedStrip(tif, p, Bytes(planes[p]), bytes) == bytes;
        GivePagePixels(std::move(planes[p]));
        planes[p] = {};
    }
    encoded = encoded && TIFFFlushData(tif) == 1;
    sink.target = nullptr;
    std::vector<std::pair<uint64_t, uint64_t>> places;
    for (uint32_t p = 0; encoded && p < planes.size(); ++p) {
        int failed = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, p, &failed);
        const uint64_t bytes = failed ? 0 : TIFFGetStrileByteCountWithErr(tif, p, &failed);
        encoded = !failed && bytes > 0 && offset <= file.bytes.size() &&
                  bytes <= file.bytes.size() - offset;
        places.emplace_back(offset, bytes);
    }
    handle.reset();
    if (encoded && places.size() == 1) {
        // One strip is taken out of the file where it lies, without a copy.
        file.bytes.resize(static_cast<size_t>(places[0].first + places[0].second));
        file.bytes.erase(file.bytes.begin(),
                         file.bytes.begin() + static_cast<ptrdiff_t>(places[0].first));
        stored.strips.push_back(std::move(file.bytes));
        if (!KeepingPageBlocks()) stored.strips.back().shrink_to_fit();
    } else if (encoded) {
        for (const auto& [offset, bytes] : places) {
            stored.strips.emplace_back(file.bytes.begin() + static_cast<ptrdiff_t>(offset),
                                       file.bytes.begin() + static_cast<ptrdiff_t>(offset + bytes));
        }
    }
    if (!encoded) stored.strips.clear();
    return encoded;
}

}  // namespace

// The codec entries of the input page that still hold when it is encoded with compression.
void TakeCodecEntries(TIFF* in, uint16_t inputCompression, StoredPage& stored) {
    // When a page had to change scheme, say from JPEG to LZW, the input's options mean nothing to
    // the new one and stored keeps its defaults.
    if (stored.compression != inputCompression) return;
    switch (stored.compression) {
        case COMPRESSION_CCITTFAX3:
            TIFFGetField(in, TIFFTAG_GROUP3OPTIONS, &stored.faxOptions);
            break;
        case COMPRESSION_CCITTFAX4:
            TIFFGetField(in, TIFFTAG_GROUP4OPTIONS, &stored.faxOptions);
            break;
        case COMPRESSION_LZW:
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_LZMA:
        case COMPRESSION_ZSTD:
            TIFFGetField(in, TIFFTAG_PREDICTOR, &stored.predictor);
            break;
        default:
            break;
    }
}

std::string StoredCropObstacle(TIFF* in, const PageLayout& layout) {
    const Geometry g = GeometryOf(in, layout);
    if (!IsOneOf(layout.photometric,
                 {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_RGB,
                  PHOTOMETRIC_PALETTE, PHOTOMETRIC_SEPARATED, PHOTOMETRIC_YCBCR})) {
        return "its colour model (photometric " + std::to_string(layout.photometric) +
               ") cannot be written again as it is stored";
    }
    // Floats must have 32 bits, and integers one of the listed depths. The check after this also
    // turns away signed samples below 8 bits.
    const bool depthOk =
        g.sampleFormat == SAMPLEFORMAT_IEEEFP
            ? layout.bitsPerSample == 32
            : (g.sampleFormat == SAMPLEFORMAT_UINT || g.sampleFormat == SAMPLEFORMAT_INT) &&
                  IsOneOf(layout.bitsPerSample, {1, 2, 4, 8, 16});
    if (!depthOk || (g.sampleFormat == SAMPLEFORMAT_INT && layout.bitsPerSample < 8)) {
        return "its " + std::to_string(layout.bitsPerSample) + "-bit samples of format " +
               std::to_string(g.sampleFormat) + " cannot be written again as they are stored";
    }
    if (layout.photometric == PHOTOMETRIC_YCBCR) {
        uint16_t horizontal = 0;
        uint16_t vertical = 0;
        // An absent tag means 2 by 2 in TIFF, and libtiff's default says so, so a YCbCr page
        // without it is refused. With 1 by 1 each pixel has its own chroma and can be cut
        // anywhere.
        TIFFGetFieldDefaulted(in, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical);
        if (horizontal != 1 || vertical != 1) {
            return "its YCbCr samples are subsampled and cannot be cut between their blocks";
        }
    }
    // The samples must lie in the strips or tiles as plain rows of packed pixels.
    if (TIFFIsTiled(in)) {
        uint32_t tileWidth = 0;
        uint32_t tileHeight = 0;
        if (!TIFFGetField(in, TIFFTAG_TILEWIDTH, &tileWidth) ||
            !TIFFGetField(in, TIFFTAG_TILELENGTH, &tileHeight) || tileWidth == 0 ||
            tileHeight == 0 ||
            static_cast<uint64_t>(TIFFTileSize64(in)) !=
                RowBytes(tileWidth, g.bitsPerPixel) * tileHeight) {
            return "its tiles are not laid out as plain rows of samples";
        }
    } else if (static_cast<uint64_t>(TIFFScanlineSize64(in)) != RowBytes(g.width, g.bitsPerPixel)) {
        // TIFFScanlineSize64 covers one plane when samples are separate, the same as bitsPerPixel
        // does, so the two sizes are comparable in either configuration.
        return "its strips are not laid out as plain rows of samples";
    }
    return {};
}

CropRect StoredRect(const CropRect& rect, uint16_t orientation, uint32_t width, uint32_t height) {
    // libtiff's decode flips the rows of orientations 2, 3, 6 and 7 left to right, and those of
    // 3, 4, 7 and 8 top to bottom; it never transposes.
    const bool leftRight = IsOneOf(orientation, {ORIENTATION_TOPRIGHT, ORIENTATION_BOTRIGHT,
                                                 ORIENTATION_RIGHTTOP, ORIENTATION_RIGHTBOT});
    const bool topBottom = IsOneOf(orientation, {ORIENTATION_BOTRIGHT, ORIENTATION_BOTLEFT,
                                                 ORIENTATION_RIGHTBOT, ORIENTATION_LEFTBOT});
    // left and top are inclusive, right and bottom exclusive, so a flip swaps the two edges as
    // well as mirroring them. On a page 100 wide, 10 to 30 becomes 70 to 90 and is still 20 wide.
    CropRect stored = rect;
    if (leftRight) {
        stored.left = width - rect.right;
        stored.right = width - rect.left;
    }
    if (topBottom) {
        stored.top = height - rect.bottom;
        stored.bottom = height - rect.top;
    }
    return stored;
}

StoredCropResult CropStoredSamples(TIFF* in, const std::string& outputName, PreparedPage& page) {
    const PageLayout& layout = page.layout;
    const Geometry g = GeometryOf(in, layout);
    uint16_t orientation = 0;
    TIFFGetField(in, TIFFTAG_ORIENTATION, &orientation);
    const CropRect rect =
        StoredRect(page.facts.decision.written, orientation, layout.width, layout.height);
    const bool whiteRow =
        page.facts.decision.measured.has_value() && !page.facts.decision.corrected;
    // The white row lies below the crop as the page is shown: above it in the stored rows of a
    // page stored bottom-up.
    const bool whiteOnTop = whiteRow && StoredRect({0, 0, 1, 1}, orientation, 1, 2).top == 1;
    const uint32_t width = rect.right - rect.left;
    const uint32_t height = rect.bottom - rect.top + (whiteRow ? 1 : 0);
    const uint64_t outRowBytes = RowBytes(width, g.bitsPerPixel);
    const uint64_t planeBytes = outRowBytes * height;

    // A fresh block holds the whole page with its white row, as the next page's crop may.
    const uint64_t wholeBytes = RowBytes(g.width, g.bitsPerPixel) * (uint64_t{g.height} + 1);
    std::vector<Plane> planes;
    try {
        planes.resize(g.planes);
        const uint64_t words = (planeBytes + sizeof(uint32_t) - 1) / sizeof(uint32_t);
        const uint64_t wholeWords = (wholeBytes + sizeof(uint32_t) - 1) / sizeof(uint32_t);
        for (Plane& plane : planes) {
            plane = TakePagePixels(words, wholeWords);
            plane.assign(static_cast<size_t>(words), 0);
        }
    } catch (const std::bad_alloc&) {
        return StoredCropResult::NoMemory;
    }
    const uint32_t firstRow = whiteOnTop ? 1 : 0;
    const StoredCropResult read = TIFFIsTiled(in)
                                      ? ReadTiles(in, g, rect, firstRow, outRowBytes, planes)
                                      : ReadStrips(in, g, rect, firstRow, outRowBytes, planes);
    if (read != StoredCropResult::Done) return read;
    if (whiteRow) {
        const std::vector<uint32_t> white = WhiteSamples(in, layout, g);
        const uint32_t row = whiteOnTop ? 0 : height - 1;
        for (uint32_t p = 0; p < g.planes; ++p) {
            WhiteRow(g, white, p, width, Bytes(planes[p]) + outRowBytes * row);
        }
    }

    const uint16_t inputCompression = CompressionOf(page.tags);
    StoredPage& stored = page.stored;
    stored = StoredPage{};
    stored.compression = StoredCompression(inputCompression, g);
    stored.planarConfig = g.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG;
    stored.rowsPerStrip = height;
    stored.orientation = orientation;
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    if (TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraTypes) {
        stored.extraSampleTypes.assign(extraTypes, extraTypes + extraCount);
    }
    TakeCodecEntries(in, inputCompression, stored);

    page.width = width;
    page.height = height;
    page.written = OutputLayout{};
    page.written.bitsPerSample = layout.bitsPerSample;
    page.written.samplesPerPixel = layout.samplesPerPixel;
    page.written.photometric = layout.photometric;
    page.written.compression = stored.compression;
    page.written.sameSamples = true;
    page.written.keepsColorimetry = true;
    page.written.storedSamples = true;
    if (!EncodePlanes(outputName, page, planes, planeBytes, wholeBytes)) {
        stored.strips.clear();
        return StoredCropResult::CannotEncode;
    }
    return StoredCropResult::Done;
}

}  // namespace marvane
