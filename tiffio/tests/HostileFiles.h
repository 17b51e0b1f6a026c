// Tiny hostile TIFF files, built byte by byte: pages whose headers claim huge sizes, strips that
// are cut short, corrupt or in an unknown compression. Written by the tests themselves, so that
// no such file has to be kept in the repository.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace marvane::hostile {

/// One page of a classic little-endian TIFF file: its directory comes first, its strips after it.
struct HeaderPage {
    uint32_t width = 64;
    uint32_t height = 64;
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = 1;   // black is zero
    uint16_t compression = 1;   // none
    uint32_t rowsPerStrip = 0;  // 0: the whole page in one strip
    /// The strips' bytes, one entry a strip. The byte counts in the directory are these sizes
    /// unless claimedBytes gives them.
    std::vector<std::vector<uint8_t>> strips;
    std::vector<uint32_t> claimedBytes;
    /// The file ends this many bytes before its last strip does (a file cut short).
    uint32_t cutBytes = 0;
    /// The directory lists the offsets of only this many strips (0: of all); the byte counts
    /// are all listed.
    uint32_t listedOffsets = 0;
    /// Tags left out of the directory, to their TIFF defaults.
    bool withoutBitsPerSample = false;
    bool withoutSamplesPerPixel = false;
};

/// How the chain of a file's directories ends after its last page.
enum class ChainEnd {
    Whole,    ///< the last directory says there is none after it
    PastEnd,  ///< the last directory points past the end of the file
    Loop,     ///< the last directory points back at the first
};

namespace detail {

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

inline void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Appends a page's directory (whose next-directory offset is left 0), its out-of-line values
// and its strips to out; returns where the next-directory offset is.
inline size_t AppendPage(std::vector<uint8_t>& out, const HeaderPage& page) {
    const auto strips = static_cast<uint32_t>(page.strips.size());
    const uint32_t listed = page.listedOffsets > 0 ? std::min(page.listedOffsets, strips) : strips;
    const uint32_t entries =
        10 - (page.withoutBitsPerSample ? 1 : 0) - (page.withoutSamplesPerPixel ? 1 : 0);
    const auto directoryAt = static_cast<uint32_t>(out.size());
    const uint32_t directoryEnd = directoryAt + 2 + entries * 12 + 4;
    // Out-of-line values: BitsPerSample beyond two samples, then offsets and counts of several
    // strips.
    const bool bitsOutside = !page.withoutBitsPerSample && page.samplesPerPixel > 2;
    const uint32_t bitsAt = directoryEnd;
    const uint32_t offsetsAt = bitsAt + (bitsOutside ? 2u * page.samplesPerPixel : 0u);
    const uint32_t countsAt = offsetsAt + (listed > 1 ? 4 * listed : 0);
    uint32_t dataAt = countsAt + (strips > 1 ? 4 * strips : 0);

    std::vector<uint32_t> offsets, counts;
    for (uint32_t s = 0; s < strips; ++s) {
        offsets.push_back(dataAt);
        dataAt += static_cast<uint32_t>(page.strips[s].size());
        counts.push_back(s < page.claimedBytes.size()
                             ? page.claimedBytes[s]
                             : static_cast<uint32_t>(page.strips[s].size()));
    }

    Put16(out, entries);
    const auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
        Put16(out, tag);
        Put16(out, type);
        Put32(out, count);
        if (type == 3 && count == 1) {
            Put16(out, value);
            Put16(out, 0);
        } else {
            Put32(out, value);
        }
    };
    entry(256, 4, 1, page.width);
    entry(257, 4, 1, page.height);
    if (bitsOutside) {
        entry(258, 3, page.samplesPerPixel, bitsAt);
    } else if (page.withoutBitsPerSample) {
        // to the default
    } else if (page.samplesPerPixel == 2) {
        entry(258, 3, 2, page.bitsPerSample | uint32_t{page.bitsPerSample} << 16);
    } else {
        entry(258, 3, 1, page.bitsPerSample);
    }
    entry(259, 3, 1, page.compression);
    entry(262, 3, 1, page.photometric);
    entry(273, 4, listed, listed > 1 ? offsetsAt : offsets.at(0));
    if (!page.withoutSamplesPerPixel) entry(277, 3, 1, page.samplesPerPixel);
    entry(278, 4, 1, page.rowsPerStrip ? page.rowsPerStrip : page.height);
    entry(279, 4, strips, strips > 1 ? countsAt : counts.at(0));
    entry(284, 3, 1, 1);
    const size_t next = out.size();
    Put32(out, 0);
    if (bitsOutside) {
        for (uint16_t s = 0; s < page.samplesPerPixel; ++s) Put16(out, page.bitsPerSample);
    }
    if (listed > 1) {
        for (uint32_t s = 0; s < listed; ++s) Put32(out, offsets[s]);
    }
    if (strips > 1) {
        for (const uint32_t count : counts) Put32(out, count);
    }
    for (const std::vector<uint8_t>& strip : page.strips) {
        out.insert(out.end(), strip.begin(), strip.end());
    }
    return next;
}

}  // namespace detail

