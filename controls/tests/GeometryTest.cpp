// The balloon's and the button's arithmetic, checked without any window.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtTest>

#include "controls/BalloonGeometry.h"
#include "controls/ButtonGeometry.h"

using namespace marvane;

namespace {

// QRect::right() is the last column inside the rectangle, while GeoRect keeps the first one
// outside it, so the edges are built from width and height. The work area becomes {0, 0, 1024,
// 768}; using right() would lose a pixel on each axis.
GeoRect Geo(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
QRect ToQ(const GeoRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
QPoint ToQ(GeoPoint p) { return QPoint(p.x, p.y); }

const QRect kWorkArea(0, 0, 1024, 768);

}  // namespace

// Plain calculations need no setup, so there is no init() or cleanup(). Expected values are
// written out as numbers instead of being computed with the formulas under test.
class GeometryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placement_data();
    void placement();
    void titleRow_data();
    void titleRow();
    void pointerTravel_data();
    void pointerTravel();
    void insetColours();
    void wrapWidth();
    void buttonFocusInset_data();
    void buttonFocusInset();
    void buttonCentring_data();
    void buttonCentring();
    void buttonCaption();
    void buttonPressedShift();
    void buttonGrowth();
    void buttonImageChoice();
};

// Each row follows one balloon from client size to final position. The window adds 16 to the width
// and 36 to the height, two margins of 8 and 20 for the tail, so 100 x 40 gives 116 x 76. The tail
// points and both rectangles are relative to the window; anchor and position are global. Both
// values of t fit (width - 20) / 4: 96 / 4 = 24 and -4 / 4 = -1.
void GeometryTest::placement_data() {
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QPoint>("anchor");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("t");
    QTest::addColumn<int>("quadrant");
    QTest::addColumn<QRect>("body");
    QTest::addColumn<QPoint>("p0");
    QTest::addColumn<QPoint>("tip");
    QTest::addColumn<QPoint>("p2");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QRect>("clientRect");

    const QSize c(100, 40);
    const QSize w(116, 76);
    // The tip sits at (24, 1) in the window, so the window goes to (300 - 24, 200 - 1) = (276,
    // 199). The client area starts at y = 28, below the 20 rows of the tail and a margin of 8.
    QTest::newRow("upper left") << c << QPoint(300, 200) << w << 24 << 1 << QRect(0, 20, 116, 56)
                                << QPoint(44, 21) << QPoint(24, 1) << QPoint(24, 21)
                                << QPoint(276, 199) << QRect(8, 28, 100, 40);
    // Mirrored: the tip is 24 from the right end, 116 - 24 = 92, and the tail widens to the left,
    // down to 72.
    QTest::newRow("upper right") << c << QPoint(800, 200) << w << 24 << 0 << QRect(0, 20, 116, 56)
                                 << QPoint(72, 21) << QPoint(92, 1) << QPoint(92, 21)
                                 << QPoint(708, 199) << QRect(8, 28, 100, 40);
    // The tail is now below the body, so the body starts at y = 0 and the tip lies at y = 74: 600
    // - 74 = 526.
    QTest::newRow("lower left") << c << QPoint(300, 600) << w << 24 << 3 << QRect(0, 0, 116, 56)
                                << QPoint(44, 54) << QPoint(24, 74) << QPoint(24, 54)
                                << QPoint(276, 526) << QRect(8, 8, 100, 40);
    QTest::newRow("lower right") << c << QPoint(800, 600) << w << 24 << 2 << QRect(0, 0, 116, 56)
                                 << QPoint(72, 54) << QPoint(92, 74) << QPoint(92, 54)
                                 << QPoint(708, 526) << QRect(8, 8, 100, 40);
    // Pushed right onto the work area; the tip moves left within the window to stay on
    // the anchor.
    QTest::newRow("left edge") << c << QPoint(10, 100) << w << 24 << 1 << QRect(0, 20, 116, 56)
                               << QPoint(44, 21) << QPoint(10, 1) << QPoint(24, 21) << QPoint(0, 99)
                               << QRect(8, 28, 100, 40);
    // Unshifted, the window would start at 1020 - 92 = 928 and end 20 pixels past the edge. It
    // moves left by 20 to 908, and the tip moves right by 20, from 92 to 112, while the other two
    // tail points stay.
    QTest::newRow("right edge") << c << QPoint(1020, 100) << w << 24 << 0 << QRect(0, 20, 116, 56)
                                << QPoint(72, 21) << QPoint(112, 1) << QPoint(92, 21)
                                << QPoint(1024 - 116, 99) << QRect(8, 28, 100, 40);
    // Below the work area: the body ends on its bottom edge, the tip falls short.
    QTest::newRow("below work area")
        << c << QPoint(300, 800) << w << 24 << 3 << QRect(0, 0, 116, 56) << QPoint(44, 54)
        << QPoint(24, 74) << QPoint(24, 54) << QPoint(276, 712) << QRect(8, 8, 100, 40);
    // The body, not the whole window, is held on the work area: at y = -20 the 20 tail rows lie
    // above the edge and the body starts exactly at 0.
    QTest::newRow("above work area")
        << c << QPoint(300, -50) << w << 24 << 1 << QRect(0, 20, 116, 56) << QPoint(44, 21)
        << QPoint(24, 1) << QPoint(24, 21) << QPoint(276, -20) << QRect(8, 28, 100, 40);
    // A balloon taller than the room beside its anchor keeps its body on the work area,
    // whichever side its tail leaves from.
    QTest::newRow("tall, upper half")
        << QSize(100, 500) << QPoint(300, 300) << QSize(116, 536) << 24 << 1
        << QRect(0, 20, 116, 516) << QPoint(44, 21) << QPoint(24, 1) << QPoint(24, 21)
        << QPoint(276, 232) << QRect(8, 28, 100, 500);
    // Reaching the anchor would put the top at 500 - 534 = -34. The window moves down to 0 and the
    // tip ends 34 pixels below the anchor.
    QTest::newRow("tall, lower half")
        << QSize(100, 500) << QPoint(300, 500) << QSize(116, 536) << 24 << 3
        << QRect(0, 0, 116, 516) << QPoint(44, 514) << QPoint(24, 534) << QPoint(24, 514)
        << QPoint(276, 0) << QRect(8, 8, 100, 500);
    // The smallest balloon: no title, text, icon or close box. Its tail collapses onto
    // x = 8 and the client area is only the gap under the empty title row.
    QTest::newRow("smallest") << QSize(0, 8) << QPoint(300, 200) << QSize(16, 44) << -1 << 1
                              << QRect(0, 20, 16, 24) << QPoint(8, 21) << QPoint(8, 1)
                              << QPoint(8, 21) << QPoint(292, 199) << QRect(8, 28, 0, 8);
}

void GeometryTest::placement() {
    QFETCH(QSize, client);
    QFETCH(QPoint, anchor);
    QFETCH(QSize, window);
    QFETCH(int, t);
    QFETCH(int, quadrant);
    QFETCH(QRect, body);
    QFETCH(QPoint, p0);
    QFETCH(QPoint, tip);
    QFETCH(QPoint, p2);
    QFETCH(QPoint, position);
    QFETCH(QRect, clientRect);

    // The size comes first because both the placement and the client rectangle are derived from
    // it.
    const GeoSize size = BalloonWindowSize({client.width(), client.height()});
    QCOMPARE(QSize(size.width, size.height), window);
    const BalloonPlacement p = PlaceBalloon(size, {anchor.x(), anchor.y()}, Geo(kWorkArea));
    QCOMPARE(p.tailStep, t);
    QCOMPARE(p.quadrant, quadrant);
    QCOMPARE(ToQ(p.body), body);
    QCOMPARE(ToQ(p.tail[0]), p0);
    QCOMPARE(ToQ(p.tail[1]), tip);
    QCOMPARE(ToQ(p.tail[2]), p2);
    QCOMPARE(ToQ(p.position), position);
    // Only the size and the quadrant are needed: a shift along the work area moves the window, not
    // the client area within it.
    QCOMPARE(ToQ(BalloonClientRect(size, p.quadrant)), clientRect);
    // Unless the anchor lies off the work area vertically, the tip touches it.
    if (anchor.y() >= 0 && anchor.y() < 768 && p.shift.y == 0) {
        // A sideways shift is made up for by moving the tip, so the sum still holds: in the left
        // edge row, 0 + 10 = 10 and 99 + 1 = 100. A vertical shift is not made up for, so those
        // rows are left out.
        QCOMPARE(ToQ(p.position) + tip, anchor);
    }
}

void GeometryTest::titleRow_data() {
    QTest::addColumn<bool>("icon");
    QTest::addColumn<QSize>("iconSize");
    QTest::addColumn<bool>("closeBox");
    QTest::addColumn<bool>("title");
    QTest::addColumn<QSize>("expected");

    // Passed even in rows without an icon, as are the box and title sizes, so a part must count by
    // its flag and not by having a size.
    const QSize i(18, 18);
    // Close box 18 x 18, title 60 x 15.
    QTest::newRow("empty") << false << i << false << false << QSize(0, 0);
    QTest::newRow("title only") << false << i << false << true << QSize(60, 15);
    // A gap of 8 goes between neighbouring parts only: 18 + 8 + 60 = 86. The tallest part sets the
    // height.
    QTest::newRow("icon and title") << true << i << false << true << QSize(86, 18);
    QTest::newRow("close box only") << false << i << true << false << QSize(18, 18);
    QTest::newRow("all three") << true << i << true << true << QSize(18 + 8 + 18 + 8 + 60, 18);
    // A height of -1 must not affect the row, so the title's 15 remains.
    QTest::newRow("icon of unknown height")
        << true << QSize(18, -1) << false << true << QSize(86, 15);
}

void GeometryTest::titleRow() {
    QFETCH(bool, icon);
    QFETCH(QSize, iconSize);
    QFETCH(bool, closeBox);
    QFETCH(bool, title);
    QFETCH(QSize, expected);
    TitleRowParts parts;
    parts.hasIcon = icon;
    parts.icon = {iconSize.width(), iconSize.height()};
    parts.hasCloseBox = closeBox;
    parts.closeBox = {18, 18};
    parts.hasTitle = title;
    parts.title = {60, 15};
    const GeoSize row = TitleRowSize(parts);
    QCOMPARE(QSize(row.width, row.height), expected);
    // The body sits under the row with the gap, and the wider of the two sets the width.
    const GeoSize clientSize = BalloonClientSize(row, {40, 30});
    QCOMPARE(clientSize.width, std::max(row.width, 40));
    QCOMPARE(clientSize.height, row.height + 30 + 8);
}

void GeometryTest::pointerTravel_data() {
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<bool>("leaves");
    QTest::newRow("3, 3") << QPoint(3, 3) << false;
    QTest::newRow("-3, -3") << QPoint(-3, -3) << false;
    QTest::newRow("4, 0") << QPoint(4, 0) << true;
    QTest::newRow("0, -4") << QPoint(0, -4) << true;
    QTest::newRow("-4, 3") << QPoint(-4, 3) << true;
}

void GeometryTest::pointerTravel() {
    QFETCH(QPoint, offset);
    QFETCH(bool, leaves);
    // A launch point away from the origin makes sure that the distance is measured and not the
    // plain coordinates. The limit of 3 is still inside, and one axis beyond it is enough, as in
    // (-4, 3).
    const GeoPoint launch{500, 400};
    QCOMPARE(PointerLeftLaunch(launch, {500 + offset.x(), 400 + offset.y()}, 3), leaves);
}

void GeometryTest::insetColours() {
    const InsetColours c = InsetEdgeColours({255, 255, 225}, {0, 0, 0});
    // The light edge is 20 brighter where there is room: 225 becomes 245, while 255 is already the
    // maximum.
    QCOMPARE(c.light, (Rgb{255, 255, 245}));
    // With black as the second colour the dark edge is two thirds of the first: 255 becomes 170
    // and 225 becomes 150.
    QCOMPARE(c.dark, (Rgb{170, 170, 150}));
}

void GeometryTest::wrapWidth() {
    QCOMPARE(BalloonWrapWidth(1024), 512);
    // Half of an odd width is rounded up, 512.5 to 513.
    QCOMPARE(BalloonWrapWidth(1025), 513);
}

void GeometryTest::buttonFocusInset_data() {
    QTest::addColumn<QSize>("button");
    QTest::addColumn<int>("inset");
    // The rows fit a fifth of the shorter side, rounded down and limited to 3: 39 / 5 gives 7, cut
    // to 3, and 10 / 5 gives 2. In the 200 x 7 row the height alone decides.
    QTest::newRow("89 x 39") << QSize(89, 39) << 3;
    QTest::newRow("10 x 10") << QSize(10, 10) << 2;
    QTest::newRow("3 x 3") << QSize(3, 3) << 0;
    QTest::newRow("200 x 7") << QSize(200, 7) << 1;
}

void GeometryTest::buttonFocusInset() {
    QFETCH(QSize, button);
    QFETCH(int, inset);
    QCOMPARE(FocusInset(button.width(), button.height()), inset);
}

void GeometryTest::buttonCentring_data() {
    QTest::addColumn<int>("client");
    QTest::addColumn<int>("picture");
    QTest::addColumn<int>("offset");
    QTest::newRow("even room") << 10 << 4 << 3;
    QTest::newRow("odd room") << 10 << 5 << 2;
    QTest::newRow("picture larger, even") << 4 << 10 << -3;
    // Half a pixel goes down, not towards zero: -5 / 2 is -2 in C++, but the expected offset is
    // -3. The row with 5 pixels of room agrees, with 2.5 becoming 2.
    QTest::newRow("picture larger, odd") << 5 << 10 << -3;
}

void GeometryTest::buttonCentring() {
    QFETCH(int, client);
    QFETCH(int, picture);
    QFETCH(int, offset);
    QCOMPARE(CentreOffset(client, picture), offset);
}

void GeometryTest::buttonCaption() {
    // Caption 40 wide, images 30 wide, client 120: 38 pixels to spare, half of them
    // before the caption.
    const GeoPoint at = ButtonCaptionPosition({0, 0, 120, 39}, {40, 15}, true, 4, 30, 8, false);
    // The indent of 4, the image of 30 and the gap of 8 put the earliest start at 42; half of the
    // spare 38 pixels is 19, and 42 + 19 = 61.
    QCOMPARE(at.x, 61);
    QCOMPARE(at.y, 11);  // centred (12), then one pixel higher
    // No room left: the caption starts right after the gap.
    QCOMPARE(ButtonCaptionPosition({0, 0, 60, 39}, {40, 15}, true, 4, 30, 8, false).x, 42);
    // Without images it is centred in the whole client area.
    QCOMPARE(ButtonCaptionPosition({0, 0, 120, 39}, {40, 15}, false, 4, 0, 8, false).x, 40);
}

// Picture and caption have to move by the same single pixel in both directions, or they would
// drift apart while the button is held down.
void GeometryTest::buttonPressedShift() {
    const GeoRect item{0, 0, 100, 40};
    for (bool caption : {false, true}) {
        const GeoPoint up = ButtonPicturePosition(item, {30, 20}, caption, 4, false);
        const GeoPoint down = ButtonPicturePosition(item, {30, 20}, caption, 4, true);
        QCOMPARE(down.x, up.x + 1);
        QCOMPARE(down.y, up.y + 1);
        // Beside a caption the picture keeps to the indent of 4; alone it is centred, (100 - 30) /
        // 2 = 35.
        QCOMPARE(up.x, caption ? 4 : 35);
        QCOMPARE(up.y, 10);
    }
    const GeoPoint up = ButtonCaptionPosition(item, {40, 15}, true, 4, 30, 8, false);
    const GeoPoint down = ButtonCaptionPosition(item, {40, 15}, true, 4, 30, 8, true);
    QCOMPARE(down.x, up.x + 1);
    QCOMPARE(down.y, up.y + 1);
}

void GeometryTest::buttonGrowth() {
    // Width and height grow independently to the larger value and neither shrinks: 120 x 30
    // against 89 x 39 gives 120 x 39.
    QCOMPARE(GrownButtonSize({88, 39}, {89, 39}), (GeoSize{89, 39}));
    QCOMPARE(GrownButtonSize({120, 30}, {89, 39}), (GeoSize{120, 39}));
    QCOMPARE(GrownButtonSize({120, 50}, {89, 39}), (GeoSize{120, 50}));
}

void GeometryTest::buttonImageChoice() {
    QCOMPARE(ButtonImageIndex(false, false), 0);
    QCOMPARE(ButtonImageIndex(false, true), 1);
    // With both flags set the first one wins, so the result is 2 and not 1.
    QCOMPARE(ButtonImageIndex(true, true), 2);
}

// No application object is created, so code tested here must not need widgets, a screen or an
// event loop.
QTEST_APPLESS_MAIN(GeometryTest)
#include "GeometryTest.moc"
