// The border model's pipeline: the stages of engine/model/ run in order over one cell grid.
//
// Notes (docs/measuring.md, section 7):
//  1. Cells: 8 pixels up to 449 dpi, then a multiple of 8 near 1/37 inch, at most 32.
//  2. The paper, then the border, then the pieces of ink; where more of the page's ink lies off
//     the paper than on it and no border lies between them, the region taken for the paper is a
//     blank part of a page crowded with ruling and writing, and the page is looked at as the rules
//     measure it, with all of its ink as content.
//  3. The outline places the paper's sides to the pixel; the cut decision and the guard follow.
#include "engine/BorderModel.h"

#include <algorithm>

#include "engine/model/Stages.h"

namespace marvane {

namespace model {

PageModel::PageModel(const CellSource& pageSource, uint32_t cell, uint32_t dpi,
                     MemoryBudget& pageBudget)
    : source(pageSource),
      resolution(dpi),
      budget(pageBudget),
      grid(pageSource, cell, pageBudget),
      wordPixels(kContentPixels * ((uint64_t{cell} * cell + 63) / 64)),
      extent(grid.columns, grid.rows, pageBudget) {}

}  // namespace model

namespace {

constexpr uint32_t kLowest = 50;
constexpr uint64_t kPageInches = 11;
// A page shorter than this at its stated resolution may be one scanned at a lower one, tagged
// too high: its strokes tell.
constexpr uint64_t kSmallPageInches = 5;
// Print's and handwriting's strokes are some 1/100 inch wide: runs of ink under 6/1000 inch at
// the stated resolution say it is too high.
constexpr uint64_t kThinStrokeThousandths = 6;

uint32_t FromSize(uint64_t width, uint64_t height) {
    return static_cast<uint32_t>(
        std::clamp<uint64_t>(std::max(width, height) / kPageInches, kLowest, 1200));
}

// The resolution the model looks at the page with: as ModelResolution gives it, except that a
// small page whose strokes are far thinner than its stated resolution gives is taken at one
// from its size.
uint32_t UsedResolution(const model::CellSource& source, uint32_t stated) {
    const uint64_t width = source.Width();
    const uint64_t height = source.Height();
    const uint32_t used = ModelResolution(width, height, stated);
    if (used != stated || std::max(width, height) >= kSmallPageInches * stated) return used;
    const uint64_t stroke = source.MedianInkRun(8);
    if (stroke > 0 && stroke * 1000 < kThinStrokeThousandths * stated)
        return FromSize(width, height);
    return used;
}

ModelCrop Decide(const model::CellSource& source, const CropRect& measured, SideSet lines,
                 uint32_t resolution, MemoryBudget& budget) {
    using namespace model;
    const uint32_t cell = ModelCellSide(resolution);
    PageModel page(source, cell, resolution, budget);
    page.border.found = FindPaper(page.grid, page.extent);
    FindBorder(page.grid, BorderReach(resolution, cell), budget);
    if (page.border.found && ShadeMeetsBorder(page.grid)) {
        // Shaded paper turned black: nothing tells where the paper ends in the dark.
        page.border = BorderFound{};
        page.shadeMeetsBorder = true;
    }
    FindPieces(page);
    if (page.border.found && page.inkOffPaper > page.inkOnPaper &&
        InkBesidePaper(page) > page.inkOnPaper) {
        // The paper found is a blank part of a page crowded with ink: the page has no paper.
        page.border = BorderFound{};
        page.crowded = true;
        for (uint8_t& state : page.grid.state) state &= static_cast<uint8_t>(~kPieced);
        page.pieces.clear();
        page.loose.clear();
        page.byEdge.clear();
        FindPieces(page);
    }
    if (page.border.found) {
        page.border.paper = PaperOutline(page);
        AdmitByOutline(page);
        MeetBorder(page, BorderReach(resolution, cell));
    }
    ModelCrop crop = DecideCrop(page, measured, lines);
    crop.resolution = resolution;
    return crop;
}

}  // namespace

uint32_t ModelResolution(uint64_t width, uint64_t height, uint32_t stated) {
    constexpr uint32_t kHighest = 4800;
    constexpr uint64_t kShortestInches = 2, kLongestInches = 60;
    const uint64_t longer = std::max(width, height);
    const bool fits = stated >= kLowest && stated <= kHighest &&
                      longer >= kShortestInches * stated && longer <= kLongestInches * stated;
    return fits ? stated : FromSize(width, height);
}

uint32_t ModelResolutionBound(uint64_t width, uint64_t height, uint32_t stated) {
    const uint32_t used = ModelResolution(width, height, stated);
    if (std::max(width, height) >= kSmallPageInches * used) return used;
    return std::min(used, FromSize(width, height));
}

uint32_t ModelCellSide(uint32_t resolution) {
    const uint32_t eighths = std::clamp<uint32_t>((resolution + 150) / 300, 1, 4);
    return 8 * eighths;
}

uint64_t ModelWorkingBytes(uint64_t width, uint64_t height, uint32_t resolution) {
    const uint64_t cell = ModelCellSide(resolution);
    const uint64_t columns = (width + cell - 1) / cell;
    const uint64_t rows = (height + cell - 1) / cell;
    if (columns != 0 && rows > UINT64_MAX / 64 / columns) return UINT64_MAX;
    const uint64_t cells = columns * rows;
    // Two counts, a state and a place in a walk per cell; the paper's extent per row and
    // column; the flood fill's stack and the pieces, at most one entry per cell each; each
    // side's look at the bands beside it sorts the pieces and marks those it cuts off; a
    // raster's row of marks while its cells are counted. The border is found on three bytes per
    // cell (its ink, itself and its next round), the reach of the paper on one, and the small
    // pieces near content on a count per cell.
    // On a raster, the shade's blocks of four cells take a level, a reach, a place in its walk
    // and two tones each, and its samples a row of blocks at a time.
    const uint64_t shade = (cells / 4 + columns + rows) * (1 + 1 + 3 * sizeof(uint32_t)) +
                           (columns + 2) * cell * cell / 2;
    return shade + cells * (2 + 2 + 1 + 4) + (rows + columns) * 2 * sizeof(int64_t) +
           cells * (sizeof(uint32_t) * 2) +
           cells / 4 * (sizeof(model::Piece) + sizeof(uint32_t) + 1) + width * sizeof(uint16_t) +
           cells * 4 + (columns + 1) * (rows + 1) * sizeof(uint32_t);
}

ModelCrop ModelCropOf(const PageRaster& page, const CropRect& measured, SideSet lines,
                      uint32_t resolution, MemoryBudget& budget) {
    model::LevelHistogram levels{};
    const model::Tones tones = model::EstimateTones(page, &levels);
    const model::RasterCells plain(page, tones);
    const uint32_t used = UsedResolution(plain, resolution);
    // Where uneven light shades part of the paper, each block is judged by its own tones.
    const model::Shade shade = model::FindShade(page, tones, levels, ModelCellSide(used), budget);
    if (!shade.Active()) return Decide(plain, measured, lines, used, budget);
    const model::RasterCells shaded(page, tones, &shade);
    return Decide(shaded, measured, lines, used, budget);
}

ModelCrop ModelCropOf(const BilevelPage& page, const CropRect& measured, SideSet lines,
                      uint32_t resolution, MemoryBudget& budget) {
    const model::BilevelCells source(page);
    return Decide(source, measured, lines, UsedResolution(source, resolution), budget);
}

}  // namespace marvane
