/*
 * Works out in plain integers where a balloon goes, how large it is and where its parts lie. Sizes
 * build up from the contents: TitleRowSize feeds BalloonClientSize, whose result BalloonWindowSize
 * grows by margins and tail. PlaceBalloon then picks a quadrant from the anchor, points the tail
 * at it and moves the window onto the work area. BalloonClientRect needs that same quadrant,
 * because it decides whether the tail's strip is above or below the contents.
 */
#include "controls/BalloonGeometry.h"

#include <algorithm>

namespace marvane {

// Returns 1 for upper left, 0 for upper right, 3 for lower left and 2 for lower right. A point on
// a middle line counts as right or lower: in a 1920 x 1080 area at the origin, (960, 540) gives 2.
int AnchorQuadrant(const GeoRect& workArea, GeoPoint anchor) {
    const int middleX = workArea.left + (workArea.right - workArea.left) / 2;
    const int middleY = workArea.top + (workArea.bottom - workArea.top) / 2;
    if (anchor.y < middleY) {
        return anchor.x < middleX ? 1 : 0;
    }
    return anchor.x < middleX ? 3 : 2;
}

// The tail's height is added once, as it sits on one side only. BalloonClientRect takes off the
// same amounts, so the two must change together.
GeoSize BalloonWindowSize(GeoSize client) {
    return {client.width + 2 * BALLOON_MARGIN,
            client.height + 2 * BALLOON_MARGIN + BALLOON_TAIL_SIZE};
}

// A window 280 wider than the tail gives 70: the tail then begins at 70 or at 210, which leaves 70
// free at the nearer end either way.
int BalloonTailStep(int windowWidth) { return (windowWidth - BALLOON_TAIL_SIZE) / 4; }

// Half the width, rounded up: 1921 gives 961.
int BalloonWrapWidth(int workAreaWidth) { return workAreaWidth - workAreaWidth / 2; }

GeoSize BalloonClientSize(GeoSize titleRow, GeoSize body) {
    return {std::max(titleRow.width, body.width), titleRow.height + body.height + BALLOON_ROW_GAP};
}

GeoSize TitleRowSize(const TitleRowParts& parts) {
    GeoSize row;
    if (parts.hasIcon) {
        row.width = parts.icon.width;
        // A negative icon height is ignored, though the icon's width still counts.
        if (parts.icon.height >= 0) row.height = parts.icon.height;
    }
    if (parts.hasCloseBox) {
        // The gap goes in only after something with width, so a row never starts with one. Icon
        // 16, close box 18 and title 100 make 134 plus two gaps.
        if (row.width > 0) row.width += BALLOON_ROW_GAP;
        row.width += parts.closeBox.width;
        row.height = std::max(row.height, parts.closeBox.height);
    }
    if (parts.hasTitle) {
        if (row.width > 0) row.width += BALLOON_ROW_GAP;
        row.width += parts.title.width;
        row.height = std::max(row.height, parts.title.height);
    }
    return row;
}

BalloonPlacement PlaceBalloon(GeoSize window, GeoPoint anchor, const GeoRect& workArea) {
    const int w = window.width;
    const int h = window.height;
    const int tail = BALLOON_TAIL_SIZE;

    BalloonPlacement p;
    p.quadrant = AnchorQuadrant(workArea, anchor);
    const int t = BalloonTailStep(w);
    p.tailStep = t;

    // The tail is a right triangle whose upright side faces the nearer end of the balloon;
    // its points sit one pixel inside the rounded body so that the two shapes overlap.
    switch (p.quadrant) {
        case 1:
            p.body = {0, tail, w, h};
            // In all four cases point 0 is the slanted side's foot, point 1 the tip and point 2
            // the right-angled corner, in window coordinates.
            p.tail[0] = {t + tail, tail + 1};
            p.tail[1] = {t, 1};
            p.tail[2] = {t, tail + 1};
            break;
        case 0:
            p.body = {0, tail, w, h};
            p.tail[0] = {3 * t, tail + 1};
            p.tail[1] = {3 * t + tail, 1};
            p.tail[2] = {3 * t + tail, tail + 1};
            break;
        case 3:
            p.body = {0, 0, w, h - tail};
            p.tail[0] = {t + tail, h - tail - 2};
            p.tail[1] = {t, h - 2};
            p.tail[2] = {t, h - tail - 2};
            break;
        default:  // 2
            p.body = {0, 0, w, h - tail};
            p.tail[0] = {3 * t, h - tail - 2};
            p.tail[1] = {3 * t + tail, h - 2};
            p.tail[2] = {3 * t + tail, h - tail - 2};
            break;
    }

    // Keep the tail off the rounded corners; on a balloon narrower than its tail this
    // squeezes the tail to a vertical line.
    for (GeoPoint& point : p.tail) {
        if (point.x < BALLOON_MARGIN) point.x = BALLOON_MARGIN;
        if (point.x > w - BALLOON_MARGIN) point.x = w - BALLOON_MARGIN;
    }

    // Puts the tip on the anchor. This has to follow the clamping above, which may have moved the
    // tip.
    const int left = anchor.x - p.tail[1].x;
    const int top = anchor.y - p.tail[1].y;

    int dx = 0;
    if (left < workArea.left) {
        dx = workArea.left - left;
    } else if (left + w >= workArea.right) {
        // With a work area ending at 1000, a window 300 wide at 800 gets dx = -100 and ends flush
        // with the edge.
        dx = workArea.right - left - w;
    }

    // Only the body has to lie on the work area; the tail may stick out past its edge.
    int dy = 0;
    if (top + p.body.top < workArea.top) {
        dy = workArea.top - top - p.body.top;
    } else if (top + p.body.bottom > workArea.bottom) {
        dy = workArea.bottom - top - p.body.bottom;
    }

    // Moves the tip against the window's sideways shift, so it still points at the anchor's x
    // while the foot stays put and the tail leans. The vertical shift is not undone, so there the
    // tip leaves the anchor.
    p.tail[1].x -= dx;
    p.shift = {dx, dy};
    p.position = {left + dx, top + dy};
    return p;
}

GeoRect BalloonClientRect(GeoSize window, int quadrant) {
    GeoRect client{BALLOON_MARGIN, BALLOON_MARGIN, window.width - BALLOON_MARGIN,
                   window.height - BALLOON_MARGIN};
    if (IsUpperQuadrant(quadrant)) {
        client.top += BALLOON_TAIL_SIZE;
    } else {
        client.bottom -= BALLOON_TAIL_SIZE;
    }
    // A window smaller than its margins yields an empty rectangle, not an inverted one.
    client.right = std::max(client.right, client.left);
    client.bottom = std::max(client.bottom, client.top);
    return client;
}

GeoRect CloseBoxRect(const GeoRect& client, GeoSize button) {
    return {client.right - button.width, client.top, client.right, client.top + button.height};
}

// Tests a square, not a circle, and its edge still counts as inside: with distance 5, a move of
// (5, 5) is false and (6, 0) is true.
bool PointerLeftLaunch(GeoPoint launch, GeoPoint now, int distance) {
    const int dx = now.x > launch.x ? now.x - launch.x : launch.x - now.x;
    const int dy = now.y > launch.y ? now.y - launch.y : launch.y - now.y;
    return dx > distance || dy > distance;
}

InsetColours InsetEdgeColours(Rgb back, Rgb text) {
    // Channels from 0 to 255 stay in range: light runs from 170 to 255, and dark mixes one third
    // text with two thirds back. Back 225 with text 30 gives light 245 and dark 160.
    auto light = [](int b) { return b / 3 + 170; };
    auto dark = [](int t, int b) { return t / 3 + 2 * (b / 3); };
    return {{light(back.red), light(back.green), light(back.blue)},
            {dark(text.red, back.red), dark(text.green, back.green), dark(text.blue, back.blue)}};
}

}  // namespace marvane
