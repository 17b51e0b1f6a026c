/*
 * Draws button strips and the application icon with QPainter, so both come from code rather than
 * image files. Each button strip goes from a ButtonLook through PaintStrip, which paints the
 * normal and hover pictures side by side on a transparent image and ends by replacing transparency
 * with a key colour. The icon takes another path: one layout, computed from a size alone, feeds
 * both the raster painter and the SVG writer, and it keeps its real alpha. No state is kept
 * between calls.
 */
#include "res/Artwork.h"

#include <QFont>
#include <QLineF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <vector>

namespace marvane::res {
namespace {

// Antialiased edges would blend into the key colour and leave a pink fringe on the button
// face, so shapes are painted on a transparent image and then cut to hard edges.
QImage KeyedFromTransparent(const QImage& argb) {
    // RGB888 has no alpha channel, so each pixel must end up as either the key colour or a solid
    // one.
    QImage out(argb.size(), QImage::Format_RGB888);
    const QColor key = StripKeyColour();
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QColor c = argb.pixelColor(x, y);
            if (c.alpha() < 128) {
                out.setPixelColor(x, y, key);
            } else {
                // Only alpha is raised; the colour stays as it is. An edge pixel of alpha 200
                // becomes fully solid, while one of alpha 127 has already become key.
                QColor opaque = c;
                opaque.setAlpha(255);
                // A colour that happens to equal the key would punch a hole into the picture.
                if (opaque.rgb() == key.rgb()) opaque.setGreen(1);
                out.setPixelColor(x, y, opaque);
            }
        }
    }
    return out;
}

// PaintGlyph tests for Square and Play and draws anything else as the door, so a new value needs
// its own branch there.
enum class Glyph { Play, Square, Door };

// The strip functions fill this by position, so the order of the fields matters: three colours of
// the same type in a row would swap without a compile error.
struct ButtonLook {
    QColor top, bottom, rim, text;
    Glyph glyph;
    // Read as Latin-1; an ampersand marks the letter to underline. The three captions use
    // different letters: S, t and x.
    const char* caption;
};

// Draws within box, with measures taken as fractions of it, so the glyph follows the button's
// height. The save and restore pair gives the caller back its own pen and brush.
void PaintGlyph(QPainter& p, Glyph glyph, const QRectF& box, const QColor& colour) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (glyph == Glyph::Square) {
        const qreal inset = box.width() * 0.1;
        p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), inset, inset);
    } else if (glyph == Glyph::Play) {
        QPainterPath tri;
        // The left edge is moved in by 0.18 of the width while the tip touches the right edge,
        // which shifts the triangle's weight towards the middle.
        tri.moveTo(box.left() + box.width() * 0.18, box.top());
        tri.lineTo(box.right(), box.center().y());
        tri.lineTo(box.left() + box.width() * 0.18, box.bottom());
        tri.closeSubpath();
        p.drawPath(tri);
    } else {
        // A door frame with an arrow leaving through it.
        QPen pen(colour, box.width() * 0.13);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const qreal doorRight = box.left() + box.width() * 0.55;
        QPainterPath frame;
        // The path is left open on purpose: it starts at 0.3 of the height and ends at 0.7,
        // leaving a gap in the right side for the arrow.
        frame.moveTo(doorRight, box.top() + box.height() * 0.3);
        frame.lineTo(doorRight, box.top());
        frame.lineTo(box.left(), box.top());
        frame.lineTo(box.left(), box.bottom());
        frame.lineTo(doorRight, box.bottom());
        frame.lineTo(doorRight, box.bottom() - box.height() * 0.3);
        p.drawPath(frame);
        const qreal midY = box.center().y();
        // The shaft stops at 0.8 of the width and the head begins at 0.68, so they overlap and no
        // seam shows between them.
        p.drawLine(QPointF(box.left() + box.width() * 0.3, midY),
                   QPointF(box.right() - box.width() * 0.2, midY));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        QPainterPath head;
        head.moveTo(box.right(), midY);
        head.lineTo(box.right() - box.width() * 0.32, midY - box.height() * 0.28);
        head.lineTo(box.right() - box.width() * 0.32, midY + box.height() * 0.28);
        head.closeSubpath();
        p.drawPath(head);
    }
    p.restore();
}

