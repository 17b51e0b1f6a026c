// How a page is written: its sample layout, compression and orientation, chosen from the
// input page's layout, and the packing of raster rows into that layout.
// Pure functions apart from asking libtiff which codecs are built in.
#pragma once

#include <cstdint>

namespace marvane {

/// The input page's size and sample layout, read from its directory.
struct PageLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 0;
    uint16_t samplesPerPixel = 0;
    uint16_t photometric = 0;
    uint16_t extraSamples = 0;  ///< alpha and other extra samples among samplesPerPixel
};

/// The three row packings the writer knows.
enum class RowPacking {
    Bilevel,  ///< 1 bit per pixel, black and white only
    Grey8,    ///< 1 byte per pixel
    Rgb8,     ///< 3 bytes per pixel: red, green, blue
};

/// The layout a page is written in.
struct OutputLayout {
    RowPacking packing = RowPacking::Rgb8;
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 3;
    uint16_t photometric = 2;
    uint16_t compression = 1;
    /// The written samples have the input's depth, colour model and number of colour channels,
    /// so tags that speak about sample values (MinSampleValue, TransferFunction, ...) still hold.
    bool sameSamples = false;
    /// The input's colours were RGB-based (grey, palette, RGB, YCbCr), so its WhitePoint and
    /// PrimaryChromaticities still describe the written page. Not so for CMYK, L*a*b* and LogLuv,
    /// which the library converts to RGB by its own assumptions.
    bool keepsColorimetry = false;
    /// The page holds the input's own stored samples (cropped, not decoded): every tag that
    /// describes them (ColorMap, the ink tags, SampleFormat, the YCbCr tags, Orientation) is
    /// carried as the input has it.
    bool storedSamples = false;
};

/// Chooses the layout for writing a page of width x height pixels from an input page and its
/// compression scheme:
/// - 1 bit, 1 sample: bilevel, photometric 0 when the input's is 0, otherwise 1;
/// - one grey channel (photometric 0 or 1, or LogL) of any other depth, alpha allowed: 8-bit
///   greyscale, keeping the input's photometric 0 or 1;
/// - everything else (palette, RGB with or without alpha, CMYK, L*a*b*, YCbCr, 16-bit): 8-bit
///   RGB, photometric 2; except a JPEG-compressed YCbCr page, which stays JPEG YCbCr (the
///   encoder converts RGB rows itself).
OutputLayout ChooseOutputLayout(const PageLayout& input, uint16_t inputCompression, uint32_t width,
                                uint32_t height);

/// The input's compression scheme when this build of libtiff can encode it row by row into the
/// packing at this page size, otherwise a lossless one that fits: CCITT Group 4 for bilevel,
/// LZW for the others. (A page is written as one strip, and JPEG and WebP take strips of at
/// most 65500 and 16383 pixels a side.)
uint16_t ChooseCompression(uint16_t inputCompression, RowPacking packing, uint32_t width,
                           uint32_t height);

/// The Orientation to write for an input Orientation, 0 when none is to be written.
/// The RGBA decode has already flipped the rows of orientations 2 to 4 into place, and the rows
/// of 6 to 8 into those of 5 or 7 (it flips but never transposes).
uint16_t WrittenOrientation(uint16_t inputOrientation);

/// Bytes of one packed row.
uint64_t PackedRowBytes(RowPacking packing, uint32_t width);

/// Packs one raster row (width pixels) into out (PackedRowBytes bytes).
/// Bilevel: pixel x at bit 7 - x % 8 of byte x / 8; a black pixel (red, green, blue all 0) is
/// 1 under photometric 0 and 0 otherwise, any other pixel is white; padding bits are white.
/// Grey8: the pixel's luminance, inverted under photometric 0. Rgb8: red, green, blue.
void PackRow(RowPacking packing, uint16_t photometric, const uint32_t* pixels, uint32_t width,
             uint8_t* out);

}  // namespace marvane
