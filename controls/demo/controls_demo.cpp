// A small window with the two image buttons and their help balloons, for trying the
// controls by hand and for taking the documentation screenshots:
//   controls-demo                    interactive
//   controls-demo --screenshot DIR   saves controls-button-*.png and controls-balloon-*.png
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "controls/BalloonHelp.h"
#include "controls/RolloverButton.h"

namespace {

// Marks the see-through pixels in the drawn strips; the same value has to go to SetImageStrip, or
// the marked pixels would show in this colour.
const QColor kKey(255, 0, 255);
constexpr int kImageWidth = 89;
constexpr int kImageHeight = 39;

enum class Picture { Start, Exit };

// One image: a round badge with a glyph and a word. Drawn anti-aliased on a transparent
// canvas, then laid on the key colour: see-through pixels become the key, edge pixels are
// blended with the button face so that no key-coloured fringe remains.
QImage DrawImage(Picture picture, int state, const QColor& face) {
    QImage canvas(kImageWidth, kImageHeight, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);

    // The state numbers follow the strip order that the button expects: 0 rest, 1 hover, 2
    // disabled.
    const bool hover = state == 1;
    const bool disabled = state == 2;
    QColor badge = picture == Picture::Start ? QColor(46, 150, 60) : QColor(200, 50, 45);
    if (hover) badge = badge.lighter(125);
    if (disabled) badge = QColor(165, 165, 165);
    // The half-pixel start lets the outline, one pixel wide and centred on the edge, fill whole
    // pixels: at 7.5 it covers 7 to 8.
    const QRectF circle(7.5, 7.5, 24, 24);
    QLinearGradient shade(circle.topLeft(), circle.bottomLeft());
    shade.setColorAt(0.0, badge.lighter(130));
    shade.setColorAt(1.0, badge.darker(115));
    p.setPen(QPen(badge.darker(150), 1.0));
    p.setBrush(shade);
    p.drawEllipse(circle);

    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    if (picture == Picture::Start) {
        QPainterPath play;
        play.moveTo(16.5, 13.0);
        play.lineTo(27.0, 19.5);
        play.lineTo(16.5, 26.0);
        play.closeSubpath();
        p.drawPath(play);
    } else {
        p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15.0, 15.0), QPointF(24.0, 24.0));
        p.drawLine(QPointF(24.0, 15.0), QPointF(15.0, 24.0));
    }

    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 1.1);
    font.setBold(true);
    p.setFont(font);
    QColor ink = hover ? QColor(20, 20, 20) : QColor(50, 50, 50);
    if (disabled) ink = QColor(140, 140, 140);
    p.setPen(ink);
    // The text starts at 37, clear of the badge that ends near 32, and its box is 49 wide, which
    // leaves 3 pixels free at the right.
    p.drawText(QRect(37, 0, kImageWidth - 40, kImageHeight), Qt::AlignLeft | Qt::AlignVCenter,
               picture == Picture::Start ? QStringLiteral("Start") : QStringLiteral("Exit"));
    // Painting must be finished before the canvas is read pixel by pixel below.
    p.end();

    // This format carries no alpha, so transparency has to be expressed by the key colour.
    QImage keyed(kImageWidth, kImageHeight, QImage::Format_RGB32);
    keyed.fill(kKey);
    QPainter k(&keyed);
    for (int y = 0; y < kImageHeight; ++y) {
        for (int x = 0; x < kImageWidth; ++x) {
            const QColor c = canvas.pixelColor(x, y);
            // Pixels that were never painted keep the key.
            if (c.alpha() == 0) continue;
            const double a = c.alphaF();
            // An ordinary blend over the face: a red of 50 at half alpha over a face red of 240
            // gives about 145. The result is opaque, so a smooth edge survives the key matching.
            keyed.setPixelColor(x, y,
                                QColor::fromRgbF(c.redF() * a + face.redF() * (1 - a),
                                                 c.greenF() * a + face.greenF() * (1 - a),
                                                 c.blueF() * a + face.blueF() * (1 - a)));
        }
    }
    k.end();
    return keyed;
}

