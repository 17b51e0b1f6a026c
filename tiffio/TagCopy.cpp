#include "tiffio/TagCopy.h"

#include <algorithm>
#include <cstring>

namespace marvane {

// Each row pairs a tag with the data type Fetch falls back on. A tag may have a second row with
// another type, tried only if the first yielded nothing. Compression stands first, so the codec is
// chosen before other tags are set, and the row of zeros ends both walks.
const TagCopyRow TagCopyTable[] = {
    {TIFFTAG_COMPRESSION, 3},
    {TIFFTAG_SUBFILETYPE, 4},
    {TIFFTAG_IMAGEWIDTH, 4},
    {TIFFTAG_IMAGEWIDTH, 3},
    {TIFFTAG_IMAGELENGTH, 4},
    {TIFFTAG_IMAGELENGTH, 3},
    {TIFFTAG_BITSPERSAMPLE, 3},
    {TIFFTAG_PHOTOMETRIC, 3},
    {TIFFTAG_THRESHHOLDING, 3},
    {TIFFTAG_CELLWIDTH, 3},
    {TIFFTAG_CELLLENGTH, 3},
    {TIFFTAG_FILLORDER, 3},
    {TIFFTAG_DOCUMENTNAME, 2},
    {TIFFTAG_IMAGEDESCRIPTION, 2},
    {TIFFTAG_MAKE, 2},
    {TIFFTAG_MODEL, 2},
    {TIFFTAG_ORIENTATION, 3},
    {TIFFTAG_SAMPLESPERPIXEL, 3},
    {TIFFTAG_MINSAMPLEVALUE, 3},
    {TIFFTAG_MAXSAMPLEVALUE, 3},
    {TIFFTAG_XRESOLUTION, 5},
    {TIFFTAG_YRESOLUTION, 5},
    {TIFFTAG_PLANARCONFIG, 3},
    {TIFFTAG_PAGENAME, 2},
    {TIFFTAG_XPOSITION, 5},
    {TIFFTAG_YPOSITION, 5},
    {TIFFTAG_FREEOFFSETS, 4},
    {TIFFTAG_FREEBYTECOUNTS, 4},
    {TIFFTAG_GRAYRESPONSEUNIT, 3},
    {TIFFTAG_GRAYRESPONSECURVE, 3},
    {TIFFTAG_RESOLUTIONUNIT, 3},
    {TIFFTAG_COLORRESPONSEUNIT, 3},
    {TIFFTAG_TRANSFERFUNCTION, 3},
    {TIFFTAG_SOFTWARE, 2},
    {TIFFTAG_DATETIME, 2},
    {TIFFTAG_ARTIST, 2},
    {TIFFTAG_HOSTCOMPUTER, 2},
    {TIFFTAG_WHITEPOINT, 5},
    {TIFFTAG_PRIMARYCHROMATICITIES, 5},
    {TIFFTAG_COLORMAP, 3},
    {TIFFTAG_HALFTONEHINTS, 3},
    {TIFFTAG_INKSET, 3},
    {TIFFTAG_INKNAMES, 2},
    {TIFFTAG_NUMBEROFINKS, 3},
    {TIFFTAG_DOTRANGE, 3},
    {TIFFTAG_DOTRANGE, 1},
    {TIFFTAG_TARGETPRINTER, 2},
    {TIFFTAG_SAMPLEFORMAT, 3},
    {TIFFTAG_XCLIPPATHUNITS, 9},
    {TIFFTAG_YCLIPPATHUNITS, 9},
    {TIFFTAG_YCBCRCOEFFICIENTS, 5},
    {TIFFTAG_YCBCRSUBSAMPLING, 3},
    {TIFFTAG_YCBCRPOSITIONING, 3},
    {TIFFTAG_REFERENCEBLACKWHITE, 5},
    {TIFFTAG_XMLPACKET, 1},
    {TIFFTAG_RICHTIFFIPTC, 7},
    {TIFFTAG_ICCPROFILE, 7},
    {0, 0},
};

namespace {

// Tags that are never carried: FreeOffsets and FreeByteCounts point at bytes of the input file.
// GrayResponseUnit, GrayResponseCurve and ColorResponseUnit are dropped by libtiff itself when it
// reads a directory, so there is nothing to fetch. InkNames comes back from libtiff without its
// length, and DotRange only matters with them.
bool IsNeverCarried(uint32_t tag) {
    switch (tag) {
        case TIFFTAG_FREEOFFSETS:
        case TIFFTAG_FREEBYTECOUNTS:
        case TIFFTAG_GRAYRESPONSEUNIT:
        case TIFFTAG_GRAYRESPONSECURVE:
        case TIFFTAG_COLORRESPONSEUNIT:
        case TIFFTAG_INKNAMES:
        case TIFFTAG_DOTRANGE:
            return true;
        default:
            return false;
    }
}

// The fixed number of values of the multi-valued RATIONAL tags.
size_t RationalCount(uint32_t tag) {
    switch (tag) {
        case TIFFTAG_WHITEPOINT:
            return 2;
        case TIFFTAG_YCBCRCOEFFICIENTS:
            return 3;
        case TIFFTAG_PRIMARYCHROMATICITIES:
        case TIFFTAG_REFERENCEBLACKWHITE:
            return 6;
        default:
            // A count of 1 makes Fetch read the number itself into a float; for larger counts
            // libtiff hands out a pointer to its own array.
            return 1;
    }
}

// The bytes of a tag held as a counted block (ICC profile, XMP, IPTC), whatever the element type
// libtiff keeps it in.
bool FetchBlock(TIFF* in, uint32_t tag, TagValue& value) {
    // The count libtiff returns is in elements of the field's type, not in bytes, so the element
    // width is needed as well.
    const TIFFField* field = TIFFFieldWithTag(in, tag);
    const int width = field ? TIFFDataWidth(TIFFFieldDataType(field)) : 0;
    uint32_t count = 0;
    const void* data = nullptr;
    if (width <= 0 || !TIFFGetField(in, tag, &count, &data) || !data || count == 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A block of 10 elements of 4 bytes becomes 40 bytes here. They are copied because the memory
    // belongs to libtiff; Store divides by the width again to get back to 10.
    value = std::vector<uint8_t>(bytes, bytes + size_t{count} * static_cast<size_t>(width));
    return true;
}

// Reads size bytes at offset of the file in's handle reads, putting its place back after.
bool ReadFileBytes(TIFF* in, uint64_t offset, uint8_t* bytes, uint64_t size) {
    const thandle_t file = TIFFClientdata(in);
    const TIFFSeekProc seek = TIFFGetSeekProc(in);
    const TIFFReadWriteProc read = TIFFGetReadProc(in);
    const toff_t place = seek(file, 0, SEEK_CUR);
    const bool done = seek(file, offset, SEEK_SET) == offset &&
                      read(file, bytes, static_cast<tmsize_t>(size)) == static_cast<tmsize_t>(size);
    seek(file, place, SEEK_SET);
    return done;
}

uint64_t FileNumber(const uint8_t* bytes, size_t size, bool bigEndian) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        value |= uint64_t{bytes[bigEndian ? size - 1 - i : i]} << (8 * i);
    }
    return value;
}

// The size of the values libtiff takes IPTC records in: 1 (bytes), or 4 in versions that take
// them as LONG values.
int IptcUnit(TIFF* tif) {
    const TIFFField* field = TIFFFieldWithTag(tif, TIFFTAG_RICHTIFFIPTC);
    return field ? TIFFDataWidth(TIFFFieldDataType(field)) : 0;
}

// The current directory's entries as the file stores them, and how to read their numbers.
struct DirectoryTable {
    bool big = false;  // BigTIFF: 20-byte entries, 8-byte counts and values
    bool bigEndian = false;
    std::vector<uint8_t> entries;
    size_t EntrySize() const { return big ? 20 : 12; }
};

bool ReadDirectoryTable(TIFF* in, DirectoryTable& table) {
    table.big = TIFFIsBigTIFF(in) != 0;
    table.bigEndian = TIFFIsBigEndian(in) != 0;
    const size_t countSize = table.big ? 8 : 2;
    const uint64_t directory = TIFFCurrentDirOffset(in);
    uint8_t number[8] = {};
    if (!ReadFileBytes(in, directory, number, countSize)) return false;
    // libtiff has read the directory already; it holds at most 65535 entries.
    const uint64_t entries =
        std::min<uint64_t>(FileNumber(number, countSize, table.bigEndian), 65535);
    table.entries.resize(static_cast<size_t>(entries) * table.EntrySize());
    return ReadFileBytes(in, directory + countSize, table.entries.data(), table.entries.size());
}

enum class StoredEntry { Missing, Read, Unreadable };

// The values of tag's entry in the current directory as the file stores them, byte for byte,
// whatever type and byte order the entry declares: libtiff would convert them to the tag's own
// type (or refuse them). Unreadable, with why, when the entry's values cannot be read whole.
StoredEntry StoredEntryBytes(TIFF* in, uint32_t tag, std::vector<uint8_t>& bytes,
                             std::string& why) {
    DirectoryTable table;
    if (!ReadDirectoryTable(in, table)) return StoredEntry::Missing;
    const bool big = table.big;
    const bool bigEndian = table.bigEndian;
    const size_t valueSize = big ? 8 : 4;
    const uint64_t fileSize = TIFFGetSizeProc(in)(TIFFClientdata(in));
    for (size_t at = 0; at < table.entries.size(); at += table.EntrySize()) {
        const uint8_t* entry = table.entries.data() + at;
        if (FileNumber(entry, 2, bigEndian) != tag) continue;
        const auto type = static_cast<TIFFDataType>(FileNumber(entry + 2, 2, bigEndian));
        const uint64_t count = FileNumber(entry + 4, big ? 8 : 4, bigEndian);
        const int width = TIFFDataWidth(type);
        const uint8_t* value = entry + (big ? 12 : 8);
        if (width <= 0) {
            why = "are stored with a type no reader knows (" + std::to_string(type) + ")";
            return StoredEntry::Unreadable;
        }
        if (count > fileSize / static_cast<uint64_t>(width)) {
            why = "lie past the end of the file";
            return StoredEntry::Unreadable;
        }
        const uint64_t size = count * static_cast<uint64_t>(width);
        bytes.assign(static_cast<size_t>(size), 0);
        if (size <= valueSize) {
            std::copy_n(value, static_cast<size_t>(size), bytes.begin());
            return StoredEntry::Read;
        }
        const uint64_t offset = FileNumber(value, valueSize, bigEndian);
        if (offset > fileSize || size > fileSize - offset ||
            !ReadFileBytes(in, offset, bytes.data(), size)) {
            bytes.clear();
            why = "lie past the end of the file";
            return StoredEntry::Unreadable;
        }
        return StoredEntry::Read;
    }
    return StoredEntry::Missing;
}

// The page's IPTC records, a stream of bytes whatever type their entry declares (BYTE,
// UNDEFINED, LONG, SHORT, even DOUBLE), taken from the file as they are stored. note says what
// of them could not be carried byte for byte.
void CaptureIptc(TIFF* in, PageTags& tags) {
    std::vector<uint8_t> bytes;
    std::string why;
    switch (StoredEntryBytes(in, TIFFTAG_RICHTIFFIPTC, bytes, why)) {
        case StoredEntry::Missing:
            return;
        case StoredEntry::Unreadable:
            tags.iptcNote = why + "; they are left out";
            return;
        case StoredEntry::Read:
            break;
    }
    if (bytes.empty()) return;
    const int unit = IptcUnit(in);
    if (unit != 1 && unit != 4) {
        tags.iptcNote = "cannot be written by this libtiff; they are left out";
        return;
    }
    if (bytes.size() % static_cast<size_t>(unit) != 0) {
        tags.iptcNote = "(" + std::to_string(bytes.size()) + " bytes) are carried with " +
                        std::to_string(4 - bytes.size() % 4) +
                        " zero bytes after them, as this libtiff writes them in whole 4-byte "
                        "values";
    }
    tags.tags.push_back({TIFFTAG_RICHTIFFIPTC, std::move(bytes)});
}

bool Fetch(TIFF* in, const TagCopyRow& row, TagValue& value) {
    switch (row.tag) {
        case TIFFTAG_XMLPACKET:
        case TIFFTAG_ICCPROFILE:
            return FetchBlock(in, row.tag, value);
        case TIFFTAG_COLORMAP: {
            uint16_t bitsPerSample = 0;
            uint16_t* maps[3] = {nullptr, nullptr, nullptr};
            if (!TIFFGetField(in, TIFFTAG_BITSPERSAMPLE, &bitsPerSample) || bitsPerSample > 16 ||
                !TIFFGetField(in, row.tag, &maps[0], &maps[1], &maps[2]) || !maps[0] || !maps[1] ||
                !maps[2]) {
                return false;
            }
            const size_t entries = size_t{1} << bitsPerSample;
            std::vector<uint16_t> all;
            all.reserve(3 * entries);
            for (const uint16_t* map : maps) all.insert(all.end(), map, map + entries);
            value = std::move(all);
            return true;
        }
        case TIFFTAG_HALFTONEHINTS:
        case TIFFTAG_YCBCRSUBSAMPLING: {
            uint16_t first = 0;
            uint16_t second = 0;
            if (!TIFFGetField(in, row.tag, &first, &second)) return false;
            value = std::vector<uint16_t>{first, second};
            return true;
        }
        case TIFFTAG_TRANSFERFUNCTION: {
            uint16_t bitsPerSample = 0;
            uint16_t samplesPerPixel = 0;
            uint16_t extraSamples = 0;
            uint16_t* sampleInfo = nullptr;
            if (!TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bitsPerSample) ||
                bitsPerSample > 16) {
                return false;
            }
            TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
            TIFFGetFieldDefaulted(in, TIFFTAG_EXTRASAMPLES, &extraSamples, &sampleInfo);
            uint16_t* curves[3] = {nullptr, nullptr, nullptr};
            if (!TIFFGetField(in, row.tag, &curves[0], &curves[1], &curves[2]) || !curves[0]) {
                return false;
            }
            const size_t entries = size_t{1} << bitsPerSample;
            const int channels =
                samplesPerPixel - extraSamples > 1 && curves[1] && curves[2] ? 3 : 1;
            std::vector<uint16_t> all;
            all.reserve(entries * channels);
            for (int c = 0; c < channels; ++c)
                all.insert(all.end(), curves[c], curves[c] + entries);
            value = std::move(all);
            return true;
        }
        default:
            break;
    }
    switch (row.type) {
        case TIFF_ASCII: {
            const char* text = nullptr;
            if (!TIFFGetField(in, row.tag, &text) || !text) return false;
            value = std::string(text);
            return true;
        }
        case TIFF_RATIONAL: {
            const size_t count = RationalCount(row.tag);
            if (count == 1) {
                float number = 0;
                if (!TIFFGetField(in, row.tag, &number)) return false;
                value = number;
            } else {
                const float* numbers = nullptr;
                if (!TIFFGetField(in, row.tag, &numbers) || !numbers) return false;
                value = std::vector<float>(numbers, numbers + count);
            }
            return true;
        }
        case TIFF_LONG:
        case TIFF_SLONG: {
            uint32_t number = 0;
            if (!TIFFGetField(in, row.tag, &number)) return false;
            value = number;
            return true;
        }
        default: {
            uint16_t number = 0;
            if (!TIFFGetField(in, row.tag, &number)) return false;
            value = uint32_t{number};
            return true;
        }
    }
}

