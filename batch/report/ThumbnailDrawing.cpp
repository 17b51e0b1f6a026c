// The review report's picture of a page: its thumbnail with the rectangles drawn on it.
#include <algorithm>
#include <cmath>
#include <utility>

#include "batch/report/ReportParts.h"

namespace marvane {

using namespace report;

namespace {

Picture ToPicture(Thumbnail thumb) {
    Picture picture;
    picture.width = thumb.width;
    picture.height = thumb.height;
    const size_t pixels = size_t{thumb.width} * thumb.height;
    bool grey = true;
    for (size_t i = 0; i < pixels && grey; ++i) {
        const uint8_t* p = thumb.rgb.data() + i * 3;
        grey = p[0] == p[1] && p[1] == p[2];
    }
    picture.indexed = grey;
    if (!grey) {
        picture.bytes = std::move(thumb.rgb);
        return picture;
    }
    picture.bytes.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        picture.bytes[i] = static_cast<uint8_t>((thumb.rgb[i * 3] * (kGreyLevels - 1) + 127) / 255);
    }
    return picture;
}

// Draws rect's outline, in page coordinates, on the picture; every other few pixels only when
// dashed, so that a line drawn before shows through.
void DrawRect(Picture& picture, uint32_t pageWidth, uint32_t pageHeight, const CropRect& rect,
              const uint8_t colour[3], uint8_t index, bool dashed) {
    if (picture.width == 0 || pageWidth == 0 || pageHeight == 0) return;
    const double sx = double(picture.width) / pageWidth;
    const double sy = double(picture.height) / pageHeight;
    const auto clampTo = [](double v, uint32_t size) {
        return static_cast<uint32_t>(std::min<double>(std::max(0.0, v), size - 1));
    };
    const uint32_t x0 = clampTo(std::floor(rect.left * sx), picture.width);
    const uint32_t x1 = clampTo(std::ceil(rect.right * sx) - 1, picture.width);
    const uint32_t y0 = clampTo(std::floor(rect.top * sy), picture.height);
    const uint32_t y1 = clampTo(std::ceil(rect.bottom * sy) - 1, picture.height);
    const auto put = [&](uint32_t x, uint32_t y) {
        if (dashed && ((x + y) / 3) % 2 == 1) return;
        const size_t at = size_t{y} * picture.width + x;
        if (picture.indexed) {
            picture.bytes[at] = index;
            return;
        }
        for (int c = 0; c < 3; ++c) picture.bytes[at * 3 + c] = colour[c];
    };
    // Two pixels wide, inward, so that an edge at the page's border stays visible.
    for (uint32_t w = 0; w < 2; ++w) {
        for (uint32_t x = x0; x <= x1; ++x) {
            put(x, std::min(y0 + w, y1));
            put(x, y1 >= w ? std::max(y1 - w, y0) : y0);
        }
        for (uint32_t y = y0; y <= y1; ++y) {
            put(std::min(x0 + w, x1), y);
            put(x1 >= w ? std::max(x1 - w, x0) : x0, y);
        }
    }
}

}  // namespace

std::vector<uint8_t> ReviewThumbnailPng(const PageRecord& page) {
    if (page.thumbnail.width == 0) return {};
    // The paper's outline as the border model found it, the written rectangle solid over it,
    // the measured one dashed over both: where they are the same the colours show along the one
    // line.
    Picture picture = ToPicture(page.thumbnail);
    if (page.decision.border.found) {
        DrawRect(picture, page.width, page.height, page.decision.border.paper, kPaperColour,
                 kPaperIndex, false);
    }
    DrawRect(picture, page.width, page.height, page.decision.written, kWrittenColour, kWrittenIndex,
             false);
    if (page.decision.measured) {
        DrawRect(picture, page.width, page.height, *page.decision.measured, kMeasuredColour,
                 kMeasuredIndex, true);
    }
    return EncodePng(picture);
}

}  // namespace marvane
