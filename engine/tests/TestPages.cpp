/*
 * Supplies the pages the engine tests run on, either drawn from a seed or decoded from TIFF scans
 * on disk. Drawn pages start as a white raster on which clipped rectangles are painted, or whose
 * pixels are replaced one by one. Scans are decoded by libtiff into the same raster layout, top
 * row first. Where a scan is stored as plain black and white, the page reader also packs it into
 * bits, so a test can send one page down both of the engine's routes. A scan that cannot be read
 * comes back as an empty optional, and the caller decides whether that is a failure.
 */
#include "engine/tests/TestPages.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace marvane::test {

PageRaster WhitePage(uint32_t width, uint32_t height) {
    PageRaster page;
    page.width = width;
    page.height = height;
    // The product is taken in size_t, since two 32-bit factors could overflow.
    page.pixels.assign(static_cast<size_t>(width) * height, kWhitePixel);
    return page;
}

// Paints rows top to bottom - 1 and columns left to right - 1. The rectangle is clipped to the
// page first, so callers may pass edges that lie outside it, as FramedPage does with its wandering
// frame. An empty or reversed range paints nothing.
void Fill(PageRaster& page, int64_t top, int64_t left, int64_t bottom, int64_t right,
          uint32_t value) {
    top = std::max<int64_t>(top, 0);
    left = std::max<int64_t>(left, 0);
    bottom = std::min<int64_t>(bottom, page.height);
    right = std::min<int64_t>(right, page.width);
    for (int64_t y = top; y < bottom; ++y) {
        for (int64_t x = left; x < right; ++x) {
            page.pixels[static_cast<size_t>(y) * page.width + static_cast<size_t>(x)] = value;
        }
    }
}

PageRaster RandomPage(uint32_t width, uint32_t height, double blackShare, uint32_t seed) {
    std::mt19937 random(seed);
    std::bernoulli_distribution black(blackShare);
    PageRaster page = WhitePage(width, height);
    for (uint32_t& pixel : page.pixels) {
        // Alpha varies in both cases: it must never count.
        const uint32_t alpha = (random() & 0xFFu) << 24;
        // A colour of zero would be black whatever its alpha, so the random colour of a non-black
        // pixel is raised to at least 1.
        pixel = black(random) ? alpha : alpha | std::max<uint32_t>(random() & 0xFFFFFFu, 1u);
    }
    return page;
}

// Paints text, then speckle, then the frame and its lines, so later layers cover earlier ones. One
// generator feeds them all: an added or removed draw changes everything painted after it.
PageRaster FramedPage(const FramedSpec& spec) {
    std::mt19937 random(spec.seed);
    PageRaster page = WhitePage(spec.width, spec.height);
    const int64_t w = spec.width;
    const int64_t h = spec.height;
    // Gives an offset from -ragged to +ragged: with ragged 3, random() % 7 is 0 to 6, less 3. Both
    // parts are made signed before the subtraction so that it can go below zero. With ragged 0 no
    // random number is drawn.
    auto wander = [&] {
        return spec.ragged == 0 ? 0
                                : static_cast<int64_t>(random() % (2 * spec.ragged + 1)) -
                                      static_cast<int64_t>(spec.ragged);
    };

    // Text: short dashes on lines 30 rows apart, in the middle of the page.
    for (int64_t y = h / 10; y < h * 9 / 10; y += 30) {
        // Dashes start 9 to 28 columns apart and are 3 to 14 wide, so some of them run together.
        for (int64_t x = w / 8; x < w * 7 / 8; x += 9 + static_cast<int64_t>(random() % 20)) {
            Fill(page, y, x, y + 8 + static_cast<int64_t>(random() % 4),
                 x + 3 + static_cast<int64_t>(random() % 12),
                 random() % 5 == 0 ? kNearBlack : kBlack);
        }
    }
    // Speckle everywhere.
    for (int64_t i = 0; i < w * h / 500; ++i) {
        const int64_t y = random() % h;
        const int64_t x = random() % w;
        // Specks are 1 to 3 pixels each way, and Fill clips those at the page's edge. A page of
        // 1300 by 900 gets 2340 of them.
        Fill(page, y, x, y + 1 + random() % 3, x + 1 + random() % 3);
    }
    // The frame, edge by edge, each row or column wandering a little.
    for (int64_t y = 0; y < h; ++y) {
        // A width of 0 means no frame on that side. Without the test, the wandering alone would
        // still paint a fringe there.
        if (spec.left > 0) Fill(page, y, 0, y + 1, spec.left + wander());
        if (spec.right > 0) Fill(page, y, w - spec.right + wander(), y + 1, w);
        // A straight line four columns wide, 12 columns inside the frame's nominal edge: a left
        // frame of 30 puts it in columns 42 to 45. It is drawn only beside a frame.
        if (spec.sideLines && spec.left > 0) {
            Fill(page, y, spec.left + 12, y + 1, spec.left + 16);
        }
        if (spec.sideLines && spec.right > 0) {
            Fill(page, y, w - spec.right - 16, y + 1, w - spec.right - 12);
        }
    }
    for (int64_t x = 0; x < w; ++x) {
        if (spec.top > 0) Fill(page, 0, x, spec.top + wander(), x + 1);
        if (spec.bottom > 0) Fill(page, h - spec.bottom + wander(), x, h, x + 1);
    }
    // A negative value means no line, while 0 is a real row. The line is 8 rows high, so 2100
    // covers rows 2100 to 2107.
    if (spec.bottomLine >= 0) Fill(page, spec.bottomLine, 0, spec.bottomLine + 8, w);
    return page;
}

