// Small TIFF files written straight through libtiff, for tests that need real inputs but not
// realistic pages.
#pragma once

#include <tiffio.h>

#include <string>
#include <vector>

namespace marvane::testing {

/// How one page of a tiny file is made.
enum class TinyPage {
    Grey,         ///< 8-bit greyscale, a dark frame around a white middle
    Undecodable,  ///< a photometric interpretation that no RGBA decode accepts
};

/// Writes one page per entry, each width x height. False when libtiff fails.
inline bool WriteTinyTiff(const std::string& path, const std::vector<TinyPage>& pages,
                          uint32_t width = 16, uint32_t height = 12) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    bool ok = true;
    for (size_t page = 0; page < pages.size() && ok; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     pages[page] == TinyPage::Grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MASK);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        std::vector<unsigned char> row(width);
        for (uint32_t y = 0; y < height && ok; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const bool frame = y < 2 || y + 2 >= height || x < 2 || x + 2 >= width;
                row[x] = frame ? 0 : 255;
            }
            ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
        }
        ok = ok && TIFFWriteDirectory(tif) == 1;
    }
    TIFFClose(tif);
    return ok;
}

/// Pages in a TIFF file; -1 when it does not open as one.
inline int CountTiffPages(const std::string& path) {
    TIFFErrorHandler saved = TIFFSetErrorHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    TIFFSetErrorHandler(saved);
    if (!tif) return -1;
    int pages = 0;
    do {
        ++pages;
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

}  // namespace marvane::testing
