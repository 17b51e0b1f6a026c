// The content guard: keeps the measured crop from cutting page content away.
//
// The measuring rules work with fixed distances made for one kind of page (200 dpi letter
// paper inside a dark border on every side). On other pages they can find "lines" inside the
// text, and the crop then cuts through it. The guard looks at what each side's cut would remove
// and tells scanner border from page content:
//  - a border is dark and dense and reaches the page's edge, and what lies close along it
//    (its ragged inner edge, dust, a thin line beside it) belongs to it;
//  - content is ink standing free on light paper: a piece of ink, not part of the border, with
//    more ink than a speck of dust has.
// Where a cut would remove any ink of a piece of content, that side moves out just past the
// content (or to the page's edge). The other sides stay exactly as measured, so a page whose
// measured crop removes only border comes out the same with the guard as without it.
//
// Notes:
//  1. The page is looked at in cells of 8 x 8 pixels: a cell is ink when it holds a few dark
//     pixels and dense when at least half of it is dark. Whether content reaches past a cut is
//     then counted pixel by pixel in the cells the cut crosses, so that content ending just
//     inside the cut never moves it.
//  2. Dark means black on a bilevel page (read from the count table the measuring built) and,
//     on a raster, a luma below the middle grey: ink on a colour or grey scan is rarely pure
//     black, though the measuring rules only see pure black.
//  3. The border is grown from the dense cells on the page's edges through dense cells, then
//     by three cells into any ink, which takes in the ragged inner edge and a thin line drawn a
//     few pixels inside the border.
#pragma once

#include <cstdint>

#include "engine/BlackCounts.h"
#include "engine/Crop.h"

namespace marvane {

struct GuardResult {
    CropRect written;           ///< the measured rectangle with the guarded sides moved out
    unsigned guardedSides = 0;  ///< GuardSide bits of the sides moved
};

/// Checks the measured crop of a page against its content. measured must lie inside the page.
/// On OutOfMemory result is left as it was.
EngineStatus GuardCrop(const PageRaster& page, const CropRect& measured, GuardResult& result);
EngineStatus GuardCrop(const BilevelPage& page, const CropRect& measured, GuardResult& result);

/// The same inside a page's work: dark pixels read from the raster, or the black pixels of the
/// count table (which must count a bilevel page, or a raster of black and white). Throws
/// std::bad_alloc when the budget or the heap cannot hold the guard's cells.
GuardResult GuardCrop(const PageRaster& page, const CropRect& measured, MemoryBudget& budget);
GuardResult GuardCrop(const BlackCountTable& counts, const CropRect& measured,
                      MemoryBudget& budget);

}  // namespace marvane
