/*
 * Turns a balloon's placement into pixels: a window mask, a blurred shadow image and the painted
 * frame, plus the glyph of the close box. BalloonOutline is the shared source, so mask, shadow and
 * frame follow the same path and the same one-pixel pen; a change to either moves all three
 * together. The mask from BalloonShape is then handed to PaintBalloonFrame, which cuts the inset
 * edges from it. Nothing is kept between calls, and both painting functions restore the painter
 * they are given.
 */
#include "controls/BalloonDrawing.h"

#include <QBitmap>
#include <QPainter>
#include <algorithm>

namespace marvane {
namespace {

// Painted shadow: offset down and right, softened by three box-blur passes.
constexpr int kShadowOffsetX = 2;
constexpr int kShadowOffsetY = 3;
constexpr int kShadowBlurRadius = 2;
constexpr int kShadowBlurPasses = 3;
// Each pass carries a value at most the radius further, so three passes of radius 2 reach 6
// pixels. The margins are derived from this reach.
constexpr int kShadowSpread = kShadowBlurRadius * kShadowBlurPasses;
constexpr int kShadowAlpha = 96;

// Drops the alpha, so a colour that goes through Rgb and back comes out opaque.
Rgb ToRgb(const QColor& c) { return {c.red(), c.green(), c.blue()}; }

QColor ToQColor(const Rgb& c) { return QColor(c.red, c.green, c.blue); }

void FillRegion(QPainter& painter, const QRegion& region, const QColor& colour) {
    for (const QRect& r : region) painter.fillRect(r, colour);
}

}  // namespace

QPainterPath BalloonOutline(const BalloonPlacement& placement, QSize window) {
    const GeoRect& body = placement.body;
    // The path runs half a pixel inside the body, so the corner radius shrinks by the same half:
    // 24 / 2 - 0.5 = 11.5. A body from 0 to 100 gives a path from 0.5 to 99.5, and the one-pixel
    // stroke then fills columns 0 to 99.
    const qreal radius = BALLOON_CORNER_DIAMETER / 2.0 - 0.5;
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(body.left + 0.5, body.top + 0.5, std::max(0, body.Width() - 1),
                                  std::max(0, body.Height() - 1)),
                           radius, radius);
    QPainterPath tail;
    tail.moveTo(placement.tail[0].x + 0.5, placement.tail[0].y + 0.5);
    tail.lineTo(placement.tail[1].x + 0.5, placement.tail[1].y + 0.5);
    tail.lineTo(placement.tail[2].x + 0.5, placement.tail[2].y + 0.5);
    tail.closeSubpath();
    // Merging the two shapes removes the edges inside them; otherwise the stroke would draw a line
    // across the foot of the tail.
    QPainterPath outline = rounded.united(tail).simplified();
    QPainterPath frame;
    frame.addRect(QRectF(0, 0, window.width(), window.height()));
    return outline.intersected(frame);
}

QPen BalloonOutlinePen(const QColor& colour) {
    QPen pen(colour, 1.0);
    pen.setJoinStyle(Qt::MiterJoin);
    // Caps how far a sharp corner may reach, in pen widths, so a narrow or leaning tail does not
    // grow a long spike.
    pen.setMiterLimit(2.0);
    return pen;
}

QRegion BalloonShape(const BalloonPlacement& placement, QSize window) {
    if (window.isEmpty()) return QRegion();
    QImage coverage(window, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        // The painter's scope ends before the image is read.
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath outline = BalloonOutline(placement, window);
        painter.fillPath(outline, Qt::black);
        painter.strokePath(outline, BalloonOutlinePen(Qt::black));
    }
    // Reduces the smooth edge to one bit per pixel, since a region holds a pixel or does not.
    // QBitmap is a pixmap, so a QGuiApplication must exist by now.
    return QRegion(QBitmap::fromImage(coverage.createAlphaMask()));
}

ShadowMargins BalloonShadowMargins() {
    // The offset takes room from the left and top and adds it to the right and bottom: 6 - 2 = 4,
    // 6 - 3 = 3, 6 + 2 = 8 and 6 + 3 = 9.
    return {std::max(0, kShadowSpread - kShadowOffsetX),
            std::max(0, kShadowSpread - kShadowOffsetY), kShadowSpread + kShadowOffsetX,
            kShadowSpread + kShadowOffsetY};
}

