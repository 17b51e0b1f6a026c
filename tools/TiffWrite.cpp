// Writes generated pages as TIFF files in the layouts scanners produce.
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tools/SampleGen.h"

namespace marvane::samples {
namespace {

// Encodes pages held in memory as one TIFF file through libtiff. The shorter WriteTiff overloads
// forward to the longest one, which checks the input, opens the file, lets WritePages fill it,
// closes it and removes it again on failure. WritePages sets each page's tags from LayoutOf, then
// packs and writes it row by row with PackRow. What libtiff reports along the way gathers in one
// string through CollectError, and a report there turns an apparent success into a failure.
constexpr double kDpi = 200.0;
constexpr const char* kSoftware = "marvane-samples 1.0";
constexpr size_t kStripBytes = 64 * 1024;

// LayoutOf fills this by position, so the order of the fields matters.
struct FormatLayout {
    uint16_t bitsPerSample;
    uint16_t samplesPerPixel;
    uint16_t photometric;
    uint16_t compression;
};

// The two bilevel layouts differ only in their photometric value. PackRow has to choose the
// polarity of its bits to match, or the page comes out as a negative.
FormatLayout LayoutOf(SampleFormat format) {
    switch (format) {
        case SampleFormat::BilevelG4MinIsWhite:
            return {1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4};
        case SampleFormat::BilevelG4MinIsBlack:
            return {1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4};
        case SampleFormat::Rgb8:
            return {8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW};
        case SampleFormat::Grey8:
            return {8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW};
    }
    return {8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW};
}

/// Luma with the Rec. 601 weights, in integers so that every machine agrees.
uint8_t Grey(uint32_t pixel) {
    // Red sits in the low byte of a pixel, then green, then blue.
    const uint32_t r = pixel & 0xFF;
    const uint32_t g = pixel >> 8 & 0xFF;
    const uint32_t b = pixel >> 16 & 0xFF;
    // The weights add up to 1000 and the 500 rounds to the nearest level: white gives 255500 /
    // 1000 = 255, pure red 76745 / 1000 = 76.
    return static_cast<uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
}

/// Collects libtiff's error reports for one file instead of letting them reach stderr.
int CollectError(TIFF*, void* userData, const char* module, const char* fmt, va_list ap) {
    auto* sink = static_cast<std::string*>(userData);
    char text[512];
    // Cuts a message longer than 511 characters and still ends it with a null.
    std::vsnprintf(text, sizeof text, fmt, ap);
    // One failure can bring several reports, which are joined in the order they arrive.
    if (!sink->empty()) sink->append("; ");
    if (module && *module) sink->append(module).append(": ");
    sink->append(text);
    // A nonzero result tells libtiff that the report is dealt with, so its global handlers are not
    // called as well.
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// The row must hold at least one packed line for this format and width; WritePages checks that
// before the first call.
void PackRow(const PageRaster& page, uint32_t y, SampleFormat format, std::vector<uint8_t>& row) {
    // Widened before multiplying, so that the offset into a large page does not wrap at 32 bits.
    const uint32_t* src = page.pixels.data() + static_cast<size_t>(y) * page.width;
    switch (format) {
        case SampleFormat::BilevelG4MinIsWhite:
        case SampleFormat::BilevelG4MinIsBlack: {
            // Set bits are black in min-is-white and white in min-is-black.
            const bool setIsBlack = format == SampleFormat::BilevelG4MinIsWhite;
            // The loop below only sets bits, so those of the previous row have to be cleared
            // first. Padding bits after the last pixel stay 0.
            std::fill(row.begin(), row.end(), uint8_t{0});
            for (uint32_t x = 0; x < page.width; ++x) {
                const bool black = Grey(src[x]) < 128;
                // The leftmost pixel is the highest bit of its byte: x = 10 goes to byte 1 with
                // mask 0x80 >> 2 = 0x20. In min-is-black setIsBlack is false, so the comparison
                // holds for white pixels.
                if (black == setIsBlack) row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
            }
            break;
        }
        case SampleFormat::Rgb8:
            for (uint32_t x = 0; x < page.width; ++x) {
                row[3 * x] = static_cast<uint8_t>(src[x]);
                row[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(src[x] >> 16);
            }
            break;
        case SampleFormat::Grey8:
            for (uint32_t x = 0; x < page.width; ++x) row[x] = Grey(src[x]);
            break;
    }
}

// A missing or empty description falls back to a numbered one. The index counts from 0 and the
// text from 1, so index 1 of 3 reads "page 2 of 3".
std::string DescribePage(const std::vector<std::string>& descriptions, size_t index, size_t count) {
    if (index < descriptions.size() && !descriptions[index].empty()) return descriptions[index];
    return "Marvane sample scan, page " + std::to_string(index + 1) + " of " +
           std::to_string(count);
}

// The result is false in every case, so that a caller can report and leave in one return
// statement.
bool Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// Writes one TIFF directory per page. On failure it gives the cause in reason and leaves the
// handle open; closing it is the caller's task.
bool WritePages(TIFF* tif, const std::vector<PageRaster>& pages, SampleFormat format,
                const std::vector<std::string>& descriptions, const std::vector<uint32_t>& dpi,
                std::string& reason) {
    const FormatLayout layout = LayoutOf(format);
    const bool multiPage = pages.size() > 1;
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageRaster& page = pages[i];
        const std::string description = DescribePage(descriptions, i, pages.size());
        if (multiPage) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samplesPerPixel);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        // A page with no entry in dpi, or with 0 there, gets kDpi. The value has to be a double,
        // since TIFFSetField takes it as a variable argument and cannot convert an integer.
        const double resolution = i < dpi.size() && dpi[i] != 0 ? dpi[i] : kDpi;
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, resolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, resolution);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
        TIFFSetField(tif, TIFFTAG_SOFTWARE, kSoftware);
        // Page number from 0 and page total, each 16 bits wide.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(i),
                     static_cast<uint16_t>(pages.size()));
        // libtiff works out the row size from the width, bits, samples and planar tags, so those
        // must be set before this.
        std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize64(tif)));
        // Strips of about 64 KiB before compression: few enough for LZW to work well, small
        // enough for readers that take a strip at a time.
        const size_t rowsPerStrip =
            std::clamp<size_t>(kStripBytes / std::max<size_t>(row.size(), 1), 1, page.height);
        // A bilevel page 1700 pixels wide has rows of 213 bytes and gets 65536 / 213 = 307 rows a
        // strip; in RGB its rows are 5100 bytes and it gets 12. The lower bound of 1 serves rows
        // longer than a strip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rowsPerStrip));

        const size_t needed = layout.bitsPerSample == 1
                                  ? (page.width + 7) / 8
                                  : static_cast<size_t>(page.width) * layout.samplesPerPixel;
        // PackRow writes without checking the row's size, so a shorter row must stop here.
        if (row.size() < needed) {
            reason = "libtiff reports an unexpected row size for page " + std::to_string(i + 1);
            return false;
        }
        for (uint32_t y = 0; y < page.height; ++y) {
            PackRow(page, y, format, row);
            if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) {
                reason = "could not write row " + std::to_string(y) + " of page " +
                         std::to_string(i + 1);
                return false;
            }
        }
        // Finishes this page and starts an empty directory, which is why the loop sets all the
        // tags again for the next page.
        if (!TIFFWriteDirectory(tif)) {
            reason = "could not finish page " + std::to_string(i + 1);
            return false;
        }
    }
    return true;
}

}  // namespace

