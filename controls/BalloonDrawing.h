// The balloon's pictures: its outline, the window shape, the painted shadow and the frame,
// computed from a placement, a window size and colours alone, so that they can be checked
// without a window.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <vector>

#include "controls/BalloonGeometry.h"

class QPainter;

namespace marvane {

/// Diameter of the rounded body's corners, in pixels.
inline constexpr int BALLOON_CORNER_DIAMETER = 24;

/// Outline through the centres of the edge pixels: filled and stroked with
/// BalloonOutlinePen it covers the balloon's pixels exactly, with smooth corners and tail.
/// Clipped to the window, which a tip pushed onto the work area may point past.
QPainterPath BalloonOutline(const BalloonPlacement& placement, QSize window);

/// One pixel wide, with mitred joins so that the tail keeps its point.
QPen BalloonOutlinePen(const QColor& colour);

/// The window's shape: the pixels the outline covers, in window coordinates. Empty for an
/// empty window.
QRegion BalloonShape(const BalloonPlacement& placement, QSize window);

/// Room the painted shadow takes on each side of the balloon.
struct ShadowMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const ShadowMargins&, const ShadowMargins&) = default;
};

/// The shadow falls down and to the right and is softened, so it needs more room there.
ShadowMargins BalloonShadowMargins();

/// The balloon's outline filled in a see-through black, offset down and right and softened
/// by a few box-blur passes, on an image of the window grown by the margins. A null image
/// for an empty window.
QImage BalloonShadow(const BalloonPlacement& placement, QSize window, const ShadowMargins& margins);

/// One pass of a box blur over a plane of width x height values stored row by row, along
/// rows or along columns. Values beyond the plane count as 0, so edges fade.
void BoxBlur(std::vector<int>& plane, int width, int height, int radius, bool alongRows);

/// Pixels of a region that lie within thickness pixels of its outside, like a frame drawn
/// inside the region's edge.
QRegion InnerBand(const QRegion& region, int thickness);

/// Paints the balloon in window coordinates: filled in back, with the two-tone edge of
/// BHS_INSET when inset is set, outlined in text. shape is the window's shape, as
/// BalloonShape gives it.
void PaintBalloonFrame(QPainter& painter, const BalloonPlacement& placement, QSize window,
                       const QRegion& shape, const QColor& back, const QColor& text, bool inset);

/// Paints the close glyph in box; hot (pointer on the box) adds a light panel, which
/// pushed (left button held since pressing on the box) darkens and sinks.
void PaintCloseBox(QPainter& painter, const QRect& box, bool hot, bool pushed, const QColor& text);

}  // namespace marvane
