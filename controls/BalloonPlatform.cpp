/*
 * Answers what the running window system can do for a balloon and how large screens and title-bar
 * buttons are. The replaceable services sit in one BalloonPlatform object that is built on first
 * use and handed out by reference, so a swapped member takes effect for later callers. Compositing
 * is queried again on each call instead of being remembered. The two geometry functions ask Qt
 * directly and do not go through that object.
 */
#include "controls/BalloonPlatform.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#if defined(MARVANE_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace marvane {
namespace {

#if defined(MARVANE_HAVE_XCB) && QT_CONFIG(xcb)
// An X server composites only while some client owns the compositing manager selection.
bool X11CompositorRunning() {
    // qGuiApp is null before the application object exists, and nativeInterface gives null when
    // the platform is not X11.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) return false;
    xcb_connection_t* connection = x11->connection();
    const char* name = "_NET_WM_CM_S0";
    // The 1 means "only if it exists": the server then answers XCB_ATOM_NONE instead of creating
    // the atom. A reply is heap memory that the caller must free, hence the two std::free calls.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    if (atom == nullptr) return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (owner == nullptr) return false;
    const bool running = owner->owner != XCB_NONE;
    std::free(owner);
    return running;
}
#endif

// The Wayland test is by prefix because Qt also has names such as "wayland-egl". A platform not
// listed here, for example "offscreen", counts as not compositing.
bool PlatformComposites() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
#if defined(MARVANE_HAVE_XCB) && QT_CONFIG(xcb)
        return X11CompositorRunning();
#else
        return false;
#endif
    }
    // These window systems always composite top-level windows.
    return platform.startsWith(QLatin1String("wayland")) || platform == QLatin1String("windows") ||
           platform == QLatin1String("cocoa");
}

}  // namespace

BalloonPlatform DefaultBalloonPlatform() {
    BalloonPlatform platform;
    platform.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    platform.translucentWindows = &PlatformComposites;
    // Window opacity needs the same compositing as see-through pixels.
    platform.windowFading = &PlatformComposites;
    return platform;
}

BalloonPlatform& BalloonPlatformServices() {
    // Built once, at the first call; later calls return the same object with whatever members were
    // swapped in.
    static BalloonPlatform services = DefaultBalloonPlatform();
    return services;
}

QRect NearestWorkArea(const QPoint& screenPoint) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* nearest = nullptr;
    long long best = LLONG_MAX;
    for (QScreen* screen : screens) {
        const QRect g = screen->geometry();
        if (g.contains(screenPoint)) {
            nearest = screen;
            break;
        }
        // Distance along one axis, 0 while the point lies within the screen's span. For a screen
        // with left 0 and right 1919, x = 2000 gives max(-2000, 0, 81) = 81. The squares below are
        // taken in long long so that they don't overflow int.
        const long long dx = std::max({g.left() - screenPoint.x(), 0, screenPoint.x() - g.right()});
        const long long dy = std::max({g.top() - screenPoint.y(), 0, screenPoint.y() - g.bottom()});
        const long long distance = dx * dx + dy * dy;
        // Strictly less, so of two equally near screens the first in the list wins.
        if (distance < best) {
            best = distance;
            nearest = screen;
        }
    }
    // Reached with null only when the list is empty; without any screen the caller gets a null
    // rectangle.
    if (nearest == nullptr) nearest = QGuiApplication::primaryScreen();
    return nearest != nullptr ? nearest->availableGeometry() : QRect();
}

QSize CaptionButtonSize(const QStyle* style) {
    // Styles report title-bar buttons as small as 10 pixels; below 16 the close glyph
    // is hard to hit, so never go under the small-icon size.
    int side = style != nullptr ? style->pixelMetric(QStyle::PM_TitleBarButtonSize) : 0;
    const int smallIcon = style != nullptr ? style->pixelMetric(QStyle::PM_SmallIconSize) : 16;
    // A metric of 10 with small icons of 16 gives 16 x 16; a null style gives 16 x 16 too.
    side = std::max(side, smallIcon);
    return {side, side};
}

}  // namespace marvane