void Store(TIFF* out, const TagCopyRow& row, const TagValue& value, const OutputLayout& layout) {
    if (const auto* number = std::get_if<uint32_t>(&value)) {
        // SHORT and LONG values alike travel through the varargs as an unsigned int.
        TIFFSetField(out, row.tag, static_cast<unsigned int>(*number));
    } else if (const auto* rational = std::get_if<float>(&value)) {
        TIFFSetField(out, row.tag, static_cast<double>(*rational));
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        TIFFSetField(out, row.tag, text->c_str());
    } else if (const auto* numbers = std::get_if<std::vector<float>>(&value)) {
        if (numbers->size() == RationalCount(row.tag)) TIFFSetField(out, row.tag, numbers->data());
    } else if (const auto* records = std::get_if<std::vector<uint8_t>>(&value);
               records && row.tag == TIFFTAG_RICHTIFFIPTC && IptcUnit(out) == 4) {
        // A libtiff that writes IPTC records as LONG values, in the file's byte order: the bytes
        // are handed over so that they land in the file as they came, padded to whole values.
        std::vector<uint32_t> words((records->size() + 3) / 4, 0);
        std::memcpy(words.data(), records->data(), records->size());
        if (TIFFIsByteSwapped(out)) TIFFSwabArrayOfLong(words.data(), words.size());
        TIFFSetField(out, row.tag, static_cast<uint32_t>(words.size()), words.data());
    } else if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&value)) {
        const TIFFField* field = TIFFFieldWithTag(out, row.tag);
        const int width = field ? TIFFDataWidth(TIFFFieldDataType(field)) : 0;
        if (width > 0 && bytes->size() % static_cast<size_t>(width) == 0) {
            TIFFSetField(out, row.tag, static_cast<uint32_t>(bytes->size() / width), bytes->data());
        }
    } else if (const auto* shorts = std::get_if<std::vector<uint16_t>>(&value)) {
        if (row.tag == TIFFTAG_COLORMAP) {
            const size_t entries = size_t{1} << layout.bitsPerSample;
            if (layout.bitsPerSample <= 16 && shorts->size() == 3 * entries) {
                TIFFSetField(out, row.tag, shorts->data(), shorts->data() + entries,
                             shorts->data() + 2 * entries);
            }
        } else if (row.tag == TIFFTAG_TRANSFERFUNCTION) {
            // The output's depth and channels are set by now and equal the input's.
            const size_t entries = size_t{1} << layout.bitsPerSample;
            if (shorts->size() == entries) {
                TIFFSetField(out, row.tag, shorts->data(), shorts->data(), shorts->data());
            } else if (shorts->size() == 3 * entries) {
                TIFFSetField(out, row.tag, shorts->data(), shorts->data() + entries,
                             shorts->data() + 2 * entries);
            }
        } else if (shorts->size() == 2) {
            TIFFSetField(out, row.tag, static_cast<unsigned int>((*shorts)[0]),
                         static_cast<unsigned int>((*shorts)[1]));
        }
    }
}

