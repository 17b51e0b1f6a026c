// The descriptive tags that travel from an input page to its output page.
#pragma once

#include <tiffio.h>

#include <cstdint>

#include "tiffio/OutputLayout.h"
#include "tiffio/PageTags.h"

namespace marvane {

/// One row of TagCopyTable: a tag and the TIFF field type (1 BYTE, 2 ASCII, 3 SHORT, 4 LONG,
/// 5 RATIONAL, 7 UNDEFINED, 9 SLONG) its value is handled as. The ICC profile, XMP packet and
/// IPTC records are carried byte for byte.
struct TagCopyRow {
    uint32_t tag;
    uint32_t type;
};

/// The tags carried over, in the order they are applied (Compression first); ended by {0, 0}.
/// A tag listed twice is taken from its first row.
extern const TagCopyRow TagCopyTable[];

/// Copies the values of the table's tags that the input's current directory holds.
/// Tags that can never describe a written page are not taken (FreeOffsets and FreeByteCounts,
/// which describe the input file's bytes).
PageTags CaptureTags(TIFF* in);

/// The tags without their blocks of bytes (the colour profile, XMP, IPTC), which play no part
/// in how a page is encoded: what encoding it ahead, into a file that is thrown away, sets, so
/// that the blocks are not copied there as well.
PageTags EncodingTags(const PageTags& tags);

/// Lets go of the values of the current directory's blocks of bytes (colour profile, XMP, IPTC,
/// Photoshop resources) and private tags on a handle that is only read: once they are captured,
/// or where nothing needs them, so that their memory is not held twice.
void DropBlockValues(TIFF* in);

/// The bytes that the values of every entry of the input's current directory take, as the file
/// states them (the profile, XMP, IPTC and private tags alike; the strips' places and sizes at
/// eight bytes each, as libtiff holds them): what holding the directory costs. 0 when the
/// directory cannot be read again.
uint64_t DirectoryValueBytes(TIFF* in);

/// Sets the captured tags on the output's current directory, in table order, as far as they
/// describe a page written in layout: the layout's own tags replace the input's, tags that speak
/// about sample values or colours that changed are left out, Orientation is corrected for the
/// flips the decode made. ColorMap, InkSet, NumberOfInks, any SampleFormat and the YCbCr tags
/// go only onto a page of stored samples (OutputLayout::storedSamples), which keeps them all;
/// the ICC profile goes wherever the colours stay RGB-based or are stored. Libtiff reports refused
/// values through the output's handler.
void ApplyTags(TIFF* out, const PageTags& tags, const OutputLayout& layout);

/// ApplyTags followed by the page's size, on a directory that nothing has been written to yet:
/// every tag of a page written in layout. False when the size was refused.
bool ApplyPageTags(TIFF* out, const PageTags& tags, const OutputLayout& layout, uint32_t width,
                   uint32_t height);

}  // namespace marvane
