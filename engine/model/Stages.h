// The border model's stages, in the order the pipeline runs them (BorderModel.cpp), over one
// cell grid:
//   Tones.cpp, Shade.cpp, RasterCells.cpp, BilevelCells.cpp  the page's dark pixels counted
//                 into cells, a raster's judged by its tones block by block where light is uneven
//   Grid.cpp      the cells and their blank bits, and the flood fill (Grid.h)
//   ThinLines.cpp thin lines on the paper taken for paper
//   Paper.cpp     the paper: the largest region of blank cells, and its extent
//   Border.cpp    the border: dense cells reaching the page's edge, and the ink beside them
//   Pieces.cpp    pieces of ink: content, loose marks, and a page crowded with ink
//   Outline.cpp   the paper's outline, each side placed to the pixel
//   Bands.cpp     bands of streaks beside a side, cut off as border
//   Guard.cpp     the content guard: sides moved out past content
//   Cut.cpp       the cut decision, side by side
// docs/measuring.md, sections 7 and 8, tells what each does and why.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/BlackCounts.h"
#include "engine/Crop.h"
#include "engine/Sides.h"
#include "engine/model/Grid.h"

namespace marvane::model {

/// A piece of ink: its cells (a run of the grid's order) and their bounds.
struct Piece {
    size_t first = 0;
    size_t end = 0;
    uint32_t minX = 0, minY = 0, maxX = 0, maxY = 0;  ///< cell coordinates, inclusive
    uint64_t dark = 0;
    uint64_t darkOnPaper = 0;
    /// The bounds of its cells on the paper or beside it, the part of it that is content; for a
    /// piece by the paper's outline, with the border's growth it meets (MeetBorder).
    uint32_t paperMinX = UINT32_MAX, paperMinY = UINT32_MAX, paperMaxX = 0, paperMaxY = 0;
};

/// The paper's extent: the first and last paper cell of each row and column of cells; -1
/// where there is none.
struct PaperExtent {
    PaperExtent(uint64_t columns, uint64_t rows, MemoryBudget& budget);

    /// Inside the paper's outline: between the paper's first and last cell along the cell's row
    /// and along its column.
    bool OnPaper(uint32_t column, uint32_t row) const {
        const auto cx = static_cast<int64_t>(column);
        const auto cy = static_cast<int64_t>(row);
        return (rowFirst[cy] >= 0 && rowFirst[cy] <= cx && cx <= rowLast[cy]) &&
               (columnFirst[cx] >= 0 && columnFirst[cx] <= cy && cy <= columnLast[cx]);
    }
    /// Between paper cells along the cell's row or along its column: inside the paper's
    /// outline where the paper holds a stamp or a picture that meets its edge.
    bool WithinPaper(uint32_t column, uint32_t row) const {
        const auto cx = static_cast<int64_t>(column);
        const auto cy = static_cast<int64_t>(row);
        return (rowFirst[cy] >= 0 && rowFirst[cy] <= cx && cx <= rowLast[cy]) ||
               (columnFirst[cx] >= 0 && columnFirst[cx] <= cy && cy <= columnLast[cx]);
    }
    /// On the paper's outline or beside it (one of the eight cells around it is on it).
    bool NearPaper(uint32_t column, uint32_t row) const;

    std::vector<int64_t> rowFirst, rowLast, columnFirst, columnLast;
};

/// What the stages find on one page, each adding its part.
struct PageModel {
    PageModel(const CellSource& source, uint32_t cell, uint32_t resolution, MemoryBudget& budget);

