// Measuring and placement arithmetic of the help balloon, kept free of widgets so that it
// can be checked without a window system. Rectangles follow the half-open convention:
// right and bottom are one past the last pixel.
#pragma once

namespace marvane {

/// Height of the balloon's tail and width of its base, in pixels.
inline constexpr int BALLOON_TAIL_SIZE = 20;
/// Space between the balloon's edge and its client area, in pixels.
inline constexpr int BALLOON_MARGIN = 8;
/// Space between the title row and the body, and between the parts of the title row.
inline constexpr int BALLOON_ROW_GAP = 8;

struct GeoPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

struct GeoSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const GeoSize&, const GeoSize&) = default;
};

struct GeoRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const GeoRect&, const GeoRect&) = default;
};

/// Quadrant of the work area that holds the anchor: 0 upper right, 1 upper left,
/// 2 lower right, 3 lower left. The balloon opens towards the middle of the screen.
int AnchorQuadrant(const GeoRect& workArea, GeoPoint anchor);

inline bool IsUpperQuadrant(int quadrant) { return quadrant == 0 || quadrant == 1; }

/// Whole balloon window for a client area: margins on every side plus the tail.
GeoSize BalloonWindowSize(GeoSize client);

/// Where the tail sits along the balloon's edge: a quarter of the width left for it.
int BalloonTailStep(int windowWidth);

/// Width at which the body text wraps: half the work area, rounded up.
int BalloonWrapWidth(int workAreaWidth);

/// Client area from the title row and the body: the wider of the two, stacked with a gap
/// that is kept even when both are empty.
GeoSize BalloonClientSize(GeoSize titleRow, GeoSize body);

/// Parts of the title row, each given only when present.
struct TitleRowParts {
    bool hasIcon = false;
    GeoSize icon;
    bool hasCloseBox = false;
    GeoSize closeBox;
    bool hasTitle = false;
    GeoSize title;
};

GeoSize TitleRowSize(const TitleRowParts& parts);

struct BalloonPlacement {
    int quadrant = 0;
    int tailStep = 0;   ///< t
    GeoPoint tail[3];   ///< P0, P1 (the tip), P2, in window coordinates
    GeoRect body;       ///< the rounded rectangle, in window coordinates
    GeoPoint position;  ///< window's top-left corner on the screen
    GeoPoint shift;     ///< how far the window was pushed to stay on the work area
};

/// Places a balloon of the given window size so that its tip touches the anchor, then
/// pushes it onto the work area. A horizontal push moves the tip back over the anchor;
/// a vertical push leaves the tip short of it (the anchor is then off the work area).
BalloonPlacement PlaceBalloon(GeoSize window, GeoPoint anchor, const GeoRect& workArea);

/// Client area inside the window: the margins and, on the tail's side, the tail height.
GeoRect BalloonClientRect(GeoSize window, int quadrant);

/// Close box at the right end of the title row, in client coordinates.
GeoRect CloseBoxRect(const GeoRect& client, GeoSize button);

/// True when the pointer has travelled more than distance pixels in x or in y.
bool PointerLeftLaunch(GeoPoint launch, GeoPoint now, int distance);

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct InsetColours {
    Rgb light;
    Rgb dark;
};

/// Colours of the two-tone edge: a light one lifted from the background and a dark one
/// that mixes a third of the text colour into two thirds of the background.
InsetColours InsetEdgeColours(Rgb back, Rgb text);

}  // namespace marvane
