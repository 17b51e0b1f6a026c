// What the review report's files are made of, for the files of this folder alone: each writes
// one kind of thing (the JSON, the HTML page, the drawing on a thumbnail, the PNG file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/report/ReviewReport.h"
#include "engine/Crop.h"
#include "engine/Thumbnail.h"

namespace marvane::report {

// Colours of the rectangles drawn on a thumbnail; index.html's legend names them.
inline constexpr uint8_t kMeasuredColour[3] = {230, 30, 30};
inline constexpr uint8_t kWrittenColour[3] = {20, 110, 255};
inline constexpr uint8_t kPaperColour[3] = {0, 170, 60};

// A thumbnail ready to be written: RGB bytes, or, for a page without colour, one byte per pixel
// into a palette of greys and the three outlines' colours, which makes a third of the data to
// compress.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    bool indexed = false;
    std::vector<uint8_t> bytes;
};

constexpr uint8_t kGreyLevels = 253;  // palette entries 0 .. 252; then the three colours
constexpr uint8_t kPaperIndex = 253;
constexpr uint8_t kMeasuredIndex = 254;
constexpr uint8_t kWrittenIndex = 255;

/// The picture as a PNG file's bytes; empty when it cannot be encoded.
std::vector<uint8_t> EncodePng(const Picture& picture);

/// "left, top and bottom".
std::string JoinSides(const std::vector<std::string>& sides);

/// index.html's text: the counts, the legend, how the run ended, its problems, and a card for
/// every page (thumbnails[i] is page i's picture below the report's folder, empty when none).
std::string ReportHtml(const std::vector<PageRecord>& pages,
                       const std::vector<std::string>& thumbnails, int guardedPages,
                       const std::vector<std::string>& endNotices,
                       const std::vector<RunProblem>& problems);

/// Writes the file whole or not at all, as outputs are written: into a temporary file beside it
/// that is renamed into place once complete. On a full disk the file keeps what it held before.
bool WriteWhole(const std::string& path, const char* bytes, size_t size);

}  // namespace marvane::report
