// Pages damaged the ways files are damaged in the wild, made from whole pages our own writer
// wrote: a strip cut short, entropy data garbled mid-page, JPEG tables cut in half, bytes of a
// PackBits run altered. The damage is done on the file's bytes, through its first directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace marvane::damaged {

/// A classic TIFF file held in memory, in either byte order, with its first directory's entries
/// at hand.
class TiffBytes {
public:
    explicit TiffBytes(std::vector<uint8_t> bytes)
        : bytes_(std::move(bytes)), bigEndian_(bytes_.size() > 1 && bytes_[0] == 'M') {}

    static TiffBytes Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return TiffBytes(std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()));
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

    /// The values of the first directory's entry for tag (BYTE, UNDEFINED, SHORT or LONG);
    /// empty when none.
    std::vector<uint32_t> Values(uint16_t tag) const {
        const size_t at = Entry(tag);
        if (at == 0) return {};
        const size_t size = ValueSize(Get(at + 2, 2));
        const uint32_t count = Get(at + 4, 4);
        const size_t from = count * size <= 4 ? at + 8 : Get(at + 8, 4);
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < count; ++i) values.push_back(Get(from + i * size, size));
        return values;
    }

    /// Sets value index of tag's entry (SHORT or LONG).
    void SetValue(uint16_t tag, uint32_t index, uint32_t value) {
        const size_t at = Entry(tag);
        const size_t size = ValueSize(Get(at + 2, 2));
        const uint32_t count = Get(at + 4, 4);
        const size_t from = count * size <= 4 ? at + 8 : Get(at + 8, 4);
        Set(from + index * size, size, value);
    }

    /// The bytes of tag's values as the file stores them; empty when none.
    std::vector<uint8_t> EntryBytes(uint16_t tag) const {
        const size_t at = Entry(tag);
        if (at == 0) return {};
        const size_t size = ValueSize(Get(at + 2, 2)) * Get(at + 4, 4);
        const size_t from = size <= 4 ? at + 8 : Get(at + 8, 4);
        return std::vector<uint8_t>(bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                                    bytes_.begin() + static_cast<std::ptrdiff_t>(from + size));
    }

    /// Declares tag's entry of another type with count values, over the same bytes.
    void Retype(uint16_t tag, uint16_t type, uint32_t count) {
        Set(Entry(tag) + 2, 2, type);
        SetCount(tag, count);
    }

    /// Sets how many values tag's entry has (for an UNDEFINED entry: its bytes), which may only
    /// shrink an entry stored outside the directory.
    void SetCount(uint16_t tag, uint32_t count) { Set(Entry(tag) + 4, 4, count); }

    /// The bytes of strip s as stored.
    size_t StripAt(uint32_t s) const { return Values(273).at(s); }
    uint32_t StripBytes(uint32_t s) const { return Values(279).at(s); }
    uint32_t Strips() const { return static_cast<uint32_t>(Values(279).size()); }

    /// Strip s keeps only its first bytes.
    void CutStrip(uint32_t s, uint32_t bytes) { SetValue(279, s, bytes); }

    /// Overwrites count bytes of strip s from its middle with bytes no codec takes for its own,
    /// never a JPEG marker.
    void GarbleStrip(uint32_t s, uint32_t count) {
        const size_t from = StripAt(s) + StripBytes(s) / 2;
        for (uint32_t i = 0; i < count; ++i) {
            const auto b = static_cast<uint8_t>((i + 7) * 2654435761u >> 24);
            bytes_.at(from + i) = b == 0xFF ? 0x5A : b;
        }
    }

    uint8_t& At(size_t offset) { return bytes_.at(offset); }

private:
    static size_t ValueSize(uint32_t type) {
        return type == 3 ? 2 : type == 4 ? 4 : type == 12 ? 8 : 1;
    }
    // The byte of a number of size bytes at at that holds bits 8 * i up.
    size_t Byte(size_t at, size_t size, size_t i) const {
        return bigEndian_ ? at + size - 1 - i : at + i;
    }
    uint32_t Get(size_t at, size_t size) const {
        uint32_t v = 0;
        for (size_t i = 0; i < size; ++i) v |= uint32_t{bytes_.at(Byte(at, size, i))} << (8 * i);
        return v;
    }
    void Set(size_t at, size_t size, uint32_t v) {
        for (size_t i = 0; i < size; ++i) {
            bytes_.at(Byte(at, size, i)) = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    // Where tag's entry of the first directory starts; 0 when it has none.
    size_t Entry(uint16_t tag) const {
        const size_t directory = Get(4, 4);
        const uint32_t entries = Get(directory, 2);
        for (uint32_t e = 0; e < entries; ++e) {
            const size_t at = directory + 2 + e * 12;
            if (Get(at, 2) == tag) return at;
        }
        return 0;
    }

    std::vector<uint8_t> bytes_;
    bool bigEndian_;
};

}  // namespace marvane::damaged
