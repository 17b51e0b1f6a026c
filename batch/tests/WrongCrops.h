// Whether a page's written rectangle is wrong, against the page's content box as a person
// measured it or the generator drew it: it cuts content away, or it keeps more than a fifth of
// the border. Every such page must be among the pages to check.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "batch/report/ReviewReport.h"
#include "engine/Engine.h"

namespace marvane::testing {

/// Pixels a written side may lie inside the content box and still hold it.
constexpr int64_t kContentTolerance = 3;

/// What is known of a page's content.
struct ContentTruth {
    CropRect content;  ///< the box holding every mark of the page's content
    bool border = false;
    const PageRaster* twin = nullptr;  ///< the page thresholded at mid-grey, black for dark
};

inline bool HoldsContent(const CropRect& written, const CropRect& content) {
    return written.left <= content.left + kContentTolerance &&
           written.top <= content.top + kContentTolerance &&
           written.right + kContentTolerance >= content.right &&
           written.bottom + kContentTolerance >= content.bottom;
}

/// Of the twin's dark pixels outside the content box (grown by the tolerance), the share that
/// written still holds.
inline double BorderKept(const PageRaster& twin, const CropRect& content, const CropRect& written) {
    uint64_t total = 0;
    uint64_t kept = 0;
    for (uint32_t y = 0; y < twin.height; ++y) {
        for (uint32_t x = 0; x < twin.width; ++x) {
            if ((twin.pixels[size_t{y} * twin.width + x] & 0xFFu) >= 128) continue;
            const bool inContent =
                x + kContentTolerance >= content.left && x < content.right + kContentTolerance &&
                y + kContentTolerance >= content.top && y < content.bottom + kContentTolerance;
            if (inContent) continue;
            ++total;
            if (x >= written.left && x < written.right && y >= written.top && y < written.bottom)
                ++kept;
        }
    }
    return total ? double(kept) / double(total) : 0.0;
}

/// Expects every page of a run whose crop loses content or keeps more than a fifth of its border
/// to be among the pages to check (truthOf gives nothing for a page of unknown content), prints
/// the pages to check, and gives how many there are.
inline int ExpectWrongCropsToCheck(
    const std::vector<PageRecord>& pages,
    const std::function<std::optional<ContentTruth>(const PageRecord&)>& truthOf) {
    int toCheck = 0;
    for (const PageRecord& page : pages) {
        const PageDoubt doubt = CheckPage(page);
        const std::optional<ContentTruth> truth = truthOf(page);
        const CropRect& written = page.decision.written;
        const bool lost = truth && !HoldsContent(written, truth->content);
        const double kept = truth && truth->border && truth->twin
                                ? BorderKept(*truth->twin, truth->content, written)
                                : 0.0;
        if (lost || kept > 0.2) {
            EXPECT_FALSE(doubt.reasons.empty())
                << page.input << " page " << page.page
                << (lost ? " loses content" : " keeps border") << " (" << int(kept * 100)
                << " % of it) but is not among the pages to check";
        }
        if (doubt.reasons.empty()) continue;
        ++toCheck;
        std::printf("to check: %s page %d%s: %s\n", page.input.c_str(), page.page,
                    !truth               ? " (content unknown)"
                    : lost || kept > 0.2 ? " (wrong)"
                                         : " (right)",
                    doubt.reasons.front().c_str());
    }
    std::printf("%d of %zu pages to check\n", toCheck, pages.size());
    return toCheck;
}

}  // namespace marvane::testing
