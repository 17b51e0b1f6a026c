// bench-throughput-pages: writes the workload of bench/throughput into a folder:
//   FOLDER/single/page-01.tif ... page-40.tif  one bilevel Group 4 page each
//   FOLDER/multi/book.tif                      the same 40 pages as one file
//   FOLDER/jpeg/page-01.tif ... page-40.tif    the same pages as colour scans: YCbCr, JPEG at
//                                              quality 90, colour subsampled 2 x 2
// Pages are 1700 x 2200 (200 dpi letter), every border shape in turn, each with its own seed,
// in both photometric conventions.
#include <tiffio.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tools/SampleGen.h"

namespace {

using namespace marvane;
using namespace marvane::samples;

constexpr int kPages = 40;

PageSpec SpecOf(int index) {
    static constexpr BorderShape kShapes[] = {BorderShape::FullFrame, BorderShape::TwoSides,
                                              BorderShape::ThinSideLines, BorderShape::RaggedSkewed,
                                              BorderShape::None};
    PageSpec spec;
    spec.border = kShapes[index % 5];
    spec.seed = 1000 + static_cast<uint32_t>(index);
    return spec;
}

SampleFormat FormatOf(int index) {
    return index % 4 == 3 ? SampleFormat::BilevelG4MinIsBlack : SampleFormat::BilevelG4MinIsWhite;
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
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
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
    fs::create_directories(root / "jpeg", error);
    if (error) {
        std::cerr << "bench-throughput-pages: cannot create folders in " << root << "\n";
        return 1;
    }

    std::vector<PageRaster> book;
    for (int i = 0; i < kPages; ++i) {
        PageRaster page = GeneratePage(SpecOf(i));
        const std::string name = (i < 9 ? "page-0" : "page-") + std::to_string(i + 1) + ".tif";
        std::string message;
        if (!WriteTiff((root / "single" / name).string(), {page}, FormatOf(i), &message)) {
            std::cerr << "bench-throughput-pages: " << message << "\n";
            return 1;
        }
        if (!WriteJpegScan((root / "jpeg" / name).string(), page)) {
            std::cerr << "bench-throughput-pages: cannot write " << (root / "jpeg" / name) << "\n";
            return 1;
        }
        book.push_back(std::move(page));
    }
    // One file has one photometric convention for all its pages.
    std::string message;
    if (!WriteTiff((root / "multi" / "book.tif").string(), book, SampleFormat::BilevelG4MinIsWhite,
                   &message)) {
        std::cerr << "bench-throughput-pages: " << message << "\n";
        return 1;
    }
    return 0;
}