/// The bytes of a file of pages, one after the other, whose chain of directories ends as end
/// says; cutBytes of its last page cuts the file short.
inline std::vector<uint8_t> PagesTiff(const std::vector<HeaderPage>& pages,
                                      ChainEnd end = ChainEnd::Whole) {
    std::vector<uint8_t> out = {'I', 'I'};
    detail::Put16(out, 42);
    detail::Put32(out, 8);
    size_t next = 4;
    for (const HeaderPage& page : pages) {
        if (out.size() % 2) out.push_back(0);  // directories start on a word boundary
        detail::Set32(out, next, static_cast<uint32_t>(out.size()));
        next = detail::AppendPage(out, page);
    }
    if (end == ChainEnd::PastEnd)
        detail::Set32(out, next, static_cast<uint32_t>(out.size()) + 4096);
    if (end == ChainEnd::Loop) detail::Set32(out, next, 8);
    const uint32_t cut = pages.empty() ? 0 : pages.back().cutBytes;
    out.erase(out.end() - static_cast<std::ptrdiff_t>(std::min<size_t>(cut, out.size())),
              out.end());
    return out;
}

/// The bytes of a one-page file.
inline std::vector<uint8_t> OnePageTiff(const HeaderPage& page) { return PagesTiff({page}); }

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

/// An end-of-block code of Group 4: a page with no rows decoded from it.
inline std::vector<uint8_t> Group4EndOfBlock() { return {0x00, 0x10, 0x01, 0x00, 0x10, 0x01}; }

/// Bytes that no decoder takes for a whole strip.
inline std::vector<uint8_t> Garbage(size_t size) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(i * 2654435761u >> 24));
    return bytes;
}

/// A grey page of width x height whose rows go from black to white, as uncompressed strips.
inline std::vector<std::vector<uint8_t>> GreyStrips(uint32_t width, uint32_t height,
                                                    uint32_t rowsPerStrip) {
    std::vector<std::vector<uint8_t>> strips;
    for (uint32_t y = 0; y < height; y += rowsPerStrip) {
        std::vector<uint8_t> strip;
        for (uint32_t row = y; row < std::min(height, y + rowsPerStrip); ++row) {
            for (uint32_t x = 0; x < width; ++x) strip.push_back(static_cast<uint8_t>(row * 4 + x));
        }
        strips.push_back(strip);
    }
    return strips;
}

/// The hostile pages by name: headers claiming pages far larger than their files, and pages
/// whose data cannot be decoded whole.
inline HeaderPage HugeGroup4() {
    HeaderPage page;
    page.width = page.height = 60000;
    page.bitsPerSample = 1;
    page.photometric = 0;
    page.compression = 4;
    page.strips = {Group4EndOfBlock()};
    return page;
}

inline HeaderPage HugeGrey() {
    HeaderPage page;
    page.width = page.height = 60000;
    page.compression = 8;  // Deflate
    page.strips = {Garbage(64)};
    return page;
}

inline HeaderPage HugeRgb() {
    HeaderPage page;
    page.width = page.height = 40000;
    page.samplesPerPixel = 3;
    page.photometric = 2;
    page.compression = 5;  // LZW
    page.strips = {Garbage(64)};
    return page;
}

/// Four strips of 16 rows; the file ends in the middle of the last.
inline HeaderPage StripCutShort() {
    HeaderPage page;
    page.rowsPerStrip = 16;
    page.strips = GreyStrips(page.width, page.height, 16);
    page.cutBytes = 600;
    return page;
}

inline HeaderPage UnknownCompression() {
    HeaderPage page;
    page.compression = 33333;
    page.strips = GreyStrips(page.width, page.height, page.height);
    return page;
}

inline HeaderPage CorruptLzwStrip() {
    HeaderPage page;
    page.compression = 5;
    page.strips = {std::vector<uint8_t>(300, 0xFF)};
    return page;
}

inline HeaderPage CorruptGroup4Strip() {
    HeaderPage page;
    page.width = 433;
    page.height = 560;
    page.bitsPerSample = 1;
    page.photometric = 0;
    page.compression = 4;
    page.strips = {Garbage(3000)};
    return page;
}

/// A PackBits page of literal runs, one a row, whose last run was altered into one that claims
/// more bytes than the rows have room for: the decoder discards them with a warning only.
inline HeaderPage PackBitsOverrun() {
    HeaderPage page;
    page.compression = 32773;
    std::vector<uint8_t> strip;
    for (uint32_t y = 0; y + 1 < page.height; ++y) {
        strip.push_back(static_cast<uint8_t>(page.width - 1));
        for (uint32_t x = 0; x < page.width; ++x) strip.push_back(static_cast<uint8_t>(x + y));
    }
    // The last row: a run of 128 copies of one byte, then 9 bytes more, where 64 fit.
    strip.insert(strip.end(), {0x81, 0x40, 0x08});
    for (uint8_t i = 0; i < 9; ++i) strip.push_back(i);
    page.strips = {strip};
    return page;
}

/// Four strips of 16 rows, of which the directory lists two offsets: the library takes the
/// file's start for the other two.
inline HeaderPage StripListShort() {
    HeaderPage page;
    page.rowsPerStrip = 16;
    page.strips = GreyStrips(page.width, page.height, 16);
    page.listedOffsets = 2;
    return page;
}

/// A plain bilevel page (taken straight from its strips) of ten strips, of which the
/// directory lists two offsets.
inline HeaderPage BilevelStripListShort() {
    HeaderPage page;
    page.width = 64;
    page.height = 80;
    page.bitsPerSample = 1;
    page.photometric = 0;
    page.rowsPerStrip = 8;
    for (uint32_t s = 0; s < 10; ++s) {
        std::vector<uint8_t> strip(8 * 8, 0x00);
        for (size_t i = 0; i < strip.size(); i += 3) strip[i] = static_cast<uint8_t>(0xF0 >> s % 4);
        page.strips.push_back(strip);
    }
    page.listedOffsets = 2;
    return page;
}

}  // namespace marvane::hostile
