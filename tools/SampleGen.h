// Deterministic generator of realistic scanned pages with dark photocopy borders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Sides.h"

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

/// As above, with each page's resolution in dots per inch (missing or zero ones: 200).
bool WriteTiff(const std::string& path, const std::vector<PageRaster>& pages, SampleFormat format,
               const std::vector<std::string>& descriptions, const std::vector<uint32_t>& dpi,
               std::string* error = nullptr);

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

/// Sides of a page, and sets of them, e.g. kLeft | kBottom.
inline constexpr SideSet kLeft{Side::Left};
inline constexpr SideSet kTop{Side::Top};
inline constexpr SideSet kRight{Side::Right};
inline constexpr SideSet kBottom{Side::Bottom};
inline constexpr SideSet kAllSides = SideSet::All();

/// "left,top,right,bottom" in that order for the sides in the set, "none" for the empty set.
std::string SidesName(SideSet sides);

/// What lies around the paper of a capture: the scanner's bed or lid, a microfilm frame.
/// PaleGrey lies just below mid-grey, so that its soft patches cross it: its bilevel twin is a
/// patchy border of black and white.
enum class Surround { None, Black, MidGrey, Brown, DarkBlue, DarkGreen, PaleGrey };

/// The paper's own tone; Tan is old paper gone buff, the darkest that still lies well clear of
/// mid-grey at the sheet's edges.
enum class PaperTone { White, OffWhite, Cream, Tan };

/// A page as book scanners, microfilm readers and flatbeds capture it: paper of a real tone
/// holding text, on a surround, with the things that lie beside real pages. Each thing beside
/// the paper is given as the side it lies on (one PageSide bit, or 0 for none); the generator
/// chooses its sizes from the resolution and the seed. Outward from the paper a side holds, in
/// this order: a gutter (a dark fold shadow, then a sliver of the facing page with a little
/// text), a stack of page edges, a thin dark edge line, the surround, a banner.
/// What the sheet itself holds is content: print, or faint brown handwriting, and a register's
/// ruling when it has one. The facing page beyond a gutter, however much of it shows, is not.
struct CaptureSpec {
    std::string name;            ///< file name stem, letters, digits and '-' only
    uint32_t paperWidth = 1275;  ///< the sheet, in pixels before any skew
    uint32_t paperHeight = 1650;
    uint32_t dpi = 150;  ///< sizes are drawn as for 50 to 1200 dpi, the nearest for others
    uint32_t seed = 1;
    Surround surround = Surround::Black;
    SideSet surroundSides = kAllSides;  ///< where the surround shows; elsewhere the capture was cut
    bool mottled = false;               ///< the surround's tone wanders in soft patches
    bool shadow = false;  ///< the surround changes tone over a soft band next to the paper
    PaperTone paper = PaperTone::OffWhite;
    bool grey = false;  ///< a greyscale capture: every tone neutral
    SideSet gutter;     ///< kLeft or kRight
    SideSet stack;
    SideSet edgeLine;
    SideSet banner;
    bool caption = false;  ///< the banner is a light caption strip with dark text
    int32_t skew = 0;      ///< hundredths of a degree, clockwise; at most 200 either way
    bool picture = false;  ///< a dense picture on the paper near one of its edges
    /// With a gutter: the capture holds the opened book, the facing page shown over half to most
    /// of its width (with its own margins and text) beyond a wide dark gutter, the part shown
    /// ending on the surround, as a microfilm frame of a spread cut at one page holds it.
    bool spread = false;
    /// A register's ruling: a frame a little inside the paper's edge, a head rule under the
    /// column titles' band, column rules and row rules at the entries' pitch, in a dark blue ink.
    bool ruled = false;
    /// Lines of faint brown joined-up handwriting instead of print (no picture).
    bool handwritten = false;
    /// The paper's edge is worn: a wavering edge with small tears, up to a tenth of an inch
    /// inside the sheet, on the sides where the paper meets the surround directly.
    bool ragged = false;
};

/// What a generated capture holds, half-open [left, right) x [top, bottom) in page pixels.
/// paper: the smallest rectangle holding every pixel of the paper (for a skewed sheet the
/// surround shows in its corners). content: the smallest rectangle holding every pixel of the
/// content (text, heading, page number, picture); all zero when the paper is too small for
/// any. borderSides: the sides where something other than paper lies between the paper and
/// the page's edge; the paper reaches the page's edge on every other side.
struct CaptureTruth {
    PaperBounds paper;
    PaperBounds content;
    SideSet borderSides;
};

/// A capture as opaque RGBA pixels with real tones (neutral ones for a grey capture); the same
/// spec always gives the same pixels. Paper and content stay clear of mid-grey: paper is
/// lighter, ink darker, so a page's bilevel twin keeps all of its content and only dust specks
/// besides. An empty raster for a spec with a zero paper size.
PageRaster GenerateCapture(const CaptureSpec& spec, CaptureTruth& truth);

/// The page thresholded at mid-grey as the bilevel formats write it: opaque black below 128 of
/// luma, opaque white otherwise.
PageRaster BilevelTwin(const PageRaster& page);

/// Captures of every kind the generator draws, deterministic, each small enough that a test
/// over all of them runs in seconds: surrounds of several greys and colours, mottled or with a
/// soft shadow, page stacks, gutters with the facing page, banners and caption strips, thin
/// edge lines, skewed sheets and a page without border, microfilm spreads, ruled registers and
/// handwritten sheets on tan paper with worn edges, at 100 to 600 dpi, in colour and grey.
std::vector<CaptureSpec> CaptureKinds();

/// Writes every capture of CaptureKinds into folder, creating it: <name>.tif (8-bit RGB, or
/// 8-bit greyscale for a grey capture) and its bilevel twin <name>_g4.tif, each with the page's
/// resolution, and truth.txt with one line per capture: name, content box (left top right
/// bottom), border sides and a note. False with a message on failure.
bool WriteCaptureSet(const std::string& folder, std::string* error = nullptr);

}  // namespace marvane::samples
