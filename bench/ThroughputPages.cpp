// bench-throughput-pages: writes the workload of bench/throughput into a folder:
//   FOLDER/single/page-01.tif ... page-40.tif  one bilevel Group 4 page each
//   FOLDER/multi/book.tif                      the same 40 pages as one file
//   FOLDER/colour/page-01.tif ... page-40.tif  the same pages as 8-bit RGB (LZW), one each
//   FOLDER/archive/*.tif                       12 LZW pages kept in their own layouts: 16-bit
//                                              grey and RGB, RGBA, CMYK, palette, planar RGB
//   FOLDER/jpeg/page-01.tif ... page-40.tif    the same pages as colour scans: YCbCr, JPEG at
//                                              quality 90, colour subsampled 2 x 2
// Pages are 1700 x 2200 (200 dpi letter), every border shape in turn, each with its own seed,
// in both photometric conventions.
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tools/SampleGen.h"

namespace {

using namespace marvane;
using namespace marvane::samples;

// Shared by the writing loop and the file names. As a multiple of 5 and of 4 it gives each border
// shape 8 pages and makes exactly a quarter of the bilevel files min-is-black.
constexpr int kPages = 40;

// The result depends on the index alone, so a given page gets the same shape and seed on each run.
// Index 7 gives ThinSideLines (7 % 5 = 2) with seed 1007.
PageSpec SpecOf(int index) {
    static constexpr BorderShape kShapes[] = {BorderShape::FullFrame, BorderShape::TwoSides,
                                              BorderShape::ThinSideLines, BorderShape::RaggedSkewed,
                                              BorderShape::None};
    PageSpec spec;
    spec.border = kShapes[index % 5];
    spec.seed = 1000 + static_cast<uint32_t>(index);
    return spec;
}

// Every fourth page, indexes 3, 7, 11 and so on, is stored min-is-black. As 4 and 5 share no
// factor, the choice does not stick to one border shape: indexes 3, 7, 11, 15 and 19 meet all
// five.
SampleFormat FormatOf(int index) {
    return index % 4 == 3 ? SampleFormat::BilevelG4MinIsBlack : SampleFormat::BilevelG4MinIsWhite;
}

// An archive layout: its samples made from a black-and-white page, paper varying a little.
struct ArchiveLayout {
    // Also the stem of the file names, so it must be unique in the table or two layouts would
    // write to the same path.
    const char* name;
    uint16_t bitsPerSample;
    uint16_t samplesPerPixel;
    uint16_t photometric;
    uint16_t planar;
    // The last sample is then alpha: it is declared as an extra sample and written at full value.
    bool alpha;
};

constexpr ArchiveLayout kArchive[] = {
    {"grey16", 16, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, false},
    {"rgb16", 16, 3, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, false},
    {"rgba8", 8, 4, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, true},
    {"cmyk8", 8, 4, PHOTOMETRIC_SEPARATED, PLANARCONFIG_CONTIG, false},
    {"palette8", 8, 1, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG, false},
    {"rgb8-planar", 8, 3, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, false},
};

// Gives sample s of one pixel at the layout's depth. Paper varies by position: at x = 2, y = 1, s
// = 0 the noise is (6 + 5) % 8 = 3, so 8-bit paper is 252, while ink stays exactly 0.
uint32_t ArchiveSample(const ArchiveLayout& a, bool black, uint32_t x, uint32_t y, uint16_t s) {
    // 255 at 8 bits, 65535 at 16. The depth must stay below 32, where this shift would be
    // undefined.
    const uint32_t max = (uint32_t{1} << a.bitsPerSample) - 1;
    const uint32_t noise = (x * 3 + y * 5 + s) % 8;
    // Decided before any colour rule, so the noise never reaches alpha and each pixel is fully
    // opaque.
    if (a.alpha && s == a.samplesPerPixel - 1) return max;
    // CMYK samples are amounts of ink, the reverse of the other layouts: paper is close to 0 in
    // all four, and black is the fourth sample at full value with only noise in the first three.
    if (a.photometric == PHOTOMETRIC_SEPARATED) return s == 3 ? (black ? max : noise) : noise;
    return black ? 0 : max - noise;
}

bool WriteArchivePage(const std::string& path, const PageRaster& page, const ArchiveLayout& a) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    // Planar RGB becomes 3 planes with 1 sample per pixel in a row; contiguous RGB becomes 1 plane
    // with 3. The loops below serve both through these two numbers.
    const uint32_t planes = a.planar == PLANARCONFIG_SEPARATE ? a.samplesPerPixel : 1;
    const uint32_t perRow = a.planar == PLANARCONFIG_SEPARATE ? 1 : a.samplesPerPixel;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, a.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, a.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, a.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, a.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
    if (a.alpha) {
        const uint16_t types[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, types);
    }
    std::vector<uint16_t> map;
    if (a.photometric == PHOTOMETRIC_PALETTE) {
        // One buffer holds the red, green and blue tables one after the other, 256 entries each.
        map.resize(3 * 256);
        for (uint32_t i = 0; i < 256; ++i) {
            // Colour map entries are 16 bits wide, so 257 takes index 255 to 65535. The smaller
            // factors below end at 63750 and 61200, which tints the light entries slightly.
            map[i] = static_cast<uint16_t>(i * 257);
            map[256 + i] = static_cast<uint16_t>(i * 250);
            map[512 + i] = static_cast<uint16_t>(i * 240);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    bool ok = true;
    // The size follows from the width, depth, samples and planar tags, so those must be set first.
    // At 1700 pixels, rgb16 needs 10200 bytes and one plane of rgb8-planar 1700.
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize64(tif)));
    for (uint32_t p = 0; ok && p < planes; ++p) {
        for (uint32_t y = 0; ok && y < page.height; ++y) {
            for (uint32_t x = 0; x < page.width; ++x) {
                const bool black = IsBlack(page.at(y, x));
                for (uint32_t s = 0; s < perRow; ++s) {
                    // With separate planes s is always 0, and the plane number says which colour
                    // is being written.
                    const auto sample = static_cast<uint16_t>(planes > 1 ? p : s);
                    const uint32_t value = ArchiveSample(a, black, x, y, sample);
                    const size_t at = size_t{x} * perRow + s;
                    if (a.bitsPerSample == 16) {
                        const auto v = static_cast<uint16_t>(value);
                        // The position counts samples, hence the factor 2. The bytes go in host
                        // order, as libtiff expects for 16-bit samples.
                        std::memcpy(row.data() + 2 * at, &v, 2);
                    } else {
                        row[at] = static_cast<uint8_t>(value);
                    }
                }
            }
            ok = TIFFWriteScanline(tif, row.data(), y, static_cast<uint16_t>(p)) == 1;
        }
    }
    // Writing the directory explicitly lets its failure reach the return value, since TIFFClose
    // reports nothing.
    ok = ok && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return ok;
}

