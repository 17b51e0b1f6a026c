// Steps shared by the page reader and writer inside tiffio; not for use outside it.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tiffio/TiffIO.h"

namespace marvane::pagesteps {

/// A file held in memory, for encoding pages ahead of writing them.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
};

/// Opens file as a new TIFF file for writing, under name in the library's reports, which go
/// to sink (null: dropped). The file must outlive the handle.
TiffHandle OpenMemoryTiff(const std::string& name, MemoryFile& file, TiffMessageSink* sink);

/// Opens the TIFF file at path for reading at the directory at directoryOffset, without
/// reading the directories before it: the handle takes that directory for its first, so its
/// current directory number is 0 whichever page it is. Empty on failure; the reason goes to
/// sink (null: dropped).
TiffHandle OpenAtDirectory(const std::string& path, uint64_t directoryOffset,
                           TiffMessageSink* sink);

/// The compression tag carried by the page's tags (none when absent).
uint16_t CompressionOf(const PageTags& tags);

/// Packs row y of the written page into row (PackedRowBytes of the written packing).
using RowPacker = std::function<void(uint32_t y, uint8_t* row)>;

/// Begins the next page's directory in out: writes out the directory of the page before, then
/// carries the tags over for the written layout and sets the page's size. False when the page
/// cannot be begun; its half-begun directory is then dropped again.
bool BeginPage(TIFF* out, OutputFileState& state, const OutputLayout& written,
               const PageTags& tags, uint32_t width, uint32_t height);

/// True when pages compressed with scheme can be encoded ahead, into memory, and their strip
/// appended to the output as it is: the scheme's encoder sets no tags of its own.
bool CanEncodeAhead(uint16_t scheme);

/// Encodes a page of width x height pixels, written in the layout chosen for layout and tags,
/// into its one strip, through the same libtiff encoder and with the same tags that writing
/// it into the output would use. The reports of the encoder go to messages, under the name
/// outputName; those of setting the tags, which the output will make again, do not.
/// False when the page cannot be encoded ahead; strip and messages are then left empty.
bool EncodeAhead(const std::string& outputName, const OutputLayout& written,
                 const PageTags& tags, uint32_t width, uint32_t height, const RowPacker& pack,
                 std::vector<uint8_t>& strip, TiffMessageLog& messages);

}  // namespace marvane::pagesteps
