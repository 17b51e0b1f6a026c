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

// The most a JPEG page's side moves out to its block grid: less than a block of 16 pixels, the
// blocks of pages whose colour is stored at half resolution.
constexpr int64_t kGridMove = 15;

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
        if (whole && decision.guardedSides != 0) {
            // Nothing is cut, but the guard took all that lies by the edges for content: with
            // no paper to tell it from, a border would have been kept as well.
            add(kBorderKept,
                "no paper was found on the page, and it is written whole: any border it has is "
                "kept");
        } else if (!whole) {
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
        // A JPEG page's side moved out to its block grid lies that much further out than the
        // cut decided: the move is no border kept.
        int64_t outside = Outside(written, border.paper, side);
        if (page.gridSides & kBits[side]) outside -= std::clamp<int64_t>(outside, 0, kGridMove);
        const bool hasBorder = (border.sides.Bits() & kBits[side]) != 0;
        const bool guarded = (decision.guardedSides & kBits[side]) != 0;
        // How deep the border found on this side is, from the scan's edge to the paper's.
        const int64_t depth = side < 2 ? SideOf(border.paper, side) - edges[side]
                                       : edges[side] - SideOf(border.paper, side);
        // A few pixels either way are the model's cells and the guard's margin, not a doubt.
        const int64_t tolerance = std::max<int64_t>(4, length / 200);
        // A band of border deep enough to show on the page, whatever the border's own depth.
        const bool deepBand = outside > std::max<int64_t>(4, length * 3 / 100);
        const bool thin = hasBorder && depth <= std::max<int64_t>(3, length * 3 / 1000);
        if (thin && guarded && -outside <= tolerance) {
            // The paper runs to a line at the scan's edge. Where the rules' own cut stands
            // inside it, the paper's margin lies between the content and that line; where the
            // guard had to move the cut out to the line, the content runs up to it.
            add(kBorderKept, "the content runs up to the " + name +
                                 " edge of the scan, where the border found is " + Pixels(depth) +
                                 " thin: the page may go on beyond the scan, or its border was "
                                 "missed");
        } else if (guarded) {
            // The guard moved the cut to just past what it took for content, where the measuring
            // rules' cut, as well as the paper's edge, would have cut it away: neither of them
            // takes it for the page's. Where the cut comes to lie outside the paper, keeping
            // most of the border found on this side (or a deep band of it), a person should
            // look; a thin part of a deeper border is content reaching into it. Where the cut
            // lies close inside the paper's edge (content reaching almost to it), the content
            // beyond may be lost. A cut further in lies in the paper's blank margin.
            if (outside > tolerance && outside + tolerance >= depth) {
                add(kBorderKept, "the " + name +
                                     " side is kept to the edge of the scan, across the " +
                                     Pixels(depth) +
                                     " of border found there, for what the content guard took "
                                     "for content: the page may go on beyond the scan, or "
                                     "border was kept");
            } else if (outside > tolerance && (2 * outside > depth || deepBand)) {
                add(kBorderKept, "the " + name + " side keeps " + Pixels(outside) +
                                     " of border: the content guard moved the cut out past the "
                                     "paper's edge, for what it took for content there");
            } else if (-outside > tolerance && -outside <= length / 40) {
                add(kMayLoseContent, "the " + name + " side is cut " + Pixels(-outside) +
                                         " inside the paper's edge, just past what the content "
                                         "guard took for content: content close to the edge may "
                                         "be cut off");
            }
        } else if (hasBorder && deepBand) {
            // The rules' own cut keeps what lies there, or the guard kept it from the model's
            // cut alone: only a deep band is worth a look.
            add(kBorderKept, "the " + name + " side keeps " + Pixels(outside) +
                                 " of border beyond the paper as found");
        }
    }
    return doubt;
}

}  // namespace marvane
