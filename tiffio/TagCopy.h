// The descriptive tags that travel from an input page to its output page.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "tiffio/OutputLayout.h"

namespace marvane {

/// One row of TagCopyTable: a tag and the TIFF field type (1 BYTE, 2 ASCII, 3 SHORT, 4 LONG,
/// 5 RATIONAL, 9 SLONG) its value is handled as.
struct TagCopyRow {
    uint32_t tag;
    uint32_t type;
};

/// The tags carried over, in the order they are applied (Compression first); ended by {0, 0}.
/// A tag listed twice is taken from its first row.
extern const TagCopyRow TagCopyTable[];

/// One carried tag's value, as libtiff hands it over:
/// a SHORT or LONG number, a RATIONAL, a text, a pair or array of SHORTs, an array of RATIONALs.
using TagValue =
    std::variant<uint32_t, float, std::string, std::vector<uint16_t>, std::vector<float>>;

struct CapturedTag {
    uint32_t tag = 0;
    TagValue value;
};

/// The tags of one input page, copied out of the input so that they outlive its directory.
struct PageTags {
    std::vector<CapturedTag> tags;  ///< in TagCopyTable order

    const TagValue* Find(uint32_t tag) const;
};

/// Copies the values of the table's tags that the input's current directory holds.
/// Tags that can never describe a written page are not taken (FreeOffsets and FreeByteCounts,
/// which describe the input file's bytes; ColorMap and the ink tags, as no page is written as
/// palette or separated).
PageTags CaptureTags(TIFF* in);

/// Sets the captured tags on the output's current directory, in table order, as far as they
/// describe a page written in layout: the layout's own tags replace the input's, tags that speak
/// about sample values or colours that changed are left out, Orientation is corrected for the
/// flips the decode made. Libtiff reports refused values through the output's handler.
void ApplyTags(TIFF* out, const PageTags& tags, const OutputLayout& layout);

}  // namespace marvane
