// JPEG-compressed TIFF pages made with libtiff inside the tests, from generated scans.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tiffio/TiffFile.h"
#include "tiffio/tests/TiffTestFiles.h"
#include "tools/SampleGen.h"

namespace marvane::testfiles {

// How a JPEG test page is stored.
struct JpegSpec {
    uint32_t width = 433;
    uint32_t height = 560;
    bool colour = true;  // YCbCr; otherwise grey
    bool rgb = false;    // colour stored as RGB rather than YCbCr
    uint16_t subsampleH = 2;
    uint16_t subsampleV = 2;
    uint32_t rowsPerStrip = 64;  // 0: the whole page in one strip
    uint16_t orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;
    /// Other than 0: every strip carries its own tables, and those after the first are
    /// quantised for this quality instead of 90.
    int laterQuality = 0;
};

// A generated scan in the colours of a real one: cream paper whose tint drifts slowly across
// the sheet, dark brown-grey border and ink.
inline std::vector<uint8_t> ScanRow(const PageRaster& page, uint32_t y, bool colour) {
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < page.width; ++x) {
        const bool ink = IsBlack(page.at(y, x));
        const int drift = static_cast<int>((x + y) % 200) / 40;
        const int red = ink ? 34 : 240 - drift;
        const int green = ink ? 31 : 236 - drift;
        const int blue = ink ? 28 : 222 - drift;
        if (colour) {
            row.insert(row.end(), {static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                                   static_cast<uint8_t>(blue)});
        } else {
            row.push_back(static_cast<uint8_t>(green));
        }
    }
    return row;
}

inline PageRaster Scan(uint32_t width, uint32_t height, uint32_t seed) {
    samples::PageSpec spec;
    spec.width = width;
    spec.height = height;
    spec.border = seed % 2 ? samples::BorderShape::FullFrame : samples::BorderShape::RaggedSkewed;
    spec.seed = seed;
    return samples::GeneratePage(spec);
}

// Writes pages as JPEG at quality 90 through libtiff, the way scanners' TIFFs hold them:
// abbreviated strips (or tiles) sharing the JPEGTables tag.
inline void WriteJpegTiff(const std::string& path, const JpegSpec& spec,
                          std::vector<uint32_t> seeds) {
    RecordingSink sink;
    TiffHandle out = OpenTiff(path, "w", &sink);
    ASSERT_TRUE(out) << sink.ErrorText();
    TIFF* tif = out.get();
    for (const uint32_t seed : seeds) {
        const PageRaster page = Scan(spec.width, spec.height, seed);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, spec.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, spec.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spec.colour ? 3 : 1);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        const bool ycbcr = spec.colour && !spec.rgb;
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     ycbcr      ? PHOTOMETRIC_YCBCR
                     : spec.rgb ? PHOTOMETRIC_RGB
                                : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
        if (spec.laterQuality != 0) TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0);
        if (ycbcr) {
            TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, spec.subsampleH, spec.subsampleV);
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        TIFFSetField(tif, TIFFTAG_ORIENTATION, spec.orientation);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "a scanned page");
        if (spec.tiled) {
            const uint32_t side = 64;
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, side);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, side);
            const size_t samples = spec.colour ? 3 : 1;
            std::vector<uint8_t> tile(side * side * samples);
            for (uint32_t ty = 0; ty < spec.height; ty += side) {
                for (uint32_t tx = 0; tx < spec.width; tx += side) {
                    std::fill(tile.begin(), tile.end(), 255);
                    for (uint32_t y = ty; y < std::min(ty + side, spec.height); ++y) {
                        const std::vector<uint8_t> row = ScanRow(page, y, spec.colour);
                        const uint32_t end = std::min(tx + side, spec.width);
                        std::copy(row.begin() + tx * samples, row.begin() + end * samples,
                                  tile.begin() + (y - ty) * side * samples);
                    }
                    ASSERT_GT(TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0), 0) << sink.ErrorText();
                }
            }
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                         spec.rowsPerStrip ? spec.rowsPerStrip : spec.height);
            for (uint32_t y = 0; y < spec.height; ++y) {
                if (spec.laterQuality != 0 && y == spec.rowsPerStrip) {
                    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, spec.laterQuality);
                }
                std::vector<uint8_t> row = ScanRow(page, y, spec.colour);
                ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1) << sink.ErrorText();
            }
        }
        ASSERT_TRUE(TIFFWriteDirectory(tif)) << sink.ErrorText();
    }
    out.reset();
    ASSERT_TRUE(sink.errors.empty()) << sink.ErrorText();
}

}  // namespace marvane::testfiles
