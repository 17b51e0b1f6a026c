// The balloon's shape, shadow and frame, and the colour key, drawn into plain images:
// no window is made.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtTest>
#include <vector>

#include "controls/BalloonDrawing.h"
#include "controls/BalloonGeometry.h"
#include "controls/ColourKey.h"

using namespace marvane;

namespace {

const GeoRect kWorkArea{0, 0, 1024, 768};
const QColor kBack(255, 255, 225);
const QColor kText(0, 0, 0);

struct Placed {
    QSize window;
    BalloonPlacement placement;
};

Placed Place(QSize client, QPoint anchor) {
    const GeoSize window = BalloonWindowSize({client.width(), client.height()});
    return {QSize(window.width, window.height),
            PlaceBalloon(window, {anchor.x(), anchor.y()}, kWorkArea)};
}

QRect ToQ(const GeoRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

QImage Blank(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

class BalloonDrawingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shape_data();
    void shape();
    void emptyWindowHasNoShapeOrShadow();
    void shadow();
    void blur_data();
    void blur();
    void blurAlongColumnsIsBlurAlongRowsTransposed();
    void innerBand();
    void frame_data();
    void frame();
    void closeBox();
    void colourKey_data();
    void colourKey();
};

void BalloonDrawingTest::shape_data() {
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QPoint>("anchor");
    QTest::addColumn<bool>("tipCovered");

    QTest::newRow("upper left") << QSize(100, 40) << QPoint(300, 200) << true;
    QTest::newRow("upper right") << QSize(100, 40) << QPoint(800, 200) << true;
    QTest::newRow("lower left") << QSize(100, 40) << QPoint(300, 600) << true;
    QTest::newRow("lower right") << QSize(100, 40) << QPoint(800, 600) << true;
    QTest::newRow("pushed off the left edge") << QSize(100, 40) << QPoint(10, 100) << true;
    // The anchor lies left of the work area: the tip points past the window's side and
    // is cut off there.
    QTest::newRow("tip past the window") << QSize(100, 40) << QPoint(-30, 100) << false;
    // The smallest balloon's tail is squeezed to a line, which covers nothing.
    QTest::newRow("smallest") << QSize(0, 8) << QPoint(300, 200) << false;
}

void BalloonDrawingTest::shape() {
    QFETCH(QSize, client);
    QFETCH(QPoint, anchor);
    QFETCH(bool, tipCovered);
    const Placed b = Place(client, anchor);
    const BalloonPlacement& p = b.placement;
    const QRegion shape = BalloonShape(p, b.window);
    const QRect window(QPoint(0, 0), b.window);

    QVERIFY(window.contains(shape.boundingRect()));
    QVERIFY(window.contains(BalloonOutline(p, b.window).boundingRect().toAlignedRect()));
    QVERIFY(
        shape.contains(ToQ(BalloonClientRect({b.window.width(), b.window.height()}, p.quadrant))));
    QCOMPARE(shape.contains(QPoint(p.tail[1].x, p.tail[1].y)), tipCovered);
    // The body's edges are in, its corners are rounded off.
    const QRect body = ToQ(p.body);
    const QPoint middle = body.center();
    for (const QPoint edge : {QPoint(body.left(), middle.y()), QPoint(body.right(), middle.y())}) {
        QVERIFY(shape.contains(edge));
    }
    const QPoint corners[] = {body.topLeft(), body.topRight(), body.bottomLeft(),
                              body.bottomRight()};
    for (const QPoint corner : corners)
        QVERIFY2(!shape.contains(corner),
                 qPrintable(QStringLiteral("corner %1,%2").arg(corner.x()).arg(corner.y())));
    // The tail's row next to its tip holds only the tip's own pixels.
    const int tipRow = p.tail[1].y;
    QVERIFY(!shape.contains(QPoint(p.tail[1].x + 3, tipRow)));
    QVERIFY(!shape.contains(QPoint(p.tail[1].x - 3, tipRow)));
}

void BalloonDrawingTest::emptyWindowHasNoShapeOrShadow() {
    const BalloonPlacement p = PlaceBalloon({0, 0}, {300, 200}, kWorkArea);
    QVERIFY(BalloonShape(p, QSize(0, 0)).isEmpty());
    QVERIFY(BalloonShadow(p, QSize(0, 0), BalloonShadowMargins()).isNull());
}

void BalloonDrawingTest::shadow() {
    const ShadowMargins m = BalloonShadowMargins();
    // The shadow falls down and to the right, so it needs more room on those sides.
    QCOMPARE(m, (ShadowMargins{4, 3, 8, 9}));

    const Placed b = Place(QSize(100, 40), QPoint(300, 200));
    const QImage shadow = BalloonShadow(b.placement, b.window, m);
    QCOMPARE(shadow.size(), b.window + QSize(m.left + m.right, m.top + m.bottom));

    int darkest = 0;
    for (int y = 0; y < shadow.height(); ++y) {
        for (int x = 0; x < shadow.width(); ++x) {
            const QRgb pixel = shadow.pixel(x, y);
            QCOMPARE(qRed(pixel) | qGreen(pixel) | qBlue(pixel), 0);
            darkest = std::max(darkest, qAlpha(pixel));
        }
    }
    QCOMPARE(darkest, 96);  // inside the body the blur keeps the full strength
    QCOMPARE(qAlpha(shadow.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(shadow.pixel(shadow.width() - 1, shadow.height() - 1)), 0);

    // Just outside the body on each side, in image coordinates: the far sides are darker.
    const QRect body = ToQ(b.placement.body).translated(m.left, m.top);
    const int midY = body.center().y();
    const int midX = body.center().x();
    QVERIFY(qAlpha(shadow.pixel(body.right() + 1, midY)) >
            qAlpha(shadow.pixel(body.left() - 1, midY)));
    QVERIFY(qAlpha(shadow.pixel(midX, body.bottom() + 1)) >
            qAlpha(shadow.pixel(midX, body.top() - 1)));
}

void BalloonDrawingTest::blur_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("radius");
    QTest::addColumn<std::vector<int>>("plane");
    QTest::addColumn<std::vector<int>>("expected");

    // One row each: values past the ends count as 0 and the sum is divided by the full
    // window, rounding down.
    QTest::newRow("spike") << 5 << 1 << std::vector<int>{0, 0, 9, 0, 0}
                           << std::vector<int>{0, 3, 3, 3, 0};
    QTest::newRow("flat fades at the ends")
        << 6 << 1 << std::vector<int>{9, 9, 9, 9, 9, 9} << std::vector<int>{6, 9, 9, 9, 9, 6};
    QTest::newRow("rounds down") << 3 << 1 << std::vector<int>{1, 1, 0}
                                 << std::vector<int>{0, 0, 0};
    QTest::newRow("radius 0 keeps the plane")
        << 4 << 0 << std::vector<int>{5, 1, 7, 3} << std::vector<int>{5, 1, 7, 3};
    QTest::newRow("window wider than the row")
        << 2 << 3 << std::vector<int>{7, 14} << std::vector<int>{3, 3};
}

void BalloonDrawingTest::blur() {
    QFETCH(int, width);
    QFETCH(int, radius);
    QFETCH(std::vector<int>, plane);
    QFETCH(std::vector<int>, expected);
    BoxBlur(plane, width, 1, radius, true);
    QCOMPARE(plane, expected);
}

void BalloonDrawingTest::blurAlongColumnsIsBlurAlongRowsTransposed() {
    const int width = 7;
    const int height = 5;
    std::vector<int> plane(width * height);
    std::vector<int> transposed(plane.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int value = (x * 37 + y * 91 + x * y * 13) % 255;
            plane[y * width + x] = value;
            transposed[x * height + y] = value;
        }
    }
    BoxBlur(plane, width, height, 2, false);
    BoxBlur(transposed, height, width, 2, true);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) QCOMPARE(plane[y * width + x], transposed[x * height + y]);
    }
}