bool ValidSubsampling(const TagValue& value) {
    const auto* pair = std::get_if<std::vector<uint16_t>>(&value);
    if (!pair || pair->size() != 2) return false;
    // TIFF allows factors of 1, 2 and 4 only, so 2 by 1 passes while 3 by 1 is rejected and the
    // tag is not written.
    auto ok = [](uint16_t f) { return f == 1 || f == 2 || f == 4; };
    return ok((*pair)[0]) && ok((*pair)[1]);
}

}  // namespace

// The returned pointer refers to an element of tags and holds only until that vector changes. Null
// means the tag was not captured.
const TagValue* PageTags::Find(uint32_t tag) const {
    for (const CapturedTag& captured : tags) {
        if (captured.tag == tag) return &captured.value;
    }
    return nullptr;
}

uint16_t CompressionOf(const PageTags& tags) {
    const TagValue* value = tags.Find(TIFFTAG_COMPRESSION);
    const auto* number = value ? std::get_if<uint32_t>(value) : nullptr;
    // A page without the tag, or with a value that is not a number, counts as uncompressed, which
    // is also TIFF's default.
    return number ? static_cast<uint16_t>(*number) : uint16_t{COMPRESSION_NONE};
}

PageTags CaptureTags(TIFF* in) {
    PageTags result;
    for (const TagCopyRow* row = TagCopyTable; row->tag != 0 && row->type != 0; ++row) {
        if (IsNeverCarried(row->tag) || result.Find(row->tag)) continue;
        if (row->tag == TIFFTAG_RICHTIFFIPTC) {
            CaptureIptc(in, result);
            continue;
        }
        if (!TIFFFindField(in, row->tag, TIFF_ANY)) continue;
        TagValue value;
        if (Fetch(in, *row, value)) result.tags.push_back({row->tag, std::move(value)});
    }
    return result;
}

