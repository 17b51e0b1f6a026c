// What the review report's files are made of, for the files of this folder alone: each writes
// one kind of thing (the JSON, the HTML page, the pictures).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/report/ReviewReport.h"
#include "engine/Crop.h"
#include "engine/Thumbnail.h"

namespace marvane::report {

// JPEG quality of the review's pictures: the preview must show a page's small print, the
// thumbnail only its layout.
constexpr int kPreviewQuality = 70;
constexpr int kThumbnailQuality = 60;

/// The picture as a JPEG file's bytes (one grey channel when it has no colour); empty when it
/// cannot be encoded.
std::vector<uint8_t> EncodeJpeg(const Thumbnail& picture, int quality);

/// "left, top and bottom".
std::string JoinSides(const std::vector<std::string>& sides);

/// index.html's text: the counts, the legend, how the run ended, its problems, and the pages'
/// facts with their reasons to check them and their pictures' names, which its script lists a
/// screenful at a time and shows one by one in a viewer.
std::string ReportHtml(const std::vector<const ReportEntry*>& pages,
                       const std::vector<std::string>& endNotices,
                       const std::vector<RunProblem>& problems);

/// report.json's text: the pages' objects (PageObject, or as read back), then the run's
/// problems, each with its file, its page (from 0; null for the file as a whole), the reason
/// in plain words and the library's own words:
/// "problems": [{"file": ..., "page": 2, "reason": ..., "detail": ..., "stopped": false}, ...]
std::string ReportText(const std::vector<std::string>& pageObjects,
                       const std::vector<RunProblem>& problems);

/// Writes the file whole or not at all, as outputs are written: into a temporary file beside it
/// that is renamed into place once complete. On a full disk the file keeps what it held before.
bool WriteWhole(const std::string& path, const char* bytes, size_t size);

}  // namespace marvane::report
