// Decoding a page: its layout, its tags and its pixels, read from the input's current
// directory. Inside tiffio only; nothing here writes.
#pragma once

#include <tiffio.h>

#include <string>

#include "engine/Engine.h"
#include "tiffio/OutputLayout.h"
#include "tiffio/PageTags.h"

namespace marvane {

/// Reads the five layout tags of the input's current directory (ImageWidth, ImageLength,
/// BitsPerSample, SamplesPerPixel, PhotometricInterpretation) and its ExtraSamples count.
/// BitsPerSample and SamplesPerPixel left out of the directory take their TIFF defaults (1);
/// false when one of the other three is not there (MissingLayoutTag says which).
bool ReadPageLayout(TIFF* in, PageLayout& layout);

/// The name of the layout tag without a default that the current directory lacks; empty when
/// it has them all.
std::string MissingLayoutTag(TIFF* in);

/// Why the page's strips (or tiles) cannot all be found in the file: its list of offsets is
/// shorter than the page needs, which the library fills with the file's start. Empty when
/// every one has a place.
std::string StripsOutOfPlace(TIFF* in);

/// True when a page of this size can be decoded and held; otherwise says why it is left out,
/// through the input's handler. pageNumber counts from 1.
bool CheckPageSize(TIFF* in, const PageLayout& layout, unsigned int pageNumber);

/// Says through the input's handler that the page is left out for want of memory to decode it.
void ReportNoMemoryToDecode(TIFF* in, const PageLayout& layout, unsigned int pageNumber);

/// A page whose strips hold exactly what the RGBA decode would turn into black and white
/// pixels, row for row, so that ReadBilevelRows gives the pixels the RGBA decode would.
bool IsPlainBilevel(TIFF* in, const PageLayout& layout);

enum class BilevelRead {
    Done,
    Damaged,  ///< a strip could not be decoded whole
    NoMemory,
};

/// Decodes the strips of a plain bilevel page (IsPlainBilevel) into rows, as the RGBA decode
/// reads them. Reports nothing of its own.
BilevelRead ReadBilevelRows(TIFF* in, const PageLayout& layout, BilevelPage& rows);

/// Decodes the pixels of the input's current directory, page pageNumber (from 1) of size
/// layout (CheckPageSize passed), through the library's RGBA reading, turned top-down. Done
/// may still leave parts of a damaged page white: the library has then reported errors.
/// NoMemory is reported through the input's handler; Damaged by the library itself.
BilevelRead ReadRasterPixels(TIFF* in, const PageLayout& layout, unsigned int pageNumber,
                             PageRaster& raster);

/// Reads the page at the input's current directory, which is page pageNumber (from 1) of its
/// file: its size and sample layout, the tags to carry over and the pixels, decoded through
/// the library's RGBA reading and turned top-down.
/// False when the page is to be left out: a missing size or layout tag (silently: the caller
/// names it, MissingLayoutTag), a page too large to decode or to hold in memory, or one
/// that the library cannot decode. Every reason but the first is reported through the input
/// handle's message handler, with the file name as module.
bool DecodePage(TIFF* in, unsigned int pageNumber, PageLayout& layout, PageTags& tags,
                PageRaster& raster);

}  // namespace marvane
