// The cell grid: the cells' counts taken from the page, and their blank bits.
//
// Notes (docs/measuring.md, section 7, "Cells"):
//  1. The counts are taken once per page, a page row at a time (Cells.h).
//  2. A cell's blank bit compares its not-paper count with its own area, row by row, so that the
//     area is known without looking at its state.
#include "engine/model/Grid.h"

namespace marvane::model {

void OrBytes(uint8_t* to, const uint8_t* from, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) to[i] = static_cast<uint8_t>(to[i] | from[i]);
}

CellGrid::CellGrid(uint32_t pageWidth, uint32_t pageHeight, uint32_t side, MemoryBudget& budget,
                   bool oneToned)
    : width(pageWidth),
      height(pageHeight),
      cell(side),
      columns((uint64_t{pageWidth} + side - 1) / side),
      rows((uint64_t{pageHeight} + side - 1) / side),
      lastWidth(pageWidth - (columns - 1) * side),
      lastHeight(pageHeight - (rows - 1) * side),
      oneTone(oneToned),
      ink(budget.Array<uint16_t>(columns * rows, 0)),
      notPaper(budget.Array<uint16_t>(oneToned ? 0 : columns * rows, 0)),
      state(budget.Array<uint8_t>(columns * rows, 0)),
      order(budget.Array<uint32_t>(columns * rows, 0)) {
    // For cell i < columns * rows, (i * m) >> 32 with m = 2^32 / columns + e, 0 < e <= 1,
    // exceeds i / columns by less than i / 2^32, less than 1 / columns when
    // columns * columns * rows <= 2^32: it rounds down to the same row.
    if (columns <= (uint64_t{1} << 16) && columns * columns * rows <= (uint64_t{1} << 32)) {
        rowMultiplier = (uint64_t{1} << 32) / columns + 1;
    }
}

CellGrid::CellGrid(const CellSource& source, uint32_t side, MemoryBudget& budget)
    : CellGrid(source.Width(), source.Height(), side, budget, source.OneTone()) {
    source.CountCells(cell, columns, ink, notPaper);
    MarkBlank();
}

void CellGrid::MarkBlank() {
    const std::vector<uint16_t>& darker = oneTone ? ink : notPaper;
    // The bounds are held in locals: a store of a byte may alias a member, which would then be
    // read again each time round.
    const uint64_t inner = columns - 1;
    const uint64_t side = cell;
    for (uint64_t cy = 0, i = 0; cy < rows; ++cy) {
        const uint64_t h = cy + 1 == rows ? lastHeight : side;
        const auto fullArea = static_cast<uint32_t>(h * side);
        static_assert(kBlank == 1);
        uint8_t* states = state.data() + i;
        const uint16_t* dark = darker.data() + i;
        for (uint64_t cx = 0; cx < inner; ++cx) {
            states[cx] |= static_cast<uint8_t>(uint32_t{dark[cx]} * kBlankShareInverse <= fullArea);
        }
        i += inner;
        if (uint64_t{darker[i]} * kBlankShareInverse <= h * lastWidth) state[i] |= kBlank;
        state[i++] |= kLastColumn;
        state[cy * columns] |= kFirstColumn;
    }
}

}  // namespace marvane::model