QPixmap DrawStrip(Picture picture, const QColor& face) {
    QImage strip(3 * kImageWidth, kImageHeight, QImage::Format_RGB32);
    QPainter p(&strip);
    for (int state = 0; state < 3; ++state) {
        // The images land at x = 0, 89 and 178, the same steps in which SetImageStrip cuts them
        // out again.
        p.drawImage(state * kImageWidth, 0, DrawImage(picture, state, face));
    }
    p.end();
    return QPixmap::fromImage(strip);
}

// Lays out a hint above the two buttons, which are children of the window and deleted with it. The
// button pointers are public because TakeScreenshots drives them directly.
class DemoWindow : public QWidget {
public:
    DemoWindow() {
        setWindowTitle(QStringLiteral("Marvane controls"));
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(
            QStringLiteral("Point at a button to light it up.\nRight-click it and hold for help."));
        layout->addWidget(label);
        // The stretch takes the spare height and keeps the button row at the bottom; the one in
        // the row pushes the buttons to the right.
        layout->addStretch();
        auto* row = new QHBoxLayout;
        row->addStretch();
        // The badge edges are blended with this colour once, here; they are not redrawn if the
        // palette changes later.
        const QColor face = palette().color(QPalette::Button);
        start = new CRolloverButton(this);
        // Besides setting the pictures, this grows the button to at least 89 x 39.
        start->SetImageStrip(DrawStrip(Picture::Start, face), kImageWidth, kImageHeight, kKey);
        start->SetHelpText(QStringLiteral("Help"), QStringLiteral("Start running"));
        exit = new CRolloverButton(this);
        exit->SetImageStrip(DrawStrip(Picture::Exit, face), kImageWidth, kImageHeight, kKey);
        exit->SetHelpText(QStringLiteral("Help"), QStringLiteral("Exit program"));
        row->addWidget(start);
        row->addWidget(exit);
        layout->addLayout(row);
        QObject::connect(exit, &QPushButton::clicked, this, &QWidget::close);
        resize(360, 150);
    }

    CRolloverButton* start = nullptr;
    CRolloverButton* exit = nullptr;
};

