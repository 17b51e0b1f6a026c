// The real scans some tests measure against lie beside the source folder
// ($MARVANE_SOURCE_DIR/../shared/realscans), never in the repository, with truth.txt, their
// content boxes measured by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/Crop.h"
#include "engine/Engine.h"

/// Ends a test that needs the real scans when folder is missing: a failure where the CI
/// variable is set (a CI machine must have them), a skip that names the folder elsewhere.
#define MARVANE_REQUIRE_REAL_SCANS(folder)                                               \
    do {                                                                                 \
        if (!std::filesystem::is_directory(folder)) {                                    \
            if (std::getenv("CI")) FAIL() << "the real scans are missing: " << (folder); \
            GTEST_SKIP() << "the real scans are missing: " << (folder);                  \
        }                                                                                \
    } while (0)

namespace marvane::test {

/// How far a written rectangle may fall inside a hand-measured box and still keep the content.
inline constexpr uint32_t kContentTolerance = 3;

/// A page's content box as measured by hand, and whether a dark border lies around it.
struct RealScanTruth {
    CropRect content;
    bool border = false;
};

/// The boxes of folder/truth.txt by page name (the file's name without "_g4.tif" or ".tif"):
/// lines "name left top right bottom border-sides note", right and bottom exclusive,
/// border-sides "none" for a page without border; '#' begins a comment line.
inline std::map<std::string, RealScanTruth> ReadRealScanTruth(const std::string& folder) {
    std::map<std::string, RealScanTruth> truth;
    std::ifstream in(folder + "/truth.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        std::string sides;
        RealScanTruth page;
        fields >> name >> page.content.left >> page.content.top >> page.content.right >>
            page.content.bottom >> sides;
        page.border = sides != "none";
        if (fields) truth[name] = page;
    }
    return truth;
}

/// The written rectangle keeps the content box, within the tolerance on each side.
inline bool KeepsContent(const CropRect& written, const CropRect& content) {
    constexpr uint32_t t = kContentTolerance;
    return written.left <= content.left + t && written.top <= content.top + t &&
           written.right + t >= content.right && written.bottom + t >= content.bottom;
}

/// The dark pixels of a bilevel page outside its content box (grown by the tolerance): all of
/// them, and those the written rectangle still holds.
struct BorderCount {
    uint64_t total = 0;
    uint64_t left = 0;
    /// The share left, from 0 to 1; 0 for a page without border pixels.
    double Share() const { return total ? double(left) / double(total) : 0.0; }
};

inline BorderCount CountBorder(const PageRaster& bilevel, const CropRect& content,
                               const CropRect& written) {
    BorderCount count;
    constexpr int64_t t = kContentTolerance;
    const int64_t l = int64_t{content.left} - t, top = int64_t{content.top} - t;
    const int64_t r = int64_t{content.right} + t, b = int64_t{content.bottom} + t;
    for (uint32_t y = 0; y < bilevel.height; ++y) {
        for (uint32_t x = 0; x < bilevel.width; ++x) {
            if (!IsBlack(bilevel.at(y, x))) continue;
            if (x >= l && x < r && y >= top && y < b) continue;
            ++count.total;
            if (x >= written.left && x < written.right && y >= written.top && y < written.bottom)
                ++count.left;
        }
    }
    return count;
}

}  // namespace marvane::test
