// Measuring a page and cropping it as separate steps, and the content guard between them.
//
// RemoveBorders (RemoveBorders.h) measures a page's border lines and crops to them in one call. A
// caller that wants to see or change the crop before it is made measures first (MeasureCrop),
// which gives the measured rectangle and, with the guard on, the rectangle to write, and then
// crops (ApplyCrop). Both steps together give exactly what RemoveBorders gives.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/Engine.h"
#include "engine/Sides.h"

namespace marvane {

/// An area of a page in its own pixel coordinates, right and bottom exclusive. A page cropped to
/// it is right - left columns wide and holds rows top .. bottom - 1 and, below them, one white
/// row (the measuring rules' last row, which is never copied).
struct CropRect {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;

    bool operator==(const CropRect&) const = default;
};

/// The sides of a crop, as bits of CropDecision::guardedSides.
enum GuardSide : unsigned {
    kGuardLeft = 1u << 0,
    kGuardTop = 1u << 1,
    kGuardRight = 1u << 2,
    kGuardBottom = 1u << 3,
};

/// The border as the border model found it (see BorderModel.h).
struct BorderFound {
    /// A paper region was found; when not, the crop rests on the measuring rules alone.
    bool found = false;
    /// Where the paper begins on each side: the inner edge of the border, or the page's edge on a
    /// side without border.
    CropRect paper;
    /// The sides on which border lies between the page's edge and the paper.
    SideSet sides;

    bool operator==(const BorderFound&) const = default;
};

/// Why a side of the written rectangle lies where it does.
enum class CutKind : uint8_t {
    Border,   ///< at the border's inner edge: the paper's outline, or past a band of streaks
    Rules,    ///< as the measuring rules measured it
    Guarded,  ///< moved out past content
    Edge,     ///< at the page's edge: no border there
};

/// "border", "rules", "guarded" or "edge".
const char* CutKindName(CutKind kind);

/// How one side was cut, and whether the model could tell border from content there.
struct SideCut {
    CutKind kind = CutKind::Rules;
    /// The model could not tell border from content on this side: a page a person should look
    /// at. reason says why, in a few words.
    bool unsure = false;
    std::string reason;

    bool operator==(const SideCut&) const = default;
};

/// What was decided for one page.
struct CropDecision {
    /// The rectangle the measuring rules give; none for a page passed through unmeasured (too
    /// small, or settings without usable windows).
    std::optional<CropRect> measured;
    /// The sides on which the measuring rules found a line; on the others their cut is a
    /// fallback margin (or an assumed page height, at the top).
    SideSet lines;
    /// The rectangle the output holds: the measured one, or (unless exact) each side at the
    /// border model's cut, with any side whose cut would remove content moved out. The whole
    /// page when the page was not measured (it is then copied through as it is, without the
    /// white row).
    CropRect written;
    /// GuardSide bits of the sides written outside the measured cut because that cut would
    /// remove page content.
    unsigned guardedSides = 0;
    /// The border as found; not found in the exact mode.
    BorderFound border;
    /// written is a rectangle a person chose for the page: the page is cropped to exactly it,
    /// without the white last row, whether it was measured or not.
    bool corrected = false;

    /// The resolution the border model looked at the page with (0 in the exact mode and on a
    /// page not measured): the stated one, or one from the page's size where the page states
    /// none or one that does not fit it (see ModelResolution); then resolutionFromPage is set.
    uint32_t resolution = 0;
    bool resolutionFromPage = false;
    /// How each side was cut, indexed by Side: every side Rules in the exact mode, Edge on a
    /// page passed through unmeasured.
    std::array<SideCut, 4> sides;

    const SideCut& Cut(Side side) const { return sides[static_cast<uint8_t>(side)]; }
    /// Some side is unsure: the page is one for a person to look at.
    bool Unsure() const {
        return std::any_of(sides.begin(), sides.end(), [](const SideCut& s) { return s.unsure; });
    }

    bool operator==(const CropDecision&) const = default;
};

/// The crop the model gives for a page, from the rules' measured crop.
struct ModelCrop {
    CropRect written;              ///< the rectangle to write
    unsigned guardedSides = 0;     ///< GuardSide bits of the sides moved out past measured
    BorderFound border;            ///< the border as found
    std::array<SideCut, 4> sides;  ///< how each side was cut, indexed by Side
    uint32_t resolution = 0;       ///< the resolution the model looked at the page with
};

/// How a page's crop is decided.
struct CropMode {
    /// The measuring rules alone: the crop is exactly the measured one. Otherwise the border
    /// model cuts each side at the inner edge of the border it finds, and no side's cut removes
    /// page content (see BorderModel.h).
    bool exact = false;
    /// The page's resolution in dots per inch as its file states it; 0 when it states none.
    uint32_t resolution = 0;
};

/// Measures the page's border lines and decides the crop by mode, without cropping. decision is
/// set on success and left as it was on OutOfMemory.
EngineStatus MeasureCrop(const PageRaster& page, const BorderSettings& settings,
                         const CropMode& mode, CropDecision& decision);
EngineStatus MeasureCrop(const BilevelPage& page, const BorderSettings& settings,
                         const CropMode& mode, CropDecision& decision);

/// The most memory, in bytes, that measuring and deciding the crop of a page of width x height
/// pixels takes at once, besides the page itself: the count table and work arrays of the
/// measuring rules, or the border model's cells, whichever is larger. Saturates at UINT64_MAX.
uint64_t MeasureWorkingBytes(uint32_t width, uint32_t height, const CropMode& mode);

/// Crops the page to rect: its columns left .. right - 1 of rows top .. bottom - 1, then one
/// white row (a bilevel page comes out with the same black bit, the smallest stride and white
/// padding). rect must be non-empty and lie inside the page. The input is only read and the
/// output may be the input itself; on OutOfMemory the output is left as it was.
EngineStatus CropPage(const PageRaster& input, const CropRect& rect, PageRaster& output);
EngineStatus CropPage(const BilevelPage& input, const CropRect& rect, BilevelPage& output);

/// What RemoveBorders writes for a decision: the page cropped to decision.written, or, when the
/// page was not measured, the page itself (a bilevel page with the smallest stride and white
/// padding).
EngineStatus ApplyCrop(const PageRaster& input, const CropDecision& decision, PageRaster& output);
EngineStatus ApplyCrop(const BilevelPage& input, const CropDecision& decision, BilevelPage& output);

}  // namespace marvane