void BalloonDrawingTest::innerBand() {
    const QRegion square(0, 0, 10, 10);
    QCOMPARE(InnerBand(square, 2), square - QRegion(2, 2, 6, 6));
    QVERIFY(InnerBand(square, 0).isEmpty());
    // A region too thin for a core is all band.
    QCOMPARE(InnerBand(QRegion(0, 0, 3, 10), 2), QRegion(0, 0, 3, 10));
}

void BalloonDrawingTest::frame_data() {
    QTest::addColumn<QPoint>("anchor");
    QTest::addColumn<bool>("inset");
    QTest::newRow("tail up") << QPoint(300, 200) << false;
    QTest::newRow("tail up, inset") << QPoint(300, 200) << true;
    QTest::newRow("tail down, inset") << QPoint(300, 600) << true;
}

void BalloonDrawingTest::frame() {
    QFETCH(QPoint, anchor);
    QFETCH(bool, inset);
    const Placed b = Place(QSize(100, 40), anchor);
    const QRegion shape = BalloonShape(b.placement, b.window);
    QImage image = Blank(b.window);
    {
        QPainter painter(&image);
        PaintBalloonFrame(painter, b.placement, b.window, shape, kBack, kText, inset);
    }
    const QRect body = ToQ(b.placement.body);
    const int x = body.center().x();
    auto at = [&](int px, int py) { return image.pixelColor(px, py); };
    // Classic tool-tip colours: the light edge lifts the background, the dark one mixes
    // in a third of the text colour.
    const QColor light = inset ? QColor(255, 255, 245) : kBack;
    const QColor dark = inset ? QColor(170, 170, 150) : kBack;

    QCOMPARE(at(x, body.top()), kText);
    QCOMPARE(at(x, body.top() + 1), light);
    QCOMPARE(at(x, body.top() + 2), light);
    QCOMPARE(at(x, body.top() + 3), kBack);
    QCOMPARE(at(x, body.bottom()), kText);
    QCOMPARE(at(x, body.bottom() - 1), dark);
    QCOMPARE(at(x, body.bottom() - 2), dark);
    QCOMPARE(at(x, body.bottom() - 3), kBack);
    QCOMPARE(at(body.left() + 1, body.center().y()), light);
    QCOMPARE(at(body.right() - 1, body.center().y()), dark);
    QCOMPARE(at(body.center().x(), body.center().y()), kBack);
    QCOMPARE(qAlpha(image.pixel(body.topLeft())), 0);  // outside the rounded corner
}