// Without MARVANE_SOURCE_DIR the path is taken relative to the working directory. The folder is
// not checked for existence here.
std::string RealScanFolder() {
    const char* source = std::getenv("MARVANE_SOURCE_DIR");
    const std::filesystem::path root = source ? source : ".";
    return (root / ".." / "shared" / "realscans").string();
}

namespace {

// The current page of an open file, or nothing when it cannot be decoded.
std::optional<RealScanPage> ReadCurrentPage(TIFF* tiff) {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 0;
    uint16_t samples = 0;
    uint16_t photometric = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // The defaulted form is used because a TIFF may leave out these two tags, and each then counts
    // as 1.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    RealScanPage page;
    page.raster = WhitePage(width, height);
    // The raster must already have its full size, as libtiff writes straight into it. The
    // orientation puts the page's top row first, and the final 0 tells libtiff to carry on after
    // decoding errors where it can.
    if (TIFFReadRGBAImageOriented(tiff, width, height, page.raster.pixels.data(),
                                  ORIENTATION_TOPLEFT, 0) == 0) {
        return std::nullopt;
    }
    if (bits == 1 && samples == 1 &&
        (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK)) {
        // The same black pixels as packed bits, as a bilevel page reaches the engine.
        BilevelPage bilevel;
        bilevel.width = width;
        bilevel.height = height;
        bilevel.stride = (uint64_t{width} + 7) / 8;
        // Keeps the file's own polarity, so the scans can exercise both meanings of a set bit.
        bilevel.blackIsOne = photometric == PHOTOMETRIC_MINISWHITE;
        bilevel.bits.assign(bilevel.stride * height, bilevel.blackIsOne ? 0x00 : 0xFF);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                if (IsBlack(page.raster.at(y, x))) {
                    // Each pixel is visited once and its bit starts out white, so flipping it
                    // makes it black under either polarity.
                    bilevel.bits[y * bilevel.stride + x / 8] ^=
                        static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
        }
        page.bilevel = std::move(bilevel);
    }
    return page;
}

}  // namespace

// Reads only the first page of a file, and only as a raster. A file that is absent, cannot be
// opened or cannot be decoded gives nothing.
std::optional<PageRaster> ReadRealScan(const std::string& fileName) {
    const std::filesystem::path path = std::filesystem::path(RealScanFolder()) / fileName;
    if (!std::filesystem::exists(path)) return std::nullopt;
    TIFF* tiff = TIFFOpen(path.string().c_str(), "r");
    if (!tiff) return std::nullopt;
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    PageRaster page = WhitePage(width, height);
    const bool ok = TIFFReadRGBAImageOriented(tiff, width, height, page.pixels.data(),
                                              ORIENTATION_TOPLEFT, 0) != 0;
    // Closed before the result is looked at, so the handle is released on failure too.
    TIFFClose(tiff);
    if (!ok) return std::nullopt;
    return page;
}

// Reads all pages or none: one page that cannot be decoded discards those read before it. The
// warning handler it clears belongs to the whole process and is not put back, so libtiff's
// warnings stay off for later reads as well.
std::optional<std::vector<RealScanPage>> ReadRealScanPages(const std::string& fileName) {
    const std::filesystem::path path = std::filesystem::path(RealScanFolder()) / fileName;
    if (!std::filesystem::exists(path)) return std::nullopt;
    // Some of the scans end a page early; libtiff warns and decodes the rest as white.
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFOpen(path.string().c_str(), "r");
    if (!tiff) return std::nullopt;
    std::vector<RealScanPage> pages;
    do {
        // Opening the file has already selected its first page, so the loop reads before it
        // advances, and ends when there is no further directory to read.
        std::optional<RealScanPage> page = ReadCurrentPage(tiff);
        if (!page) {
            TIFFClose(tiff);
            return std::nullopt;
        }
        pages.push_back(std::move(*page));
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
}

}  // namespace marvane::test
