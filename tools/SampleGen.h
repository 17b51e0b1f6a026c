// Deterministic generator of realistic scanned pages with dark photocopy borders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace marvane::samples {

/// ThreeSides leaves one side (chosen by the seed) without a border; TwoSides has one side
/// border and the bottom one.
enum class BorderShape { FullFrame, TwoSides, ThinSideLines, RaggedSkewed, None, ThreeSides };

enum class SampleFormat {
    BilevelG4MinIsWhite,  ///< 1 bit, CCITT Group 4, photometric 0
    BilevelG4MinIsBlack,  ///< 1 bit, CCITT Group 4, photometric 1
    Rgb8,                 ///< 8-bit RGB, LZW
    Grey8,                ///< 8-bit greyscale, LZW
};

struct PageSpec {
    uint32_t width = 1700;
    uint32_t height = 2200;
    BorderShape border = BorderShape::FullFrame;
    uint32_t seed = 1;
    /// Resolution the text is drawn for: letters, strokes and line pitch grow with it.
    uint32_t dpi = 200;
    /// A dense picture (a halftone photograph) on the paper near one of its edges.
    bool picture = false;
};

enum class PaperSize { Letter, A4 };

/// A scan of a whole sheet of the given size at the given resolution.
PageSpec SheetSpec(PaperSize paper, uint32_t dpi, BorderShape border, uint32_t seed,
                   bool picture = false);

/// A top-down raster of the page; the same spec always gives the same pixels.
/// Every pixel is opaque black (0xFF000000) or opaque white (0xFFFFFFFF), so a page survives
/// any of the sample formats unchanged. A spec with a zero width or height gives an empty
/// raster. Geometry is laid out for 1700 x 2200 pages (200 dpi letter) and scaled to others.
PageRaster GeneratePage(const PageSpec& spec);

/// Writes the pages as one (multi-page) TIFF at 200 dpi. False with a message on failure;
/// a file that could not be completed is removed.
bool WriteTiff(const std::string& path, const std::vector<PageRaster>& pages, SampleFormat format,
               std::string* error = nullptr);

/// As above, with one ImageDescription text per page (missing or empty ones get a default).
bool WriteTiff(const std::string& path, const std::vector<PageRaster>& pages, SampleFormat format,
               const std::vector<std::string>& descriptions, std::string* error = nullptr);

/// Writes the bundled sample set (every border shape and format, single- and multi-page)
/// into folder, creating it. False with a message on failure.
bool WriteSampleSet(const std::string& folder, std::string* error = nullptr);

/// Lower-case name of a shape, e.g. "full frame", "thin side lines".
const char* BorderShapeName(BorderShape shape);

/// Lower-case name of a format, e.g. "bilevel G4 min-is-white", "8-bit RGB LZW".
const char* SampleFormatName(SampleFormat format);

/// Where the paper lies on a generated page: the inner edge of the dark border (before skew
/// and wobble, and outside any thin line), half-open [left, right) x [top, bottom). A side
/// without a border reaches the page's edge.
struct PaperBounds {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
};
PaperBounds PaperOf(const PageSpec& spec);

/// What a generated page holds: where its paper lies (as PaperOf gives it) and the smallest
/// rectangle that holds every pixel of its content (text, heading, page number, picture), both
/// half-open. The text rectangle is empty (all zero) on a page too small to carry text.
struct PageTruth {
    PaperBounds paper;
    PaperBounds text;
};

/// GeneratePage, and what the page holds.
PageRaster GeneratePage(const PageSpec& spec, PageTruth& truth);

/// One file of the bundled sample set.
struct SampleFile {
    std::string path;  ///< relative to the set's folder, '/' separated
    SampleFormat format = SampleFormat::BilevelG4MinIsWhite;
    std::vector<PageSpec> pages;
};

/// The files WriteSampleSet writes, in the order it writes them.
std::vector<SampleFile> SampleSet();

/// Pages of the kinds real archives hold beyond the bundled set, for tests that check crops
/// against each page's truth: letter and A4 sheets at 200, 300 and 400 dpi, with a full
/// border, a border on two or three sides, no border, and a dense picture near an edge.
std::vector<PageSpec> ArchiveKinds();

}  // namespace marvane::samples
