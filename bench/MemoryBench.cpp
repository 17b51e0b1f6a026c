// bench-memory: the memory a page takes by the run's own estimate, against the peak resident
// memory marvane-cli really takes for it, for every layout the run reads; then whole runs under
// a tight budget (pages of many megabytes of tags among them, and a thin page with the review
// report), whose peak must stay within the budget plus the program's fixed base, and colour
// pages at every core under --max-memory 200M, timed against no limit and one thread.
//   bench-memory [--quick] [FOLDER]   (FOLDER: where the scans are made; default a temporary one)
// The program's base is its peak on a tiny page of the same layout; a page's measured memory is
// the peak above that base. marvane-cli is taken from the folder of this program, and each of
// its runs is one child process whose peak comes from wait4's ru_maxrss.
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "batch/report/ReviewReport.h"
#include "tiffio/PageFiles.h"
#include "tools/SampleGen.h"

namespace {

namespace fs = std::filesystem;
using namespace marvane;

struct Layout {
    const char* name;
    uint16_t bits;
    uint16_t samples;
    uint16_t photometric;
    uint16_t compression;
    bool tiled = false;
    bool separate = false;
    bool alpha = false;
};

// The layouts marvane reads: both bilevel routes, grey and colour in the schemes that are
// encoded ahead and in JPEG, which is encoded into the output itself, tiles and planes.
const Layout kLayouts[] = {
    {"bilevel Group 4", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4},
    {"bilevel uncompressed", 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE},
    {"bilevel Group 4 tiled", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, true},
    {"grey 8 LZW", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW},
    {"grey 8 JPEG", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_JPEG},
    {"grey 16 Deflate", 16, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE},
    {"grey 4 PackBits", 4, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS},
    {"palette 8 LZW", 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_LZW},
    {"RGB 8 LZW", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW},
    {"RGB 8 JPEG", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_JPEG},
    {"RGB 8 planes LZW", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, true},
    {"RGBA 8 LZW", 8, 4, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, false, true},
    {"RGB 8 tiled Deflate", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, true},
};

// One sample of pixel x of a generated row (black or white), at the layout's depth.
uint32_t Sample(const PageRaster& page, uint32_t y, uint32_t x, const Layout& layout) {
    const bool black = (page.pixels[size_t{y} * page.width + x] & 0xFFFFFF) == 0;
    const uint32_t white = layout.bits >= 32 ? 0xFFFFFFFFu : (1u << layout.bits) - 1;
    if (layout.photometric == PHOTOMETRIC_MINISWHITE) return black ? white : 0;
    if (layout.photometric == PHOTOMETRIC_PALETTE) return black ? 0 : 255;
    return black ? 0 : white;
}

// One row (or one plane's row) as the file stores it.
std::vector<uint8_t> PackRow(const PageRaster& page, uint32_t y, const Layout& layout, int plane) {
    const int samples = layout.separate ? 1 : layout.samples;
    const uint64_t bits = uint64_t{page.width} * samples * layout.bits;
    std::vector<uint8_t> row((bits + 7) / 8, 0);
    uint64_t at = 0;
    for (uint32_t x = 0; x < page.width; ++x) {
        for (int s = 0; s < samples; ++s) {
            const int sample = layout.separate ? plane : s;
            uint32_t v = Sample(page, y, x, layout);
            if (layout.alpha && sample == 3) v = (1u << layout.bits) - 1;
            if (layout.bits >= 8) {
                for (int b = layout.bits / 8 - 1; b >= 0; --b) row[at / 8 + b] = v >> (8 * b);
            } else {
                row[at / 8] |= static_cast<uint8_t>(v << (8 - layout.bits - at % 8));
            }
            at += layout.bits;
        }
    }
    return row;
}

bool WriteLayout(const std::string& path, const PageRaster& page, const Layout& layout,
                 uint64_t profileBytes = 0) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    if (profileBytes > 0) {
        // A colour profile of that size, as some capture software embeds (its bytes do not
        // matter to the run, which carries them through).
        std::vector<uint8_t> profile(profileBytes);
        for (size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<uint8_t>(i * 131);
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(profile.size()),
                     profile.data());
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
                 layout.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (layout.alpha) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    std::vector<uint16_t> map(256, 0);
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
        for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(i * 257);
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    }
    if (layout.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 75);
    bool written = true;
    const int planes = layout.separate ? layout.samples : 1;
    if (layout.tiled) {
        const uint32_t side = 256;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, side);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, side);
        const auto tileBytes = static_cast<size_t>(TIFFTileSize(tif));
        const size_t rowBytes = tileBytes / side;
        for (uint32_t ty = 0; written && ty < page.height; ty += side) {
            std::vector<std::vector<uint8_t>> rows;
            for (uint32_t y = ty; y < std::min(page.height, ty + side); ++y)
                rows.push_back(PackRow(page, y, layout, 0));
            for (uint32_t tx = 0; written && tx < page.width; tx += side) {
                std::vector<uint8_t> tile(tileBytes, 0);
                const size_t from = size_t{tx} * layout.samples * layout.bits / 8;
                for (size_t r = 0; r < rows.size(); ++r) {
                    const size_t n = std::min(rowBytes, rows[r].size() - from);
                    std::copy_n(rows[r].begin() + static_cast<std::ptrdiff_t>(from), n,
                                tile.begin() + static_cast<std::ptrdiff_t>(r * rowBytes));
                }
                written = TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) >= 0;
            }
        }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.compression == COMPRESSION_JPEG ? 16 : 64);
        for (int plane = 0; plane < planes; ++plane) {
            for (uint32_t y = 0; written && y < page.height; ++y) {
                std::vector<uint8_t> row = PackRow(page, y, layout, plane);
                written = TIFFWriteScanline(tif, row.data(), y, static_cast<uint16_t>(plane)) == 1;
            }
        }
    }
    TIFFClose(tif);
    return written;
}