    const CellSource& source;
    uint32_t resolution;   ///< dots per inch, 0 when unknown
    MemoryBudget& budget;  ///< pays for the stages' copies of the cells
    CellGrid grid;
    uint64_t wordPixels;        ///< dark pixels of a piece that is content on its own
    PaperExtent extent;         ///< the paper's cells
    BorderFound border;         ///< found once the paper is; the outline sets its paper and sides
    std::vector<Piece> pieces;  ///< the pieces that count as content
    /// Small pieces far from the content or smaller than content (a page number, a catchword, a
    /// pencil mark, or a speck).
    std::vector<Piece> loose;
    /// Pieces of a word or more off the paper's cells but between them along a row or a column
    /// (a stamp at the paper's edge); those within the paper's outline are content
    /// (AdmitByOutline).
    std::vector<Piece> byEdge;
    /// Whether a piece of content is one by the paper's outline, off its cells: less than half
    /// of its ink on them.
    static bool ByOutline(const Piece& piece) { return 2 * piece.darkOnPaper < piece.dark; }
    /// The ink of the pieces of a word or more, on the paper and off it.
    uint64_t inkOnPaper = 0;
    uint64_t inkOffPaper = 0;
    /// The paper shades into the border (ShadeMeetsBorder): the page is taken to have no paper.
    bool shadeMeetsBorder = false;
    /// The paper found was a blank part of a page crowded with ink: the page has no paper.
    bool crowded = false;
};

/// Dark pixels of a piece of ink that is content on its own, on cells of 8 pixels: more than
/// specks of dust or toner, less than a short word. Scaled with the cell's area.
inline constexpr uint64_t kContentPixels = 100;

// ThinLines.cpp
/// Runs of up to two cells that are not blank, between blank ones along a row or a column and
/// away from the page's edge, become blank.
void CloseThinLines(CellGrid& grid);

// Paper.cpp
/// Marks the paper's cells kPaper and fills extent; false when the page has no paper region.
bool FindPaper(CellGrid& grid, PaperExtent& extent);

// Border.cpp
/// Rounds by which the border grows into the ink beside it.
uint32_t BorderReach(uint32_t resolution, uint32_t cell);
/// Marks kBorder: dense cells joined to a dense cell on the page's edge, then rounds of the
/// ink beside them.
void FindBorder(CellGrid& grid, uint32_t rounds, MemoryBudget& budget);
/// One round of growth: out[i] = border[i], or ink[i] beside or across a corner from a border
/// cell; all arrays columns x rows bytes of 0 or 1.
void GrowBorder(const uint8_t* border, const uint8_t* ink, uint64_t columns, uint64_t rows,
                uint8_t* out);

// SoftBorder.cpp
/// Whether the border's dense cells cover a third of the page or more and meet the paper mostly
/// through a soft edge, several cells of scattered ink deep: the shaded part of a page turned
/// black by a bilevel conversion of uneven light, which no tone tells from a surround.
bool ShadeMeetsBorder(const CellGrid& grid);

// Pieces.cpp
/// The pieces of ink outside the border, content and loose.
void FindPieces(PageModel& model);
/// For each small piece, whether its box lies within 12 cells of some piece of content's box
/// along both axes.
std::vector<bool> NearContent(const CellGrid& grid, const std::vector<Piece>& content,
                              const std::vector<Piece>& small, MemoryBudget& budget);
/// The ink off the paper's outline that can be reached from the paper without crossing the
/// border.
uint64_t InkBesidePaper(const PageModel& model);

/// Whether cell lies between paper cells along its row or its column and on the paper's
/// outline, or within kMeetOutside cells beyond it.
bool ByOutline(const PageModel& model, uint32_t column, uint32_t row);
/// Adds the pieces of byEdge that lie by the paper's outline to the content.
void AdmitByOutline(PageModel& model);
/// For each piece of content by the paper's outline, the cells of the border's growth (border cells
/// less than half ink) it meets, up to reach cells from its own, on the paper's outline or within
/// kMeetOutside cells beyond it: widens their paper bounds over them.
void MeetBorder(PageModel& model, uint32_t reach);

// Outline.cpp
/// The paper's rectangle, each side placed to the pixel; adds the sides with border to the
/// model's border, or finds no paper at all when the sides cross.
CropRect PaperOutline(PageModel& model);

// Bands.cpp
/// How many cells in from its edge side has to move to cut off the band of streaks beside
/// where rect cuts it (0: no band); marks the pieces it cuts off in streaked.
uint32_t BandCut(const PageModel& model, Side side, const CropRect& rect,
                 std::vector<bool>& streaked);

// Guard.cpp
/// rect with each side whose cut would remove content moved out just past it.
CropRect Guarded(const PageModel& model, const CropRect& rect, const std::vector<bool>& streaked);
/// Whether a mark the guard would not keep has ink on the paper beyond cut on side.
bool LooseBeyond(const PageModel& model, Side side, uint32_t cut);

// Cut.cpp
/// The crop of the page, from the rules' measured one and the sides they found a line on.
ModelCrop DecideCrop(const PageModel& model, const CropRect& measured, SideSet lines);

}  // namespace marvane::model