void BalloonDrawingTest::closeBox() {
    const QRect box(0, 0, 20, 20);
    auto paint = [&](bool hot, bool pushed) {
        QImage image = Blank(box.size());
        QPainter painter(&image);
        PaintCloseBox(painter, box, hot, pushed, kText);
        painter.end();
        return image;
    };
    const QImage flat = paint(false, false);
    const QImage hot = paint(true, false);
    const QImage sunken = paint(true, true);
    // The pushed flag alone (the pointer left the box with the button held) looks flat.
    QCOMPARE(paint(false, true), flat);
    // Only a hot box has a panel; held down, the panel is darker.
    const QPoint onPanel(box.center().x(), 2);
    QCOMPARE(qAlpha(flat.pixel(onPanel)), 0);
    QVERIFY(qAlpha(hot.pixel(onPanel)) > 0);
    QVERIFY(qAlpha(sunken.pixel(onPanel)) > qAlpha(hot.pixel(onPanel)));
    // The glyph is a cross from (6, 6) to (14, 14) and back; held down it sinks by a pixel,
    // so its ends cover other pixels than the panel alone does.
    QCOMPARE(qAlpha(flat.pixel(box.center().x(), 3)), 0);
    auto glyphAt = [&](const QImage& image, int x, int y) {
        return qAlpha(image.pixel(x, y)) > qAlpha(image.pixel(onPanel));
    };
    QVERIFY(glyphAt(hot, 5, 5));
    QVERIFY(!glyphAt(hot, 15, 15));
    QVERIFY(!glyphAt(sunken, 5, 5));
    QVERIFY(glyphAt(sunken, 15, 15));
}

void BalloonDrawingTest::colourKey_data() {
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QColor>("pixel");
    QTest::addColumn<QColor>("key");
    QTest::addColumn<QRgb>("expected");

    const QColor magenta(255, 0, 255);
    QTest::newRow("key") << QImage::Format_RGB32 << magenta << magenta << QRgb(0);
    QTest::newRow("near the key") << QImage::Format_RGB32 << QColor(254, 0, 255) << magenta
                                  << qRgb(254, 0, 255);
    QTest::newRow("other colour") << QImage::Format_RGB32 << QColor(0, 160, 0) << magenta
                                  << qRgb(0, 160, 0);
    QTest::newRow("key, half transparent")
        << QImage::Format_ARGB32 << QColor(255, 0, 255, 128) << magenta << QRgb(0);
    QTest::newRow("half transparent, kept")
        << QImage::Format_ARGB32 << QColor(0, 0, 200, 128) << magenta << qRgba(0, 0, 200, 128);
    QTest::newRow("key with alpha matches opaque pixels")
        << QImage::Format_RGB32 << magenta << QColor(255, 0, 255, 10) << QRgb(0);
    QTest::newRow("black key") << QImage::Format_RGB888 << QColor(0, 0, 0) << QColor(0, 0, 0)
                               << QRgb(0);
}

void BalloonDrawingTest::colourKey() {
    QFETCH(QImage::Format, format);
    QFETCH(QColor, pixel);
    QFETCH(QColor, key);
    QFETCH(QRgb, expected);
    QImage picture(3, 2, format);
    picture.fill(pixel);
    picture.setPixelColor(2, 1, QColor(10, 20, 30));  // never the key: stays as it is
    const QImage keyed = ClearKeyColour(picture, key);
    QCOMPARE(keyed.format(), QImage::Format_ARGB32);
    QCOMPARE(keyed.size(), picture.size());
    QCOMPARE(keyed.pixel(0, 0), expected);
    QCOMPARE(keyed.pixel(1, 1), expected);
    QCOMPARE(keyed.pixel(2, 1), qRgb(10, 20, 30));
}

QTEST_MAIN(BalloonDrawingTest)
#include "BalloonDrawingTest.moc"