// Writes page as a colour scan stored the way scanners store JPEG pages: cream paper and
// dark brown-grey ink, YCbCr subsampled 2 x 2, quality 90, strips of 16 rows sharing one
// JPEGTables tag.
bool WriteJpegScan(const std::string& path, const PageRaster& page) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    // This and the colour mode are settings of the JPEG codec, not stored tags, so they are
    // accepted only once the compression is set.
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
    // Lets the rows be passed as plain RGB; libtiff converts them to YCbCr and subsamples the
    // colour itself.
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    // With 2 x 2 subsampling a JPEG block row covers 16 lines, so strip heights must be multiples
    // of 16.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> row(size_t{page.width} * 3);
    bool written = true;
    for (uint32_t y = 0; y < page.height && written; ++y) {
        for (uint32_t x = 0; x < page.width; ++x) {
            const bool ink = IsBlack(page.at(y, x));
            row[3 * x] = ink ? 34 : 240;
            row[3 * x + 1] = ink ? 31 : 236;
            row[3 * x + 2] = ink ? 28 : 222;
        }
        written = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    TIFFClose(tif);
    return written;
}

}  // namespace

// Returns 2 for wrong usage, 1 as soon as a page cannot be written, and 0 at the end. Files
// already written stay in place after a failure.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: bench-throughput-pages FOLDER\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path root(argv[1]);
    std::error_code error;
    fs::create_directories(root / "single", error);
    fs::create_directories(root / "multi", error);
    fs::create_directories(root / "colour", error);
    fs::create_directories(root / "archive", error);
    fs::create_directories(root / "jpeg", error);
    if (error) {
        std::cerr << "bench-throughput-pages: cannot create folders in " << root << "\n";
        return 1;
    }

    // Keeps every raster until the end, because the multi-page file and the archive pages are made
    // from them. At 4 bytes a pixel, 40 pages of 1700 x 2200 take about 570 MiB.
    std::vector<PageRaster> book;
    for (int i = 0; i < kPages; ++i) {
        PageRaster page = GeneratePage(SpecOf(i));
        // The zero padding makes name order equal page order: index 8 gives page-09, index 9 gives
        // page-10.
        const std::string name = (i < 9 ? "page-0" : "page-") + std::to_string(i + 1) + ".tif";
        std::string message;
        if (!WriteTiff((root / "single" / name).string(), {page}, FormatOf(i), &message) ||
            !WriteTiff((root / "colour" / name).string(), {page}, SampleFormat::Rgb8, &message)) {
            std::cerr << "bench-throughput-pages: " << message << "\n";
            return 1;
        }
        if (!WriteJpegScan((root / "jpeg" / name).string(), page)) {
            std::cerr << "bench-throughput-pages: cannot write " << (root / "jpeg" / name) << "\n";
            return 1;
        }
        // The raster is moved away here, so whatever needs this page must come before.
        book.push_back(std::move(page));
    }
    // One file has one photometric convention for all its pages.
    std::string message;
    if (!WriteTiff((root / "multi" / "book.tif").string(), book, SampleFormat::BilevelG4MinIsWhite,
                   &message)) {
        std::cerr << "bench-throughput-pages: " << message << "\n";
        return 1;
    }
    // Two pages of every archive layout.
    int index = 0;
    for (const ArchiveLayout& layout : kArchive) {
        // The index runs on across layouts, so the copies show different pages: grey16 takes pages
        // 0 and 1, rgb16 takes 2 and 3, and rgb8-planar ends with 10 and 11.
        for (int copy = 0; copy < 2; ++copy, ++index) {
            const std::string path =
                (root / "archive" /
                 (std::string(layout.name) + "-" + std::to_string(copy + 1) + ".tif"))
                    .string();
            if (!WriteArchivePage(path, book[static_cast<size_t>(index) % book.size()], layout)) {
                std::cerr << "bench-throughput-pages: cannot write " << path << "\n";
                return 1;
            }
        }
    }
    return 0;
}