void DropBlockValues(TIFF* in) {
    // From the end of the list, which each unset shortens.
    for (int i = TIFFGetTagListCount(in) - 1; i >= 0; --i) {
        const uint32_t tag = TIFFGetTagListEntry(in, i);
        const TIFFField* field = TIFFFieldWithTag(in, tag);
        const bool block = tag == TIFFTAG_ICCPROFILE || tag == TIFFTAG_XMLPACKET ||
                           tag == TIFFTAG_RICHTIFFIPTC || tag == TIFFTAG_PHOTOSHOP ||
                           tag == TIFFTAG_IMAGESOURCEDATA;
        if (block || (field && TIFFFieldIsAnonymous(field))) TIFFUnsetField(in, tag);
    }
}

PageTags EncodingTags(const PageTags& tags) {
    PageTags encoding;
    for (const CapturedTag& captured : tags.tags) {
        if (!std::holds_alternative<std::vector<uint8_t>>(captured.value)) {
            encoding.tags.push_back(captured);
        }
    }
    return encoding;
}

uint64_t DirectoryValueBytes(TIFF* in) {
    DirectoryTable table;
    if (!ReadDirectoryTable(in, table)) return 0;
    const uint64_t fileSize = TIFFGetSizeProc(in)(TIFFClientdata(in));
    uint64_t total = 0;
    for (size_t at = 0; at < table.entries.size(); at += table.EntrySize()) {
        const uint8_t* entry = table.entries.data() + at;
        const uint64_t tag = FileNumber(entry, 2, table.bigEndian);
        const int width =
            TIFFDataWidth(static_cast<TIFFDataType>(FileNumber(entry + 2, 2, table.bigEndian)));
        const uint64_t count = FileNumber(entry + 4, table.big ? 8 : 4, table.bigEndian);
        // The strips' places and sizes are held as 8-byte numbers, whatever the file's type.
        const bool strile = tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_STRIPBYTECOUNTS ||
                            tag == TIFFTAG_TILEOFFSETS || tag == TIFFTAG_TILEBYTECOUNTS;
        // No value can hold more than the file does (libtiff reads none that would).
        const uint64_t stored =
            std::min(count * static_cast<uint64_t>(std::max(width, 1)), fileSize);
        total += strile ? std::min(count, fileSize) * 8 : stored;
    }
    return total;
}

