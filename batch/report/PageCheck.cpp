// Why a person should look at a page: doubts read from how its crop was decided.
#include <algorithm>
#include <cstdint>
#include <string>

#include "batch/report/ReviewReport.h"

namespace marvane {

namespace {

constexpr const char* kSideWords[] = {"left", "top", "right", "bottom"};
constexpr unsigned kBits[] = {kGuardLeft, kGuardTop, kGuardRight, kGuardBottom};

// How much weight each kind of doubt has in ranking the pages to check: content may be lost,
// border kept or missed, the page not cropped at all, a new generation of loss.
constexpr int kMayLoseContent = 3;
constexpr int kBorderKept = 2;
constexpr int kNotCropped = 2;
constexpr int kEncodedAgain = 1;

int64_t SideOf(const CropRect& rect, size_t side) {
    const uint32_t values[] = {rect.left, rect.top, rect.right, rect.bottom};
    return values[side];
}

// How far the written side lies outside the paper's side (negative: inside the paper).
int64_t Outside(const CropRect& written, const CropRect& paper, size_t side) {
    const int64_t apart = SideOf(written, side) - SideOf(paper, side);
    return side < 2 ? -apart : apart;
}

std::string Pixels(int64_t n) { return std::to_string(n) + " px"; }

}  // namespace

PageDoubt CheckPage(const PageRecord& page) {
    PageDoubt doubt;
    const auto add = [&](int weight, std::string reason) {
        doubt.weight += weight;
        doubt.reasons.push_back(std::move(reason));
    };
    const CropDecision& decision = page.decision;
    if (!page.jpegReencoded.empty()) {
        add(kEncodedAgain, "its JPEG data was decoded and encoded again (" + page.jpegReencoded +
                               "): a new generation of loss");
    }
    if (!decision.measured) {
        add(kNotCropped, "not measured: copied through whole, with any border it has");
        return doubt;
    }
    // The measuring rules alone decide: nothing else to compare their crop with. A corrected
    // page's crop is a person's own.
    if (page.exact || decision.corrected) return doubt;
    if (decision.resolutionFromPage) {
        add(kEncodedAgain, "the file states no resolution that fits the page: it was measured as " +
                               std::to_string(decision.resolution) + " dpi, from its size");
    }
    const CropRect& written = decision.written;
    const BorderFound& border = decision.border;
    if (!border.found) {
        const bool whole = written.left == 0 && written.top == 0 && written.right == page.width &&
                           written.bottom + 1 >= page.height;
        if (!whole || decision.guardedSides != 0) {
            add(kMayLoseContent,
                "no paper was found on the page: its crop rests on the measuring rules and the "
                "content guard alone");
        }
        return doubt;
    }
    const uint32_t lengths[] = {page.width, page.height, page.width, page.height};
    const uint32_t edges[] = {0, 0, page.width, page.height};
    for (size_t side = 0; side < 4; ++side) {
        const std::string name = kSideWords[side];
        const int64_t length = lengths[side];
        const int64_t outside = Outside(written, border.paper, side);
        const bool hasBorder = (border.sides.Bits() & kBits[side]) != 0;
        if (decision.guardedSides & kBits[side]) {
            // The guard moved the cut to just past what it took for content: where that is not
            // the paper's edge, either border is kept or, where the cut lies close inside the
            // paper's edge (content reaching almost to it), the content beyond may be lost. A
            // cut further in lies in the paper's blank margin.
            const int64_t tolerance = std::max<int64_t>(4, length / 200);
            if (outside > tolerance) {
                add(kBorderKept, "the " + name + " side keeps " + Pixels(outside) +
                                     " of border: the content guard moved the cut out past the "
                                     "paper's edge, for what it took for content there");
            } else if (-outside > tolerance && -outside <= length / 40) {
                add(kMayLoseContent, "the " + name + " side is cut " + Pixels(-outside) +
                                         " inside the paper's edge, just past what the content "
                                         "guard took for content: content close to the edge may "
                                         "be cut off");
            }
        } else if (hasBorder && outside > std::max<int64_t>(4, length * 3 / 100)) {
            add(kBorderKept, "the " + name + " side keeps " + Pixels(outside) +
                                 " of border beyond the paper as found");
        }
        if (hasBorder) {
            const int64_t thickness = side < 2 ? SideOf(border.paper, side) - edges[side]
                                               : edges[side] - SideOf(border.paper, side);
            if (thickness <= std::max<int64_t>(3, length * 3 / 1000)) {
                add(kBorderKept, "the paper reaches the " + name +
                                     " edge of the scan, where the "
                                     "border found is " +
                                     Pixels(thickness) +
                                     " thin: the page may go on beyond the scan, or its border "
                                     "was missed");
            }
        }
    }
    return doubt;
}

}  // namespace marvane
