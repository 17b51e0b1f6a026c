// The few services of the window system that the help balloon relies on, behind one small
// seam so that tests can replace them and another platform can supply its own.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QUrl>
#include <functional>

class QStyle;

namespace marvane {

struct BalloonPlatform {
    /// Opens a link with the desktop's default handler; the answer is only informative.
    std::function<bool(const QUrl&)> openUrl;
    /// True when top-level windows may have see-through pixels (a compositing window
    /// system), so the balloon can paint a smooth edge and its own shadow.
    std::function<bool()> translucentWindows;
    /// True when the window system can fade a window in and out.
    std::function<bool()> windowFading;
};

/// The services as the running window system offers them.
BalloonPlatform DefaultBalloonPlatform();

/// Process-wide services used by every balloon; tests swap members and restore them.
BalloonPlatform& BalloonPlatformServices();

/// Work area (the screen without panels) of the screen nearest to a screen point.
QRect NearestWorkArea(const QPoint& screenPoint);

/// Size of a title-bar button, which the close box and the title icon follow.
QSize CaptionButtonSize(const QStyle* style);

}  // namespace marvane