void ApplyTags(TIFF* out, const PageTags& tags, const OutputLayout& layout) {
    const bool ycbcr = layout.photometric == PHOTOMETRIC_YCBCR;
    const bool stored = layout.storedSamples;
    // Remembers tags already dealt with, whether written or dropped, so that a second table row
    // cannot bring back a tag that was left out.
    std::vector<uint32_t> applied;
    for (const TagCopyRow* row = TagCopyTable; row->tag != 0 && row->type != 0; ++row) {
        if (std::find(applied.begin(), applied.end(), row->tag) != applied.end()) continue;
        applied.push_back(row->tag);

        // The layout's own tags describe the rows as they are written, whatever the input had.
        switch (row->tag) {
            case TIFFTAG_COMPRESSION:
                TIFFSetField(out, row->tag, static_cast<unsigned int>(layout.compression));
                continue;
            case TIFFTAG_BITSPERSAMPLE:
                TIFFSetField(out, row->tag, static_cast<unsigned int>(layout.bitsPerSample));
                continue;
            case TIFFTAG_PHOTOMETRIC:
                TIFFSetField(out, row->tag, static_cast<unsigned int>(layout.photometric));
                continue;
            case TIFFTAG_SAMPLESPERPIXEL:
                TIFFSetField(out, row->tag, static_cast<unsigned int>(layout.samplesPerPixel));
                continue;
            case TIFFTAG_PLANARCONFIG:
                // Rows are handed over whole, all samples of a pixel together; a page of stored
                // samples sets its own.
                TIFFSetField(out, row->tag, static_cast<unsigned int>(PLANARCONFIG_CONTIG));
                continue;
            default:
                break;
        }

        const TagValue* value = tags.Find(row->tag);
        if (!value) continue;
        // In this switch, break leads on to Store and writes the captured value, while continue
        // moves to the next table row and drops the tag.
        switch (row->tag) {
            case TIFFTAG_ORIENTATION: {
                // Stored samples are cropped where they lie, so the input's orientation holds.
                if (stored) break;
                const auto* number = std::get_if<uint32_t>(value);
                const uint16_t written =
                    number ? WrittenOrientation(static_cast<uint16_t>(*number)) : 0;
                // A result of 0 from WrittenOrientation means that no Orientation tag is written.
                if (written != 0) TIFFSetField(out, row->tag, static_cast<unsigned int>(written));
                continue;
            }
            case TIFFTAG_MINSAMPLEVALUE:
            case TIFFTAG_MAXSAMPLEVALUE:
            case TIFFTAG_TRANSFERFUNCTION:
            case TIFFTAG_HALFTONEHINTS:
                // These describe particular sample values, so they would be wrong once the samples
                // have been converted.
                if (!layout.sameSamples) continue;
                break;
            case TIFFTAG_SAMPLEFORMAT: {
                // Decoded samples are always written as unsigned integers.
                if (stored) break;
                const auto* number = std::get_if<uint32_t>(value);
                // A page that was signed or floating point in the input loses the tag here, and
                // readers then assume TIFF's default, unsigned integers.
                if (!number || *number != SAMPLEFORMAT_UINT) continue;
                break;
            }
            case TIFFTAG_WHITEPOINT:
            case TIFFTAG_PRIMARYCHROMATICITIES:
            case TIFFTAG_ICCPROFILE:
                // White point, primaries and ICC profile describe the input's colour space, and
                // would misdescribe samples that no longer lie in it.
                if (!layout.keepsColorimetry) continue;
                break;
            case TIFFTAG_COLORMAP:
            case TIFFTAG_INKSET:
            case TIFFTAG_NUMBEROFINKS:
                // Only a page of stored samples still indexes the map or names the inks.
                if (!stored) continue;
                break;
            case TIFFTAG_YCBCRSUBSAMPLING:
                if (!ycbcr || !ValidSubsampling(*value)) continue;
                break;
            case TIFFTAG_YCBCRPOSITIONING:
                if (!ycbcr) continue;
                break;
            case TIFFTAG_YCBCRCOEFFICIENTS:
            case TIFFTAG_REFERENCEBLACKWHITE:
                // Stored YCbCr samples keep the coefficients and range they were made with.
                // Other YCbCr pages are JPEG pages whose encoder converts with its own fixed
                // coefficients and full range; libtiff writes the matching ReferenceBlackWhite
                // itself.
                if (!(stored && ycbcr)) continue;
                break;
            default:
                break;
        }
        Store(out, *row, *value, layout);
    }
    // JPEGCOLORMODE is a setting of libtiff's JPEG codec and is not stored in the file. It exists
    // only once the compression has been set, hence its place after the loop. In RGB mode the
    // codec takes RGB rows and converts them to YCbCr itself.
    if (ycbcr && layout.compression == COMPRESSION_JPEG) {
        TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
}

bool ApplyPageTags(TIFF* out, const PageTags& tags, const OutputLayout& layout, uint32_t width,
                   uint32_t height) {
    // Must come before the dimensions: the table includes ImageWidth and ImageLength, so ApplyTags
    // first writes the input's size, which the two calls after it replace with the cropped one.
    ApplyTags(out, tags, layout);
    // The result speaks only for the two dimensions, as ApplyTags returns nothing.
    return TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width) &&
           TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
}

}  // namespace marvane
