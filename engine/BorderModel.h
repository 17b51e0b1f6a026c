// The border model: where the paper lies on a page, and what around it is border.
//
// The measuring rules look for dark lines at fixed distances from the page's edges. Real
// captures hold more than that: a scanner bed or lid of any tone around the page, microfilm
// frames, shadows, the stacked edges of the pages below, the gutter with a sliver of the facing
// page, caption strips and banners. The model finds them from the page's own evidence:
//  - the paper is the large light region that holds the content; its tone (and the
//    background's, on grey and colour pages) is estimated on each page, so that a mid-grey or
//    brown scanner bed is as much border as a black one;
//  - the border is whatever lies between the page's edge and the paper;
//  - content is ink standing free on the paper: pieces of ink inside the paper's outline that
//    are not part of a dark region reaching the page's edge.
// Each side is cut at the inner edge of its border (a side where the paper reaches the page's
// edge has none and keeps its edge); where the rules' own cut already lies at that edge, or
// further in without touching content, the rules' cut stands. No cut removes content: a side
// whose cut would remove ink of a piece of content moves out just past it, and only then.
//
// The page is looked at in square cells of 8 pixels a side, 16 or more on pages of 450 dots per
// inch and up, so that a cell covers about the same piece of paper at every resolution.
#pragma once

#include <cstdint>

#include "engine/BlackCounts.h"
#include "engine/Crop.h"

namespace marvane {

/// Decides the crop of a page measured as measured (which must lie inside the page; lines: the
/// sides on which the rules found a line), stated at resolution dots per inch (0 when the page
/// states none; the crop says which resolution was used). Throws std::bad_alloc when the budget or
/// the heap cannot hold the model's cells.
ModelCrop ModelCropOf(const PageRaster& page, const CropRect& measured, SideSet lines,
                      uint32_t resolution, MemoryBudget& budget);
ModelCrop ModelCropOf(const BilevelPage& page, const CropRect& measured, SideSet lines,
                      uint32_t resolution, MemoryBudget& budget);

/// The resolution the model looks at a page of width x height pixels with: the stated one
/// (dots per inch, 0 for none) where it fits the page, else one from the page's size, as if its
/// longer side were 11 inches (a letter or A4 page's). A stated resolution does not fit when
/// it is below 50 or above 4800, or makes the page's longer side shorter than 2 inches (less
/// than a business card: a 200-dpi page tagged 1200) or longer than 60.
uint32_t ModelResolution(uint64_t width, uint64_t height, uint32_t stated);

/// The lowest resolution the model may look at such a page with (the most memory it takes):
/// ModelCropOf also takes a small page whose strokes are far thinner than the stated resolution
/// gives at one from its size.
uint32_t ModelResolutionBound(uint64_t width, uint64_t height, uint32_t stated);

/// The side of the model's cells on a page of the given resolution (0: unknown).
uint32_t ModelCellSide(uint32_t resolution);

/// The most memory the model takes for a page of width x height pixels at resolution.
/// Saturates at UINT64_MAX.
uint64_t ModelWorkingBytes(uint64_t width, uint64_t height, uint32_t resolution);

}  // namespace marvane