QImage BalloonShadow(const BalloonPlacement& placement, QSize window,
                     const ShadowMargins& margins) {
    if (window.isEmpty()) return QImage();
    const int width = window.width() + margins.left + margins.right;
    const int height = window.height() + margins.top + margins.bottom;
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter painter(&shadow);
        painter.setRenderHint(QPainter::Antialiasing);
        // With the margins of BalloonShadowMargins the outline starts at 4 + 2 = 6 across and 3 +
        // 3 = 6 down. A window 100 wide gives an image 112 wide with the outline in 6 to 106, so
        // the blur has its 6 pixels on both sides. Smaller margins would cut it off.
        painter.translate(margins.left + kShadowOffsetX, margins.top + kShadowOffsetY);
        const QPainterPath outline = BalloonOutline(placement, window);
        const QColor colour(0, 0, 0, kShadowAlpha);
        painter.fillPath(outline, colour);
        painter.strokePath(outline, BalloonOutlinePen(colour));
    }
    // Only alpha is blurred, because the shadow is black throughout.
    std::vector<int> alpha(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shadow.constScanLine(y));
        for (int x = 0; x < width; ++x) alpha[static_cast<size_t>(y) * width + x] = qAlpha(row[x]);
    }
    for (int pass = 0; pass < kShadowBlurPasses; ++pass) {
        BoxBlur(alpha, width, height, kShadowBlurRadius, true);
        BoxBlur(alpha, width, height, kShadowBlurRadius, false);
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Black stays zero in premultiplied form at any alpha, so the blurred value can be
            // stored without scaling the colour.
            row[x] = qRgba(0, 0, 0, alpha[static_cast<size_t>(y) * width + x]);
        }
    }
    return shadow;
}

// Needs at least width x height values in plane and a radius of 0 or more. The divisor stays the
// full window even at the ends: at radius 2, a row of 96s beginning at the plane's edge starts 57,
// 76, 96.
void BoxBlur(std::vector<int>& plane, int width, int height, int radius, bool alongRows) {
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    std::vector<int> line(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> int& {
            return alongRows ? plane[static_cast<size_t>(l) * width + i]
                             : plane[static_cast<size_t>(i) * width + l];
        };
        // A running sum over the window: one value leaves and one enters per step.
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            if (i >= 0 && i < length) sum += at(i);
        }
        for (int i = 0; i < length; ++i) {
            // Results wait in line because the sum still has to subtract the old value of cells
            // already passed; writing them straight into the plane would corrupt it.
            line[static_cast<size_t>(i)] = sum / window;
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0) sum -= at(out);
            if (in < length) sum += at(in);
        }
        for (int i = 0; i < length; ++i) at(i) = line[static_cast<size_t>(i)];
    }
}

QRegion InnerBand(const QRegion& region, int thickness) {
    QRegion core = region;
    // Every shifted copy comes from region, not from core, so the steps do not add up. A pixel
    // stays in core only if its neighbours up to thickness away, straight along both axes, are in
    // the region too. A 10 x 10 square with thickness 2 keeps a 6 x 6 core, leaving a band of 64
    // pixels.
    for (int k = 1; k <= thickness; ++k) {
        core &= region.translated(k, 0);
        core &= region.translated(-k, 0);
        core &= region.translated(0, k);
        core &= region.translated(0, -k);
    }
    return region - core;
}

void PaintBalloonFrame(QPainter& painter, const BalloonPlacement& placement, QSize window,
                       const QRegion& shape, const QColor& back, const QColor& text, bool inset) {
    painter.save();
    const QPainterPath outline = BalloonOutline(placement, window);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outline, back);
    if (inset) {
        // A raised two-tone edge inside the outline: light along the top and left,
        // dark along the bottom and right.
        const InsetColours colours = InsetEdgeColours(ToRgb(back), ToRgb(text));
        painter.setRenderHint(QPainter::Antialiasing, false);
        // Shifting the shape before taking the band moves it one pixel in from the outline. On a
        // shape 10 wide, light falls on columns 1 and 2 but also on 9, and dark on 7 and 8 but
        // also on 0.
        FillRegion(painter, InnerBand(shape.translated(1, 1), 2) & shape, ToQColor(colours.light));
        FillRegion(painter, InnerBand(shape.translated(-1, -1), 2) & shape, ToQColor(colours.dark));
        painter.setRenderHint(QPainter::Antialiasing);
    }
    // Comes last so that the outline covers the stray edge pixels both bands leave.
    painter.strokePath(outline, BalloonOutlinePen(text));
    painter.restore();
}

void PaintCloseBox(QPainter& painter, const QRect& box, bool hot, bool pushed, const QColor& text) {
    // A press dragged off the box shows neither panel nor sinking until the pointer returns.
    const bool sunken = hot && pushed;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (hot) {
        const QRectF frame = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = text;
        fill.setAlpha(sunken ? 60 : 28);
        painter.setPen(QPen(text.lighter(sunken ? 100 : 160), 1.0));
        painter.setBrush(fill);
        painter.drawRoundedRect(frame, 3, 3);
    }
    // The cross keeps 30% of the width free on each side, at least 4 pixels: a box 20 wide insets
    // by 6 and draws a cross 8 wide. The height uses the same inset, so the box is taken as
    // roughly square.
    const qreal inset = std::max(4.0, box.width() * 0.3);
    QRectF cross = QRectF(box).adjusted(inset, inset, -inset, -inset);
    if (sunken) cross.translate(1, 1);
    painter.setPen(QPen(text, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    painter.restore();
}

}  // namespace marvane