// A bilevel Group 4 page far taller than wide (a strip of microfilm, a scroll), written row by
// row: a dark frame down both sides and a line of text every 40 rows.
bool WriteThinPage(const fs::path& path, uint32_t width, uint32_t height) {
    fs::create_directories(path.parent_path());
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 256);
    std::vector<uint8_t> row((width + 7) / 8);
    bool written = true;
    for (uint32_t y = 0; written && y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        row.front() = 0xFF;
        row.back() = 0xFF;
        if (y % 40 < 8) {
            for (size_t b = 3; b + 3 < row.size(); b += 2) row[b] = 0x3C;
        }
        written = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    TIFFClose(tif);
    return written;
}

// Runs marvane-cli with args in folder; its peak resident memory in bytes, 0 when it failed.
// failing: a run that stops at a file is measured too (exit status 1).
uint64_t PeakOfRun(const std::string& cli, const std::string& folder,
                   const std::vector<std::string>& args, bool failing = false) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return 0;
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        // Its summary is not what is measured here; its problems would be.
        if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
        std::vector<char*> argv{const_cast<char*>(cli.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(cli.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return 0;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0 && code != 3 && !(failing && code == 1)) return 0;
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

double MiB(uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

uint64_t Estimate(const std::string& path, uint32_t thumbnailWidth = 0, uint32_t previewSize = 0) {
    InputPages pages;
    if (!pages.Open(path, nullptr)) return 0;
    return pages.CurrentWorkingBytes(DecodeRoute::Fastest, thumbnailWidth, previewSize);
}

PageRaster Scan(uint32_t width, uint32_t height, uint32_t dpi, uint32_t seed) {
    samples::PageSpec spec;
    spec.width = width;
    spec.height = height;
    spec.dpi = dpi;
    spec.seed = seed;
    spec.border = samples::BorderShape::FullFrame;
    return samples::GeneratePage(spec);
}

// A run to measure: its folder (with its inputs in in/) and marvane-cli's arguments there.
struct Case {
    std::string what;
    std::string size;
    fs::path folder;
    std::vector<std::string> args;
    uint64_t estimate = 0;
    uint64_t budget = 0;   // 0: a page against its base
    size_t base = 0;       // the case whose peak is this one's base
    bool failing = false;  // its pages are refused, and the run stops at their file
};

bool Write(const fs::path& folder, const std::string& name, const PageRaster& page,
           const Layout& layout, uint64_t profileBytes = 0) {
    fs::create_directories(folder / "in");
    if (WriteLayout(folder / "in" / name, page, layout, profileBytes)) return true;
    std::fprintf(stderr, "bench-memory: cannot write %s\n", (folder / "in" / name).c_str());
    return false;
}

// Colour pages at every core under a budget that holds only a few of them: many pages want to
// start at once, and the budget must hold without the run turning serial while it has room.
struct ColourRun {
    fs::path folder;
    int pages = 0;
    uint64_t estimate = 0;
};

constexpr uint64_t kColourBudgetMiB = 200;

unsigned ColourThreads() { return std::max(4u, std::thread::hardware_concurrency()); }

bool WriteColourRun(ColourRun& run, const fs::path& folder, const PageRaster& page, int pages) {
    const Layout* rgb = nullptr;
    for (const Layout& layout : kLayouts) {
        if (std::string(layout.name) == "RGB 8 LZW") rgb = &layout;
    }
    for (int i = 0; rgb && i < pages; ++i) {
        if (!Write(folder, "p" + std::to_string(i) + ".tif", page, *rgb)) return false;
    }
    run = {folder, pages, Estimate(folder / "in/p0.tif")};
    return rgb != nullptr;
}

// Runs the colour pages without a limit, under the budget, and at one thread; prints the three
// and whether the budgeted run kept its budget plus the fixed base, which it returns.
bool MeasureColourRun(const std::string& cli, const ColourRun& run, uint64_t fixedBase) {
    const std::string threads = "-j" + std::to_string(ColourThreads());
    const std::string budget = std::to_string(kColourBudgetMiB) + "M";
    const std::vector<std::vector<std::string>> runs = {
        {"-q", threads, "-o", "in/*.tif", "out"},
        {"-q", threads, "-o", "--max-memory", budget, "in/*.tif", "out"},
        {"-q", "-j1", "-o", "in/*.tif", "out"},
    };
    const char* const names[] = {"no limit", "--max-memory", "one thread, no limit"};
    std::printf(
        "\n%d A4 300 dpi RGB 8 LZW pages (%.1f MiB each by the estimate) at %s under "
        "--max-memory %s,\nagainst no limit and against one thread.\n\n",
        run.pages, MiB(run.estimate), threads.c_str(), budget.c_str());
    std::printf("%-24s %8s %8s %8s\n", "run", "seconds", "peak", "allowed");
    double seconds[3] = {};
    bool within = true;
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        const uint64_t peak = PeakOfRun(cli, run.folder, runs[i]);
        seconds[i] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (peak == 0) {
            std::fprintf(stderr, "bench-memory: marvane-cli failed in %s (%s)\n",
                         run.folder.c_str(), names[i]);
            return false;
        }
        if (i != 1) {
            std::printf("%-24s %8.2f %8.1f\n", names[i], seconds[i], MiB(peak));
            continue;
        }
        const uint64_t allowed = (kColourBudgetMiB << 20) + fixedBase;
        within = peak <= allowed;
        std::printf("%-24s %8.2f %8.1f %8.1f  %s\n", names[i], seconds[i], MiB(peak), MiB(allowed),
                    within ? "within" : "OVER");
    }
    const uint64_t held = run.estimate ? (kColourBudgetMiB << 20) / run.estimate : 0;
    std::printf(
        "\nThe budget holds %llu of these pages at once; under it the run takes %.2f x the time "
        "of the run\nwithout a limit, and is %.2f x as fast as one thread.\n",
        static_cast<unsigned long long>(held), seconds[1] / seconds[0], seconds[2] / seconds[1]);
    return within;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    std::string folderArg;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--quick") {
            quick = true;
        } else {
            folderArg = argv[i];
        }
    }
    const std::string cli =
        (fs::absolute(fs::path(argv[0])).parent_path() / "marvane-cli").string();
    if (!fs::exists(cli)) {
        std::fprintf(stderr, "bench-memory: %s is not there; build marvane-cli first\n",
                     cli.c_str());
        return 2;
    }
    TIFFSetWarningHandler(nullptr);
    const fs::path root =
        folderArg.empty() ? fs::temp_directory_path() / ("bench-memory-" + std::to_string(getpid()))
                          : fs::path(folderArg);
    fs::remove_all(root);

    // Every input is written first and the pages' rasters let go: a child begins as a copy of
    // this process, and the kernel counts that copy's size in the child's peak.
    std::vector<Case> cases;
    ColourRun colour;
    const std::vector<std::string> one = {"-q", "-j1", "-o", "in/*.tif", "out"};
    {
        const PageRaster tiny = Scan(96, 128, 100, 1);
        // A4 at 300 dpi for every layout; A3 at 600 dpi for the bilevel ones.
        const PageRaster a4 = Scan(2480, 3508, 300, 2);
        const PageRaster a3 = quick ? PageRaster{} : Scan(7016, 9921, 600, 3);
        int n = 0;
        for (const Layout& layout : kLayouts) {
            const fs::path folder = root / ("layout-" + std::to_string(n++));
            if (!Write(folder / "tiny", "tiny.tif", tiny, layout)) return 2;
            cases.push_back({layout.name, "tiny", folder / "tiny", one});
            const size_t base = cases.size() - 1;
            if (!Write(folder / "a4", "page.tif", a4, layout)) return 2;
            cases.push_back({layout.name, "A4 300 dpi", folder / "a4", one,
                             Estimate(folder / "a4/in/page.tif"), 0, base});
            if (quick || layout.bits != 1) continue;
            if (!Write(folder / "a3", "page.tif", a3, layout)) return 2;
            cases.push_back({layout.name, "A3 600 dpi", folder / "a3", one,
                             Estimate(folder / "a3/in/page.tif"), 0, base});
        }
        // Six single-page files at -j2 under a budget: for the A3 pages just above one page's
        // estimate (one page at a time), for the A4 ones room for two or three.
        const fs::path tinyRun = root / "budget-tiny";
        if (!Write(tinyRun, "tiny.tif", tiny, kLayouts[0])) return 2;
        cases.push_back({"", "tiny", tinyRun, {"-q", "-j2", "-o", "in/*.tif", "out"}});
        const size_t base = cases.size() - 1;
        const auto budgetRun = [&](const char* what, const PageRaster& page, uint64_t mib) {
            const fs::path folder = root / ("budget-" + std::string(what));
            for (int i = 0; i < 6; ++i) {
                if (!Write(folder, "p" + std::to_string(i) + ".tif", page, kLayouts[0])) {
                    return false;
                }
            }
            const uint64_t estimate = Estimate(folder / "in/p0.tif");
            if (mib == 0) mib = estimate / (1 << 20) + 1;
            const std::string budget = std::to_string(mib) + "M";
            cases.push_back({what,
                             budget,
                             folder,
                             {"-q", "-j2", "-o", "--max-memory", budget, "in/*.tif", "out"},
                             estimate,
                             mib << 20,
                             base});
            return true;
        };
        if (!quick && !budgetRun("A3 600 dpi bilevel", a3, 0)) return 2;
        if (!budgetRun("A4 300 dpi bilevel", a4, 40)) return 2;

        // Large tags count as much as pixels: four grey pages, each with a 50 MiB colour
        // profile, at -j4 under 64 MiB.
        const PageRaster a4Low = Scan(1240, 1754, 150, 4);
        const fs::path profiled = root / "budget-profiles";
        for (int i = 0; i < 4; ++i) {
            if (!Write(profiled, "p" + std::to_string(i) + ".tif", a4Low, kLayouts[3],
                       uint64_t{50} << 20)) {
                return 2;
            }
        }
        // Each page needs more than 64 MiB with its profile: every one is refused from its
        // header, and the run stays within its budget. Under a budget of one page's estimate
        // they go through one at a time.
        const uint64_t profiledEstimate = Estimate(profiled / "in/p0.tif");
        cases.push_back({"4 x 50 MiB profile",
                         "64M",
                         profiled,
                         {"-q", "-k", "-j4", "-o", "--max-memory", "64M", "in/*.tif", "out"},
                         profiledEstimate,
                         uint64_t{64} << 20,
                         base,
                         true});
        const uint64_t onePage = profiledEstimate / (1 << 20) + 1;
        cases.push_back(
            {"4 x 50 MiB profile",
             std::to_string(onePage) + "M",
             profiled,
             {"-q", "-j4", "-o", "--max-memory", std::to_string(onePage) + "M", "in/*.tif", "out"},
             profiledEstimate,
             onePage << 20,
             base});
        // A thin bilevel page, 160 x 2,000,000, with the review report, under its own estimate:
        // its thumbnail is of the thumbnails' fixed size like any other.
        const fs::path thin = root / "budget-thin";
        if (!WriteThinPage(thin / "in/thin.tif", 160, 2000000)) return 2;
        // With --report a run makes the review's thumbnail and, for a page to check, its preview.
        const uint64_t thinEstimate = Estimate(thin / "in/thin.tif", ReviewReport::kThumbnailWidth,
                                               ReviewReport::kPreviewSize);
        const uint64_t thinMib = thinEstimate / (1 << 20) + 1;
        cases.push_back({"160 x 2000000 --report",
                         std::to_string(thinMib) + "M",
                         thin,
                         {"-q", "-j2", "-o", "--report", "review", "--max-memory",
                          std::to_string(thinMib) + "M", "in/*.tif", "out"},
                         thinEstimate,
                         thinMib << 20,
                         base});

        if (!WriteColourRun(colour, root / "budget-colour", a4, quick ? 8 : 30)) return 2;
    }
#if defined(__GLIBC__)
    malloc_trim(0);
#endif

    std::vector<uint64_t> peaks;
    for (const Case& c : cases) {
        peaks.push_back(PeakOfRun(cli, c.folder, c.args, c.failing));
        if (peaks.back() == 0) {
            std::fprintf(stderr, "bench-memory: marvane-cli failed in %s\n", c.folder.c_str());
            return 1;
        }
    }

    bool safe = true;
    std::printf(
        "One page at -j1: the run's estimate against the peak above the program's base\n"
        "(its peak on a tiny page of the same layout), in MiB.\n\n");
    std::printf("%-24s %-12s %9s %9s %9s %7s\n", "layout", "page", "estimate", "measured", "base",
                "ratio");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        if (c.estimate == 0 || c.budget != 0) continue;
        const uint64_t base = peaks[c.base];
        const uint64_t measured = peaks[i] > base ? peaks[i] - base : 0;
        const bool ok = measured <= c.estimate;
        safe = safe && ok;
        std::printf("%-24s %-12s %9.1f %9.1f %9.1f %7.2f  %s\n", c.what.c_str(), c.size.c_str(),
                    MiB(c.estimate), MiB(measured), MiB(base),
                    static_cast<double>(measured) / static_cast<double>(c.estimate),
                    ok ? "safe" : "UNDER");
    }
    std::printf(
        "\nRuns under --max-memory (six pages at -j2; pages with large profiles at -j4; a thin "
        "page with --report): the peak against the budget plus the fixed base of 32 MiB.\n\n");
    std::printf("%-24s %8s %8s %8s %8s %8s\n", "pages", "budget", "page", "base", "peak", "over");
    constexpr uint64_t kFixedBase = uint64_t{32} << 20;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        if (c.budget == 0) continue;
        const bool within = peaks[i] <= c.budget + kFixedBase;
        safe = safe && within;
        const double over = peaks[i] > c.budget ? MiB(peaks[i] - c.budget) : 0.0;
        std::printf("%-24s %8.1f %8.1f %8.1f %8.1f %8.1f  %s\n", c.what.c_str(), MiB(c.budget),
                    MiB(c.estimate), MiB(peaks[c.base]), MiB(peaks[i]), over,
                    within ? "within" : "OVER");
    }
    safe = MeasureColourRun(cli, colour, kFixedBase) && safe;
    if (folderArg.empty()) fs::remove_all(root);
    std::printf("\n%s\n", safe ? "Every estimate is on the safe side; every run kept its budget."
                               : "Some estimate is short, or some run went over its budget.");
    return safe ? 0 : 1;
}
