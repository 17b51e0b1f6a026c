// bench-throughput-pages: writes the workloads of bench/throughput into a folder, one folder
// each (all of them unless some are named):
//   letter/    bilevel Group 4 letter pages at 300 dpi, one file each (200)
//   book/      one file of 40 bilevel Group 4 letter pages at 200 dpi
//   rgb/       A4 colour scans at 300 dpi, 8-bit RGB, LZW (100)
//   jpeg/      the same A4 pages as JPEG: YCbCr subsampled 2 x 2, quality 90, strips of 16 rows
//   masters/   A4 masters at 400 dpi, 16-bit RGB, LZW (30)
//   small/     bilevel Group 4 letter pages at 100 dpi, one file each (1000)
//   archive/   12 LZW pages kept in their own layouts: 16-bit grey and RGB, RGBA, CMYK,
//              palette, planar RGB, two of each (letter at 200 dpi)
// With --quick every workload holds a few pages at a low resolution, for a smoke run.
// Every border shape comes in turn, each page with its own seed; the bilevel single pages come
// in both photometric conventions. Colour pages are cream paper and brown-grey ink with a
// little even noise on every sample.
//   bench-throughput-pages [--quick] FOLDER [WORKLOAD...]
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/SampleGen.h"

namespace {

namespace fs = std::filesystem;
using namespace marvane;
using namespace marvane::samples;

BorderShape ShapeOf(int index) {
    static constexpr BorderShape kShapes[] = {BorderShape::FullFrame, BorderShape::TwoSides,
                                              BorderShape::ThinSideLines, BorderShape::RaggedSkewed,
                                              BorderShape::None};
    return kShapes[index % 5];
}

PageSpec SpecOf(PaperSize paper, uint32_t dpi, int index, uint32_t seedBase) {
    return SheetSpec(paper, dpi, ShapeOf(index), seedBase + static_cast<uint32_t>(index));
}

// Every fourth page, indexes 3, 7, 11 and so on, is stored min-is-black. As 4 and 5 share no
// factor, the choice does not stick to one border shape: indexes 3, 7, 11, 15 and 19 meet all
// five.
SampleFormat FormatOf(int index) {
    return index % 4 == 3 ? SampleFormat::BilevelG4MinIsBlack : SampleFormat::BilevelG4MinIsWhite;
}

std::string PageName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%04d.tif", index + 1);
    return name;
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

// How a colour scan is stored.
enum class ColourFile { Lzw8, Jpeg8, Lzw16 };

// Writes page as a colour scan at dpi: cream paper and dark brown-grey ink, every sample with a
// little noise. JPEG pages are stored the way scanners store them: YCbCr subsampled 2 x 2,
// quality 90, strips of 16 rows sharing one JPEGTables tag.
bool WriteColourScan(const std::string& path, const PageRaster& page, ColourFile kind,
                     uint32_t dpi) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    const bool wide = kind == ColourFile::Lzw16;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, wide ? 16 : 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (kind == ColourFile::Jpeg8) {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    } else {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, wide ? 16 : 32);
    }
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(dpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    static constexpr uint8_t kInk[3] = {34, 31, 28};
    static constexpr uint8_t kPaper[3] = {240, 236, 222};
    std::vector<uint8_t> row(size_t{page.width} * 3 * (wide ? 2 : 1));
    bool written = true;
    for (uint32_t y = 0; y < page.height && written; ++y) {
        for (uint32_t x = 0; x < page.width; ++x) {
            const bool ink = IsBlack(page.at(y, x));
            for (uint32_t s = 0; s < 3; ++s) {
                const uint32_t noise = (x * 3 + y * 5 + s) % 4;
                const uint32_t level = (ink ? kInk[s] + noise : kPaper[s] - noise);
                const size_t at = size_t{x} * 3 + s;
                if (wide) {
                    const auto v = static_cast<uint16_t>(level * 257 + (x + y) % 64);
                    std::memcpy(row.data() + 2 * at, &v, 2);
                } else {
                    row[at] = static_cast<uint8_t>(level);
                }
            }
        }
        written = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    TIFFClose(tif);
    return written;
}

// Writes each file on its own; jobs run on every core, and the first failure is kept.
class Writer {
public:
    void Add(std::function<bool(std::string*)> job) { jobs_.push_back(std::move(job)); }

    bool Run(std::string* message) {
        std::atomic<size_t> next{0};
        std::atomic<bool> failed{false};
        std::mutex lock;
        const auto work = [&] {
            for (size_t i = next++; i < jobs_.size() && !failed; i = next++) {
                std::string error;
                if (jobs_[i](&error)) continue;
                const std::scoped_lock hold(lock);
                if (!failed.exchange(true)) *message = error;
            }
        };
        const unsigned count = std::max(1u, std::thread::hardware_concurrency());
        std::vector<std::thread> threads;
        for (unsigned t = 1; t < count; ++t) threads.emplace_back(work);
        work();
        for (std::thread& thread : threads) thread.join();
        return !failed;
    }

private:
    std::vector<std::function<bool(std::string*)>> jobs_;
};

// The sizes of a run: the pages of each workload and their resolutions.
struct Sizes {
    int letter, book, colour, masters, small;
    uint32_t letterDpi, bookDpi, colourDpi, mastersDpi, smallDpi;
};

constexpr Sizes kFull{200, 40, 100, 30, 1000, 300, 200, 300, 400, 100};
constexpr Sizes kQuick{4, 4, 3, 2, 12, 100, 100, 75, 75, 50};

const char* const kWorkloads[] = {"letter", "book", "rgb", "jpeg", "masters", "small", "archive"};

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    std::string folder;
    std::vector<std::string> wanted;
    const char* const usage =
        "usage: bench-throughput-pages [--quick] FOLDER [WORKLOAD...]\n"
        "workloads: letter book rgb jpeg masters small archive (all by default)\n";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            quick = true;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << usage;
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Never a folder: a mistyped option would otherwise fill a folder of its name.
            std::cerr << "bench-throughput-pages: unknown option " << arg << "\n" << usage;
            return 2;
        } else if (folder.empty()) {
            folder = arg;
        } else if (std::find(std::begin(kWorkloads), std::end(kWorkloads), arg) !=
                   std::end(kWorkloads)) {
            wanted.push_back(arg);
        } else {
            std::cerr << "bench-throughput-pages: no workload is called " << arg << "\n";
            return 2;
        }
    }
    if (folder.empty()) {
        std::cerr << usage;
        return 2;
    }
    const auto want = [&](const char* name) {
        return wanted.empty() || std::find(wanted.begin(), wanted.end(), name) != wanted.end();
    };
    const Sizes& sizes = quick ? kQuick : kFull;
    const fs::path root(folder);
    for (const char* name : kWorkloads) {
        std::error_code error;
        if (want(name) && !fs::create_directories(root / name, error) && error) {
            std::cerr << "bench-throughput-pages: cannot create " << (root / name) << ": "
                      << error.message() << "\n";
            return 1;
        }
    }
    TIFFSetWarningHandler(nullptr);

    Writer writer;
    const auto cannotWrite = [](const fs::path& path, std::string* message) {
        *message = "cannot write " + path.string();
        return false;
    };
    const auto bilevel = [&](const char* workload, int count, uint32_t dpi, uint32_t seeds) {
        for (int i = 0; i < count; ++i) {
            writer.Add([=, &root](std::string* message) {
                const PageRaster page = GeneratePage(SpecOf(PaperSize::Letter, dpi, i, seeds));
                return WriteTiff((root / workload / PageName(i)).string(), {page}, FormatOf(i), {},
                                 {dpi}, message);
            });
        }
    };
    if (want("letter")) bilevel("letter", sizes.letter, sizes.letterDpi, 1000);
    if (want("small")) bilevel("small", sizes.small, sizes.smallDpi, 5000);
    // The A4 pages are made once for both their colour files.
    if (want("rgb") || want("jpeg")) {
        for (int i = 0; i < sizes.colour; ++i) {
            writer.Add([=, &root, &want, &cannotWrite](std::string* message) {
                const uint32_t dpi = sizes.colourDpi;
                const PageRaster page = GeneratePage(SpecOf(PaperSize::A4, dpi, i, 2000));
                for (const auto& [workload, kind] :
                     {std::pair{"rgb", ColourFile::Lzw8}, std::pair{"jpeg", ColourFile::Jpeg8}}) {
                    const fs::path path = root / workload / PageName(i);
                    if (want(workload) && !WriteColourScan(path.string(), page, kind, dpi)) {
                        return cannotWrite(path, message);
                    }
                }
                return true;
            });
        }
    }
    if (want("masters")) {
        for (int i = 0; i < sizes.masters; ++i) {
            writer.Add([=, &root, &cannotWrite](std::string* message) {
                const uint32_t dpi = sizes.mastersDpi;
                const PageRaster page = GeneratePage(SpecOf(PaperSize::A4, dpi, i, 3000));
                const fs::path path = root / "masters" / PageName(i);
                return WriteColourScan(path.string(), page, ColourFile::Lzw16, dpi) ||
                       cannotWrite(path, message);
            });
        }
    }
    // One file has one photometric convention for all its pages.
    if (want("book")) {
        writer.Add([&](std::string* message) {
            std::vector<PageRaster> book;
            for (int i = 0; i < sizes.book; ++i) {
                book.push_back(GeneratePage(SpecOf(PaperSize::Letter, sizes.bookDpi, i, 1000)));
            }
            const std::vector<uint32_t> dpi(book.size(), sizes.bookDpi);
            return WriteTiff((root / "book" / "book.tif").string(), book,
                             SampleFormat::BilevelG4MinIsWhite, {}, dpi, message);
        });
    }
    // Two pages of every archive layout.
    if (want("archive")) {
        int index = 0;
        for (const ArchiveLayout& layout : kArchive) {
            for (int copy = 0; copy < 2; ++copy, ++index) {
                writer.Add([=, &root, &cannotWrite](std::string* message) {
                    const uint32_t dpi = quick ? 100 : 200;
                    const PageRaster page =
                        GeneratePage(SpecOf(PaperSize::Letter, dpi, index, 1000));
                    const fs::path path =
                        root / "archive" /
                        (std::string(layout.name) + "-" + std::to_string(copy + 1) + ".tif");
                    return WriteArchivePage(path.string(), page, layout) ||
                           cannotWrite(path, message);
                });
            }
        }
    }
    std::string message;
    if (!writer.Run(&message)) {
        std::cerr << "bench-throughput-pages: " << message << "\n";
        return 1;
    }
    return 0;
}
