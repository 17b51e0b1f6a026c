/*
 * Decides how a decoded page is written and turns its raster rows into that form.
 * ChooseOutputLayout settles the packing from the input's samples, has ChooseCompression find a
 * scheme that suits it, and then adjusts the photometric and sets the flags that depend on both.
 * PackedRowBytes and PackRow are meant to get the packing and photometric chosen there, as the
 * same pixels can give other bytes under another pair. No state is kept between calls.
 */
#include "tiffio/OutputLayout.h"

#include <tiffio.h>

#include <algorithm>
#include <initializer_list>

namespace marvane {

namespace {

bool IsOneOf(uint16_t value, std::initializer_list<uint16_t> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The schemes that this libtiff encodes row by row into each packing and decodes back to the
// same page, found by writing and reading every configured codec (see the tests). Left out on
// purpose: ThunderScan, NeXT, old-style JPEG and JBIG, which it cannot encode scanline by
// scanline; CCITT RLE/W, whose encoder writes rows that its own decoder misreads; SGILog and
// SGILog24, which only take LogLuv data; PixarLog, whose encoder refuses 8-bit rows; and
// anything newer or unknown. WebP takes only RGB, LERC no bilevel rows, the fax schemes only
// bilevel rows, JPEG none.
bool FitsPacking(uint16_t scheme, RowPacking packing) {
    if (IsOneOf(scheme,
                {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_PACKBITS, COMPRESSION_ADOBE_DEFLATE,
                 COMPRESSION_DEFLATE, COMPRESSION_LZMA, COMPRESSION_ZSTD})) {
        return true;
    }
    switch (packing) {
        case RowPacking::Bilevel:
            return IsOneOf(scheme,
                           {COMPRESSION_CCITTRLE, COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4});
        case RowPacking::Grey8:
            return IsOneOf(scheme, {COMPRESSION_JPEG, COMPRESSION_LERC});
        case RowPacking::Rgb8:
            return IsOneOf(scheme, {COMPRESSION_JPEG, COMPRESSION_LERC, COMPRESSION_WEBP});
    }
    return false;
}

// The largest strip side the codec takes; 0 for none.
uint32_t MaxStripSide(uint16_t scheme) {
    switch (scheme) {
        case COMPRESSION_JPEG:
            return 65500;
        case COMPRESSION_WEBP:
            return 16383;
        default:
            return 0;
    }
}

bool IsGreyPhotometric(uint16_t photometric) {
    return photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK ||
           photometric == PHOTOMETRIC_LOGL;
}

}  // namespace

uint16_t ChooseCompression(uint16_t inputCompression, RowPacking packing, uint32_t width,
                           uint32_t height) {
    const uint32_t maxSide = MaxStripSide(inputCompression);
    const bool fitsSize = maxSide == 0 || (width <= maxSide && height <= maxSide);
    // The size is part of the test because a codec that is built in still refuses too large a
    // strip: a grey JPEG page 70000 pixels wide goes on to LZW.
    if (fitsSize && FitsPacking(inputCompression, packing) &&
        TIFFIsCODECConfigured(inputCompression)) {
        return inputCompression;
    }
    const uint16_t fallback =
        packing == RowPacking::Bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
    // Uncompressed data needs no optional codec, so a usable scheme comes back even when the
    // fallback is not built in.
    return TIFFIsCODECConfigured(fallback) ? fallback : COMPRESSION_NONE;
}

OutputLayout ChooseOutputLayout(const PageLayout& input, uint16_t inputCompression, uint32_t width,
                                uint32_t height) {
    // Grey with alpha gives 2 - 1 = 1 channel. A directory that claims as many extra samples as
    // samples, or more, would give zero or less, so there all samples count as colour.
    const int colourChannels = input.extraSamples < input.samplesPerPixel
                                   ? input.samplesPerPixel - input.extraSamples
                                   : input.samplesPerPixel;
    OutputLayout layout;
    // This test comes before the grey one, which a 1-bit grey page would also pass, growing to 8
    // bits a pixel.
    if (input.bitsPerSample == 1 && input.samplesPerPixel == 1) {
        layout.packing = RowPacking::Bilevel;
        layout.bitsPerSample = 1;
        layout.samplesPerPixel = 1;
        // Palette and other 1-bit pages take the black-is-zero convention.
        layout.photometric = input.photometric == PHOTOMETRIC_MINISWHITE ? PHOTOMETRIC_MINISWHITE
                                                                         : PHOTOMETRIC_MINISBLACK;
    } else if (colourChannels == 1 && IsGreyPhotometric(input.photometric)) {
        layout.packing = RowPacking::Grey8;
        layout.bitsPerSample = 8;
        layout.samplesPerPixel = 1;
        layout.photometric = input.photometric == PHOTOMETRIC_MINISWHITE ? PHOTOMETRIC_MINISWHITE
                                                                         : PHOTOMETRIC_MINISBLACK;
    } else {
        layout.packing = RowPacking::Rgb8;
        layout.bitsPerSample = 8;
        layout.samplesPerPixel = 3;
        layout.photometric = PHOTOMETRIC_RGB;
    }
    // The scheme depends on the packing, and the YCbCr choice below depends on the scheme: when
    // JPEG is not kept, the photometric must stay RGB, because PackRow delivers red, green and
    // blue bytes.
    layout.compression = ChooseCompression(inputCompression, layout.packing, width, height);
    if (layout.packing == RowPacking::Rgb8 && layout.compression == COMPRESSION_JPEG &&
        input.photometric == PHOTOMETRIC_YCBCR) {
        layout.photometric = PHOTOMETRIC_YCBCR;
    }
    // Compared after the YCbCr adjustment, so that a JPEG YCbCr page can count as unchanged, and
    // against the colour channels alone, so that 8-bit RGB with alpha (4 - 1 = 3) does too.
    layout.sameSamples = layout.bitsPerSample == input.bitsPerSample &&
                         layout.photometric == input.photometric &&
                         layout.samplesPerPixel == colourChannels;
    layout.keepsColorimetry =
        IsOneOf(input.photometric, {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_RGB,
                                    PHOTOMETRIC_PALETTE, PHOTOMETRIC_YCBCR});
    return layout;
}

uint16_t WrittenOrientation(uint16_t inputOrientation) {
    switch (inputOrientation) {
        case ORIENTATION_TOPLEFT:
        case ORIENTATION_TOPRIGHT:
        case ORIENTATION_BOTRIGHT:
        case ORIENTATION_BOTLEFT:
            return ORIENTATION_TOPLEFT;
        case ORIENTATION_LEFTTOP:
        case ORIENTATION_RIGHTBOT:
            return ORIENTATION_LEFTTOP;
        // Orientation 6 has its first row at the right and its first column at the top; the decode
        // mirrors the columns, which puts the first column at the bottom, and that is 7.
        case ORIENTATION_RIGHTTOP:
        case ORIENTATION_LEFTBOT:
            return ORIENTATION_RIGHTBOT;
        default:
            return 0;
    }
}

uint64_t PackedRowBytes(RowPacking packing, uint32_t width) {
    switch (packing) {
        case RowPacking::Bilevel:
            // 13 pixels take (13 + 7) / 8 = 2 bytes; the sum is done in 64 bits so that widths
            // near UINT32_MAX do not wrap.
            return (uint64_t{width} + 7) / 8;
        case RowPacking::Grey8:
            return width;
        case RowPacking::Rgb8:
            return uint64_t{width} * 3;
    }
    return 0;
}

void PackRow(RowPacking packing, uint16_t photometric, const uint32_t* pixels, uint32_t width,
             uint8_t* out) {
    switch (packing) {
        case RowPacking::Bilevel: {
            const bool blackIsOne = photometric == PHOTOMETRIC_MINISWHITE;
            const size_t bytes = (size_t{width} + 7) / 8;
            // Starting from all white leaves just the black pixels for the loop to set, and makes
            // the padding bits after the last pixel white.
            std::fill(out, out + bytes, blackIsOne ? uint8_t{0} : uint8_t{0xFF});
            for (uint32_t x = 0; x < width; ++x) {
                // The mask drops the alpha in the top byte, so a black pixel counts as black
                // whatever its opacity.
                if ((pixels[x] & 0x00FFFFFFu) != 0) continue;
                const uint8_t bit = static_cast<uint8_t>(0x80u >> (x % 8));
                if (blackIsOne) {
                    out[x / 8] |= bit;
                } else {
                    out[x / 8] &= static_cast<uint8_t>(~bit);
                }
            }
            break;
        }
        case RowPacking::Grey8: {
            const bool invert = photometric == PHOTOMETRIC_MINISWHITE;
            for (uint32_t x = 0; x < width; ++x) {
                // The weights add up to 1000 and the 500 rounds to nearest: pure red gives (255 *
                // 299 + 500) / 1000 = 76, and white stays 255, so the result fits a byte.
                const uint32_t p = pixels[x];
                // Rec. 601 weights; an exact grey (red = green = blue) keeps its value.
                const uint32_t grey =
                    ((p & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + ((p >> 16) & 0xFF) * 114 + 500) /
                    1000;
                out[x] = static_cast<uint8_t>(invert ? 255 - grey : grey);
            }
            break;
        }
        case RowPacking::Rgb8:
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t p = pixels[x];
                // The index is computed in size_t because 3 * x can exceed 32 bits; alpha is
                // dropped.
                out[3 * size_t{x}] = static_cast<uint8_t>(p);
                out[3 * size_t{x} + 1] = static_cast<uint8_t>(p >> 8);
                out[3 * size_t{x} + 2] = static_cast<uint8_t>(p >> 16);
            }
            break;
    }
}

}  // namespace marvane