void PaintButtonImage(QPainter& p, const QRect& cell, const ButtonLook& look, bool hover) {
    // The half pixels put the 1-wide rim's centre line in the middle of a pixel row at scale 1,
    // which keeps its straight edges sharp. The margin also leaves room for the halo: 3.5 - 2.5 =
    // 1 unit at the sides, so it does not run into the neighbouring picture.
    const QRectF pill = QRectF(cell).adjusted(3.5, 4.5, -3.5, -4.5);
    const qreal radius = pill.height() / 2;

    if (hover) {
        // A soft halo says that the button will react.
        p.setPen(Qt::NoPen);
        QColor halo = look.rim;
        // Must stay at 128 or more: KeyedFromTransparent turns weaker pixels into key colour, and
        // the halo would vanish. At 150 it survives and ends up as solid rim colour outside the
        // pill.
        halo.setAlpha(150);
        p.setBrush(halo);
        p.drawRoundedRect(pill.adjusted(-2.5, -2.5, 2.5, 2.5), radius + 2.5, radius + 2.5);
    }

    QLinearGradient fill(pill.topLeft(), pill.bottomLeft());
    fill.setColorAt(0.0, hover ? look.top.lighter(115) : look.top);
    fill.setColorAt(1.0, hover ? look.bottom.lighter(112) : look.bottom);
    p.setPen(QPen(look.rim, 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(pill, radius, radius);

    // Gloss on the upper half.
    QRectF gloss = pill.adjusted(radius * 0.5, 1.5, -radius * 0.5, -pill.height() * 0.55);
    QLinearGradient shine(gloss.topLeft(), gloss.bottomLeft());
    shine.setColorAt(0.0, QColor(255, 255, 255, hover ? 110 : 80));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawRoundedRect(gloss, gloss.height() / 2, gloss.height() / 2);

    const qreal glyphSize = pill.height() * 0.5;
    const QRectF glyphBox(pill.left() + radius * 0.75, pill.center().y() - glyphSize / 2, glyphSize,
                          glyphSize);
    PaintGlyph(p, look.glyph, glyphBox, look.text);

    QFont font;
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.setPen(look.text);
    // The width leaves 4 units free at the right: the box starts 3 after the glyph and is 7
    // narrower than the space there.
    const QRectF textBox(glyphBox.right() + 3, pill.top(), pill.right() - glyphBox.right() - 7,
                         pill.height());
    // The caption underlines the letter that, with Alt, presses the button.
    p.drawText(textBox, Qt::AlignCenter | Qt::TextShowMnemonic, QString::fromLatin1(look.caption));
}

// Gives a strip two buttons wide, normal on the left and hover on the right. A scale outside 1 to
// 4 is clamped, so 0 paints at 1 and 9 at 4.
QImage PaintStrip(const ButtonLook& look, int scale) {
    scale = std::clamp(scale, 1, 4);
    QImage argb(2 * kButtonImageWidth * scale, kButtonImageHeight * scale, QImage::Format_ARGB32);
    argb.fill(Qt::transparent);
    {
        QPainter p(&argb);
        // Everything below is laid out in unscaled units; pen widths and the font grow along, so
        // the 15-pixel caption is 30 pixels high at scale 2.
        p.scale(scale, scale);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        PaintButtonImage(p, QRect(0, 0, kButtonImageWidth, kButtonImageHeight), look, false);
        PaintButtonImage(p, QRect(kButtonImageWidth, 0, kButtonImageWidth, kButtonImageHeight),
                         look, true);
    }
    // The block above has ended the painter, so the drawing is complete before its pixels are
    // read.
    return KeyedFromTransparent(argb);
}

// The icon's colours and shapes at one size, for both the painted sizes and the SVG, so
// that the desktop's icons and the dialog's show one picture.
constexpr QRgb kIconFrameColour = qRgb(38, 38, 42);
constexpr QRgb kIconPageColour = qRgb(250, 250, 246);
constexpr QRgb kIconTextColour = qRgb(150, 150, 160);
constexpr QRgb kIconMarkColour = qRgb(255, 140, 0);

// Measures are in pixels of the icon or, for the SVG, in units of its view box, with the origin at
// the top left.
struct IconLayout {
    QRectF frame;  ///< the dark scanner frame
    qreal frameRadius = 0;
    QRectF page;                    ///< the page inside it
    std::vector<QRectF> textLines;  ///< lines of text on the page, where there is room
    qreal markWidth = 0;
    std::vector<QLineF> marks;  ///< crop marks at the page's corners, square-capped
};

IconLayout LayOutIcon(qreal s) {
    IconLayout icon;
    icon.frame = QRectF(s * 0.06, s * 0.02, s * 0.88, s * 0.96);
    icon.frameRadius = s * 0.06;
    const QRectF page(s * 0.22, s * 0.16, s * 0.56, s * 0.68);
    icon.page = page;

    // Below this size the lines would run together: at 16 the page is 10.88 high and they would
    // lie only 1.4 pixels apart.
    if (s >= 24) {
        const qreal lineHeight = std::max<qreal>(1.0, s * 0.035);
        for (int i = 0; i < 6; ++i) {
            const qreal y = page.top() + page.height() * (0.14 + 0.13 * i);
            const qreal left = page.left() + page.width() * 0.14;
            // The sixth line stops at 0.55 of the page's width, like the end of a paragraph.
            const qreal right = page.right() - page.width() * (i == 5 ? 0.45 : 0.14);
            icon.textLines.emplace_back(left, y, right - left, lineHeight);
        }
    }

    // The marks sit just outside the page: the frame beyond them is what gets trimmed.
    icon.markWidth = std::max<qreal>(1.5, s * 0.075);
    const qreal arm = s * 0.16;
    // Half the stroke's width, so the inner edge of a mark just touches the page. At size 48 the
    // stroke is 3.6 wide and its centre line lies 1.8 outside.
    const qreal gap = icon.markWidth / 2;
    const QPointF corners[4] = {
        page.topLeft() + QPointF(-gap, -gap), page.topRight() + QPointF(gap, -gap),
        page.bottomLeft() + QPointF(-gap, gap), page.bottomRight() + QPointF(gap, gap)};
    for (const QPointF& c : corners) {
        // Each arm runs towards the icon's centre line, along the page's edge. Both arms start at
        // the same point, and their square caps fill the outer corner between them.
        const qreal dx = c.x() < s / 2 ? arm : -arm;
        const qreal dy = c.y() < s / 2 ? arm : -arm;
        icon.marks.emplace_back(c, c + QPointF(dx, 0));
        icon.marks.emplace_back(c, c + QPointF(0, dy));
    }
    return icon;
}

}  // namespace

QImage PaintAppIcon(int size) {
    const IconLayout icon = LayOutIcon(size);
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kIconFrameColour));
    p.drawRoundedRect(icon.frame, icon.frameRadius, icon.frameRadius);
    p.setBrush(QColor(kIconPageColour));
    p.drawRect(icon.page);
    p.setBrush(QColor(kIconTextColour));
    for (const QRectF& line : icon.textLines) p.drawRect(line);

    QPen pen(QColor(kIconMarkColour), icon.markWidth);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (const QLineF& mark : icon.marks) p.drawLine(mark);
    return image;
}