const char* SampleFormatName(SampleFormat format) {
    switch (format) {
        case SampleFormat::BilevelG4MinIsWhite:
            return "bilevel G4 min-is-white";
        case SampleFormat::BilevelG4MinIsBlack:
            return "bilevel G4 min-is-black";
        case SampleFormat::Rgb8:
            return "8-bit RGB LZW";
        case SampleFormat::Grey8:
            return "8-bit greyscale LZW";
    }
    return "unknown";
}

bool WriteTiff(const std::string& path, const std::vector<PageRaster>& pages, SampleFormat format,
               std::string* error) {
    return WriteTiff(path, pages, format, {}, error);
}

bool WriteTiff(const std::string& path, const std::vector<PageRaster>& pages, SampleFormat format,
               const std::vector<std::string>& descriptions, std::string* error) {
    return WriteTiff(path, pages, format, descriptions, {}, error);
}

// Leaves a complete file and returns true, or removes what it wrote and returns false with the
// cause in error, if that is not null. The checks come before the file is opened, because opening
// for writing empties a file that is already there.
bool WriteTiff(const std::string& path, const std::vector<PageRaster>& pages, SampleFormat format,
               const std::vector<std::string>& descriptions, const std::vector<uint32_t>& dpi,
               std::string* error) {
    const std::string where = "Cannot write the TIFF file \"" + path + "\": ";
    if (path.empty()) return Fail(error, "Cannot write a TIFF file: no file name given");
    if (pages.empty()) return Fail(error, where + "there are no pages to write");
    // The page number tag holds 16 bits.
    if (pages.size() > 0xFFFF) return Fail(error, where + "too many pages");
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageRaster& p = pages[i];
        // PackRow finds its rows by width and height alone, so the pixel count has to match them
        // exactly.
        if (p.width == 0 || p.height == 0 ||
            p.pixels.size() != static_cast<size_t>(p.width) * p.height) {
            return Fail(error, where + "page " + std::to_string(i + 1) +
                                   " is empty or its pixel count does not match its size");
        }
    }
    if (!TIFFIsCODECConfigured(LayoutOf(format).compression)) {
        return Fail(error, where + "this libtiff cannot encode " + SampleFormatName(format));
    }

    // libtiff keeps a pointer to this string until the file is closed, so it has to outlive the
    // handle.
    std::string libtiffErrors;
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) return Fail(error, where + "out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), CollectError, &libtiffErrors);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, nullptr);

    // Cleared so that an error left by an earlier call is not given as the reason below.
    errno = 0;
    TIFF* tif = TIFFOpenExt(path.c_str(), "w", options.get());
    if (!tif) {
        // Copied at once, before another library call can change it.
        const int openErrno = errno;
        std::string reason = openErrno != 0 ? std::strerror(openErrno) : libtiffErrors;
        if (reason.empty()) reason = "libtiff could not create it";
        return Fail(error, where + reason);
    }

    std::string reason;
    bool ok = false;
    // Memory running out is caught here rather than further out, so that the handle is still
    // closed and the partial file removed.
    try {
        ok = WritePages(tif, pages, format, descriptions, dpi, reason);
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    }
    // Closing flushes the last directory, so it can fail as well (a full disk, for one).
    TIFFClose(tif);
    // TIFFClose returns nothing, so a failure in it shows only in the collected reports.
    if (ok && !libtiffErrors.empty()) {
        ok = false;
        reason = "could not be completed";
    }
    if (!ok) {
        if (!libtiffErrors.empty()) reason += " (" + libtiffErrors + ")";
        std::error_code ignored;
        std::filesystem::remove(path, ignored);  // never leave a half-written file behind
        return Fail(error, where + reason);
    }
    return true;
}

}  // namespace marvane::samples
