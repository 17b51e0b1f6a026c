// Cropping a JPEG-compressed page on its compressed blocks: the blocks inside the crop are
// copied into new strips as they are, so that the page goes through without being decoded and
// encoded again. The crop's left and top move out to the block grid (a block can only be kept
// or dropped whole); its right and bottom stay where they are, as a JPEG stream may end inside
// a block. Inside tiffio only.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Crop.h"
#include "tiffio/OutputLayout.h"
#include "tiffio/PreparedPage.h"

namespace marvane {

/// The block grid of a JPEG page: the size of its smallest whole unit of blocks, 8 x 8 pixels
/// for grey and unsubsampled pages, 16 x 16 for YCbCr subsampled 2 x 2; and how its colour is
/// subsampled across and down (1: not at all).
struct JpegGrid {
    uint32_t width = 8;
    uint32_t height = 8;
    uint16_t colourAcross = 1;
    uint16_t colourDown = 1;
};

/// Whether the page at in's current directory can be cropped on its blocks, as far as its
/// directory tells: JPEG-compressed, in strips, 8-bit grey, RGB or YCbCr samples stored
/// together, top row first. Sets grid when it can; otherwise reason says why not, in words
/// that follow "it is not cropped on its JPEG blocks because ..." ("it is stored in tiles").
bool JpegBlockGrid(TIFF* in, const PageLayout& layout, JpegGrid& grid, std::string& reason);

/// rect with its left and top moved out to the grid; movedSides gets the GuardSide bits of the
/// sides that moved. Colour subsampled 2 to 1 is smoothed by decoders across the two pixels of
/// neighbouring samples; where the right or bottom side would end on the second pixel of a
/// sample, inside the page, it moves out by one pixel too, so that the last column or row is
/// smoothed only with samples that are kept and decodes as it does in the input.
CropRect AlignToGrid(const CropRect& rect, const JpegGrid& grid, uint32_t pageWidth,
                     uint32_t pageHeight, unsigned& movedSides);

/// A JPEG page cropped on its blocks: its new strips, abbreviated JPEG streams that share the
/// tables of tables (the JPEGTables tag), rowsPerStrip rows each but the last.
struct JpegBlockPage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowsPerStrip = 0;
    std::vector<std::vector<uint8_t>> strips;
    std::vector<uint8_t> tables;
};

/// The blocks of a JPEG page as its decoding read them, kept so that cropping it on its blocks
/// reads none of them again: for each component, the blocks of every strip, in page order
/// (each strip's block rows where that strip's rows begin), whole units of blocks included.
struct JpegBlocksRead {
    static constexpr int kMostComponents = 3;
    int components = 0;
    uint32_t columns[kMostComponents] = {};              ///< blocks a row
    uint32_t stripRows[kMostComponents] = {};            ///< block rows of a whole strip
    std::vector<int16_t> coefficients[kMostComponents];  ///< 64 a block
};

/// Copies the blocks of the page at in's current directory that lie inside rect (left and top
/// on grid, as JpegBlockGrid gave it; right and bottom anywhere inside the page) into new
/// strips. False when the page's data does not allow it (streams that disagree with the
/// directory or with each other, data libjpeg finds damaged, too little memory); reason then
/// says why, in the words JpegBlockGrid uses.
/// With read, the page's blocks come from there rather than from its strips, whose headers alone
/// are read again.
bool CropJpegBlocks(TIFF* in, const PageLayout& layout, const JpegGrid& grid, const CropRect& rect,
                    JpegBlockPage& page, std::string& reason, const JpegBlocksRead* read = nullptr);

/// Whether every stream of the JPEG page at in's current directory reads whole: its JPEG tables
/// and each strip's (or tile's) header and blocks, without a word of libjpeg's. A stream that
/// ends before its end marker but holds every block reads whole. False with words (for "the
/// page is damaged (...)") when one does not.
bool JpegDataWhole(TIFF* in, std::string& words);

/// Decodes the pixels of the JPEG page at in's current directory straight into raster, rows
/// top-down, as the library's RGBA reading gives them: each strip's stream through libjpeg into
/// four-byte pixels, without the library's own strip buffer, fill or turning of rows. Only for
/// the pages whose streams libjpeg turns into those pixels itself (8-bit YCbCr or grey, in
/// strips, samples together, top row first) and only when every stream reads without a word of
/// libjpeg's and agrees with the directory; false otherwise (nothing is reported, and the page
/// is then decoded the library's way, which reports what is wrong). With blocks, the blocks the
/// decoding reads are kept there too (left empty when they cannot be).
bool DecodeJpegPixels(TIFF* in, const PageLayout& layout, PageRaster& raster,
                      JpegBlocksRead* blocks = nullptr);

/// Makes page, whose layout and tags are the input page's, the blocks' page: written as its
/// stored strips, in the input's samples and with JPEG compression.
void TakeJpegBlocks(JpegBlockPage blocks, PreparedPage& page);

/// The most memory CropJpegBlocks takes for a page of this layout whose strips hold
/// stripBytes decoded: the kept blocks, one strip's blocks as libjpeg reads them and the new
/// strips. Saturates at UINT64_MAX.
uint64_t JpegCropWorkingBytes(const PageLayout& layout, uint64_t stripBytes);

}  // namespace marvane