// Waits in a local event loop instead of sleeping, so that windows are shown, moved and painted
// meanwhile.
void Settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The file name's suffix selects the image format. Written paths go to standard output and
// failures to standard error.
bool Save(const QPixmap& shot, const QString& dir, const QString& name) {
    const QString path = QDir(dir).filePath(name);
    if (!shot.save(path)) {
        std::fprintf(stderr, "controls-demo: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Reads the screen itself, since a balloon is a window of its own and would be missing from a grab
// of the demo window. The area is first clipped to the primary screen.
QPixmap GrabScreen(const QRect& wanted) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = wanted.intersected(screen->geometry());
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

// Takes the pictures in a fixed order, as each step builds on the window position and button state
// left by the one before. Returns the exit code: 0 when all files were written, otherwise 1.
int TakeScreenshots(DemoWindow& window, const QString& dir) {
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "controls-demo: cannot create %s\n", qPrintable(dir));
        return 1;
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    window.move(screen.topLeft() + QPoint(40, 40));
    window.show();
    window.activateWindow();
    // Gives the Start button the focus, so its dotted rectangle is drawn whenever the window is
    // active.
    window.start->setFocus();
    Settle(300);

    // The button row with some of the window around it.
    const QRect buttons = window.start->geometry().united(window.exit->geometry());
    const QRect area = buttons.adjusted(-12, -12, 12, 12);
    // grab renders the widgets themselves, so other windows lying on top don't show up in the
    // picture.
    bool ok = Save(window.grab(area), dir, "controls-button-rest.png");

    const QPoint inside(30, 20);
    // The real pointer may be anywhere, so the hover state is brought about by a made-up enter
    // event. It carries the same point relative to the button, the window and the screen.
    QEnterEvent enter(QPointF(inside), QPointF(window.start->mapTo(&window, inside)),
                      QPointF(window.start->mapToGlobal(inside)));
    QApplication::sendEvent(window.start, &enter);
    // Save stands before ok, so an earlier failure is remembered but does not skip the remaining
    // pictures.
    ok = Save(window.grab(area), dir, "controls-button-hover.png") && ok;

    // setDown only changes the look and emits no click. The hover is still on, so this picture
    // shows the lit image shifted by one pixel.
    window.start->setDown(true);
    ok = Save(window.grab(area), dir, "controls-button-pressed.png") && ok;
    window.start->setDown(false);
    QEvent leave(QEvent::Leave);
    // Undoes the made-up enter; otherwise the button could stay lit in the balloon pictures.
    QApplication::sendEvent(window.start, &leave);

    // Upper-left quarter: the program's own help balloon, hanging below the pointer.
    {
        auto* balloon = new CBalloonHelp;
        balloon->SetScaledIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion),
                               18, 18);
        balloon->CreateBalloon(QStringLiteral("Help"), QStringLiteral("Start running"),
                               window.start->mapToGlobal(QPoint(40, 24)),
                               CBalloonHelp::BHS_NOFADE | CBalloonHelp::BHS_AUTODELETE);
        Settle(400);
        // Covers window and balloon together with 16 pixels around them. The balloon's geometry is
        // read after the wait and before RequestClose, after which the pointer is not used again.
        const QRect shot =
            window.frameGeometry().united(balloon->geometry()).adjusted(-16, -16, 16, 16);
        ok = Save(GrabScreen(shot), dir, "controls-balloon-upper-left.png") && ok;
        balloon->RequestClose();
        Settle(100);
    }

    // Lower-right quarter: a balloon with a close box and a longer text stands above its
    // anchor and opens to the left.
    window.move(screen.bottomRight() - QPoint(window.width() + 200, window.height() + 60));
    // The move has to take effect first, because the balloon's anchor below is computed from the
    // button's new screen position.
    Settle(300);
    {
        auto* balloon = new CBalloonHelp;
        balloon->SetScaledIcon(
            QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation), 18, 18);
        balloon->CreateBalloon(
            QStringLiteral("Exit program"),
            QStringLiteral("Stores the settings and closes the window. A run that is under "
                           "way finishes the file it is working on and stops there; files "
                           "not yet started are left untouched, and no output is ever left "
                           "half-written."),
            window.exit->mapToGlobal(QPoint(44, 12)),
            CBalloonHelp::BHS_CLOSEBOX | CBalloonHelp::BHS_NOFADE | CBalloonHelp::BHS_AUTODELETE);
        Settle(400);
        const QRect shot =
            window.frameGeometry().united(balloon->geometry()).adjusted(-16, -16, 16, 16);
        ok = Save(GrabScreen(shot), dir, "controls-balloon-lower-right.png") && ok;
        balloon->RequestClose();
        Settle(100);
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Let balloons fade where the window system can.
    QApplication::setEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip);
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip);

    DemoWindow window;
    const QStringList args = QCoreApplication::arguments();
    // indexOf gives -1 when the option is absent, and the demo then runs interactively.
    const qsizetype at = args.indexOf(QStringLiteral("--screenshot"));
    if (at >= 0) {
        if (at + 1 >= args.size()) {
            std::fprintf(stderr, "usage: controls-demo [--screenshot DIR]\n");
            // Exit code 2 stands for a wrong command line, as opposed to 1 for pictures that could
            // not be saved.
            return 2;
        }
        // app.exec() is not needed on this path, as the waits in TakeScreenshots run their own
        // event loops.
        return TakeScreenshots(window, args.at(at + 1));
    }
    window.show();
    return app.exec();
}