QByteArray AppIconSvg() {
    const IconLayout icon = LayOutIcon(kScalableIconSize);
    // QByteArray::number writes a decimal point whatever the locale, as SVG requires.
    const auto n = [](qreal v) { return QByteArray::number(v, 'g', 6); };
    const auto colour = [](QRgb rgb) { return QColor(rgb).name().toLatin1(); };
    const auto rect = [&](const QRectF& r) {
        return "x=\"" + n(r.x()) + "\" y=\"" + n(r.y()) + "\" width=\"" + n(r.width()) +
               "\" height=\"" + n(r.height()) + "\"";
    };
    const QByteArray size = n(kScalableIconSize);
    QByteArray svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        size + "\" height=\"" + size + "\" viewBox=\"0 0 " + size + " " + size + "\">\n";
    svg += "  <title>Marvane</title>\n";
    // Later elements cover earlier ones, so the order follows PaintAppIcon: frame, page, text,
    // marks.
    svg += "  <rect " + rect(icon.frame) + " rx=\"" + n(icon.frameRadius) + "\" fill=\"" +
           colour(kIconFrameColour) + "\"/>\n";
    svg += "  <rect " + rect(icon.page) + " fill=\"" + colour(kIconPageColour) + "\"/>\n";
    svg += "  <g fill=\"" + colour(kIconTextColour) + "\">\n";
    for (const QRectF& line : icon.textLines) svg += "    <rect " + rect(line) + "/>\n";
    svg += "  </g>\n";
    svg += "  <g stroke=\"" + colour(kIconMarkColour) + "\" stroke-width=\"" + n(icon.markWidth) +
           "\" stroke-linecap=\"square\" fill=\"none\">\n";
    for (const QLineF& mark : icon.marks) {
        svg += "    <line x1=\"" + n(mark.x1()) + "\" y1=\"" + n(mark.y1()) + "\" x2=\"" +
               n(mark.x2()) + "\" y2=\"" + n(mark.y2()) + "\"/>\n";
    }
    svg += "  </g>\n</svg>\n";
    return svg;
}

// QPixmap needs a running QGuiApplication, so this cannot be called before one exists;
// PaintAppIcon and AppIconSvg use no pixmap.
QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(PaintAppIcon(size)));
    return icon;
}

QImage PaintStartStrip(int scale) {
    return PaintStrip({QColor(92, 184, 92), QColor(38, 128, 52), QColor(28, 96, 40),
                       QColor(255, 255, 255), Glyph::Play, "&Start"},
                      scale);
}

QImage PaintStopStrip(int scale) {
    return PaintStrip({QColor(240, 180, 70), QColor(196, 124, 20), QColor(140, 86, 12),
                       QColor(255, 255, 255), Glyph::Square, "S&top"},
                      scale);
}

QImage PaintExitStrip(int scale) {
    return PaintStrip({QColor(226, 96, 86), QColor(176, 36, 36), QColor(128, 24, 24),
                       QColor(255, 255, 255), Glyph::Door, "E&xit"},
                      scale);
}

}  // namespace marvane::res
