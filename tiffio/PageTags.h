// The descriptive tags of one input page, held apart from the file they came from.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace marvane {

/// One carried tag's value, as libtiff hands it over:
/// a SHORT or LONG number, a RATIONAL, a text, a pair or array of SHORTs, an array of RATIONALs,
/// or a block of bytes (an ICC profile, an XMP packet, IPTC records), kept byte for byte.
using TagValue = std::variant<uint32_t, float, std::string, std::vector<uint16_t>,
                              std::vector<float>, std::vector<uint8_t>>;

struct CapturedTag {
    uint32_t tag = 0;
    TagValue value;
};

/// The tags of one input page, copied out of the input so that they outlive its directory.
struct PageTags {
    std::vector<CapturedTag> tags;  ///< in TagCopyTable order
    /// How the page's IPTC records are not carried byte for byte, in words that follow "its IPTC
    /// records "; empty when they are (or the page has none).
    std::string iptcNote;

    const TagValue* Find(uint32_t tag) const;
};

/// The compression tag among the tags (none when absent).
uint16_t CompressionOf(const PageTags& tags);

}  // namespace marvane
