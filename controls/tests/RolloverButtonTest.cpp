// The image button: what it paints in each state, how it sizes itself, and its help balloon.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <memory>

#include "controls/BalloonHelp.h"
#include "controls/BalloonPlatform.h"
#include "controls/RolloverButton.h"

namespace {

const QColor kKey(255, 0, 255);
const QColor kRest(0, 160, 0);
const QColor kHover(0, 0, 220);
const QColor kMark(0, 0, 0);

// Two images of 89 x 39: rest is green, hover is blue. Each has a black column at x = 20
// and a key-coloured hole at (40..49, 25..29) through which the button face shows.
QPixmap TwoImageStrip() {
    QImage strip(178, 39, QImage::Format_RGB32);
    QPainter p(&strip);
    for (int i = 0; i < 2; ++i) {
        const int left = i * 89;
        p.fillRect(left, 0, 89, 39, i == 0 ? kRest : kHover);
        p.fillRect(left + 20, 0, 1, 39, kMark);
        p.fillRect(left + 40, 25, 10, 5, kKey);
    }
    p.end();
    return QPixmap::fromImage(strip);
}

QColor PixelAt(QWidget* w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }

void SendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
               const QPoint& local) {
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QList<CBalloonHelp*> OpenBalloons() {
    QList<CBalloonHelp*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* b = qobject_cast<CBalloonHelp*>(w); b != nullptr && b->IsBalloonOpen()) {
            found << b;
        }
    }
    return found;
}

void FlushDeletes() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class RolloverButtonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void paintsImageForEachState();
    void stripDrawnForTwoPixelsAPointIsCutInItsOwnPixels();
    void disabledWithoutThirdImageDrawsNoPicture();
    void growsToImageKeepingCorner();
    void missingStripIsReported();
    void loadsStripFromFile();
    void rightClickShowsBalloonUntilRightRelease();
    void rightClickWithoutHelpShowsNothing();

private:
    std::unique_ptr<QWidget> window_;
    CRolloverButton* button_ = nullptr;
    marvane::BalloonPlatform savedPlatform_;
};

void RolloverButtonTest::init() {
    savedPlatform_ = marvane::BalloonPlatformServices();
    marvane::BalloonPlatformServices().translucentWindows = [] { return false; };
    marvane::BalloonPlatformServices().windowFading = [] { return false; };
    window_ = std::make_unique<QWidget>();
    window_->setGeometry(100, 100, 300, 200);
    button_ = new CRolloverButton(window_.get());
    button_->setGeometry(10, 10, 89, 39);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void RolloverButtonTest::cleanup() {
    window_.reset();
    FlushDeletes();
    marvane::BalloonPlatformServices() = savedPlatform_;
}

// A strip drawn at twice the size, for a screen of two pixels a point: the images are cut in
// its own pixels and shown at the button's size in points, with their marks in place.
void RolloverButtonTest::stripDrawnForTwoPixelsAPointIsCutInItsOwnPixels() {
    QImage strip(356, 78, QImage::Format_RGB32);
    QPainter p(&strip);
    for (int i = 0; i < 2; ++i) {
        const int left = i * 178;
        p.fillRect(left, 0, 178, 78, i == 0 ? kRest : kHover);
        p.fillRect(left + 40, 0, 2, 78, kMark);
    }
    p.end();
    QPixmap sharp = QPixmap::fromImage(strip);
    sharp.setDevicePixelRatio(2);
    QVERIFY(button_->SetImageStrip(sharp, 89, 39, kKey));
    QCOMPARE(button_->ImageCount(), 2);
    QVERIFY(button_->width() >= 89 && button_->height() >= 39);
    QCOMPARE(PixelAt(button_, 60, 20), kRest);
    QCOMPARE(PixelAt(button_, 20, 20), kMark);
}

void RolloverButtonTest::paintsImageForEachState() {
    QVERIFY(button_->SetImageStrip(TwoImageStrip(), 89, 39, kKey));
    QCOMPARE(button_->ImageCount(), 2);
    QVERIFY(button_->HasImages());

    // At rest: the left image, its mark at x = 20, the button face through the hole.
    QCOMPARE(PixelAt(button_, 60, 20), kRest);
    QCOMPARE(PixelAt(button_, 20, 20), kMark);
    const QColor hole = PixelAt(button_, 44, 27);
    QVERIFY(hole != kKey && hole != kRest);

    // Under the pointer: the right image.
    SendMouse(button_, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, QPoint(30, 20));
    QVERIFY(button_->IsHovered());
    QCOMPARE(PixelAt(button_, 60, 20), kHover);

    // Pressed: the picture moves one pixel right and down.
    button_->setDown(true);
    QCOMPARE(PixelAt(button_, 21, 20), kMark);
    QCOMPARE(PixelAt(button_, 20, 20), kHover);
    QVERIFY(PixelAt(button_, 45, 30) != kHover);  // the hole moved along
    button_->setDown(false);

    // Leaving ends the hover image.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button_, &leave);
    QVERIFY(!button_->IsHovered());
    QCOMPARE(PixelAt(button_, 60, 20), kRest);

    // Focus adds inverted dots inset by three pixels (89 x 39 button), on the picture.
    button_->clearFocus();
    QVERIFY(!button_->hasFocus());
    const QColor before = PixelAt(button_, 23, 3);
    button_->setFocus();
    QTRY_VERIFY(button_->hasFocus());
    const QColor focused = PixelAt(button_, 23, 3);
    QCOMPARE(focused.rgb() & 0xFFFFFFu, ~before.rgb() & 0xFFFFFFu);
    QCOMPARE(PixelAt(button_, 24, 3), before);  // every other pixel only
    QCOMPARE(PixelAt(button_, 23, 2), before);  // nothing outside the inset
}

void RolloverButtonTest::disabledWithoutThirdImageDrawsNoPicture() {
    QVERIFY(button_->SetImageStrip(TwoImageStrip(), 89, 39, kKey));
    button_->setEnabled(false);
    const QColor centre = PixelAt(button_, 60, 20);
    QVERIFY(centre != kRest && centre != kHover);
}

void RolloverButtonTest::growsToImageKeepingCorner() {
    button_->setGeometry(7, 9, 88, 30);
    QVERIFY(button_->SetImageStrip(TwoImageStrip(), 89, 39, kKey));
    QCOMPARE(button_->geometry(), QRect(7, 9, 89, 39));
    // A button that is already large enough keeps its size.
    button_->setGeometry(7, 9, 120, 50);
    QVERIFY(button_->SetImageStrip(TwoImageStrip(), 89, 39, kKey));
    QCOMPARE(button_->geometry(), QRect(7, 9, 120, 50));
}

void RolloverButtonTest::missingStripIsReported() {
    QVERIFY(!button_->SetImageStrip(QStringLiteral(":/no/such/strip.png"), 89, 39, kKey));
    QVERIFY(!button_->HasImages());
    // A strip narrower than one image holds none.
    QVERIFY(!button_->SetImageStrip(TwoImageStrip(), 200, 39, kKey));
    QVERIFY(!button_->HasImages());
    QCOMPARE(button_->size(), QSize(89, 39));
}

void RolloverButtonTest::loadsStripFromFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("strip.png");
    QVERIFY(TwoImageStrip().save(path));
    QVERIFY(button_->SetImageStrip(path, 89, 39, kKey));
    QCOMPARE(button_->ImageCount(), 2);
    QCOMPARE(PixelAt(button_, 60, 20), kRest);
}

void RolloverButtonTest::rightClickShowsBalloonUntilRightRelease() {
    button_->SetHelpText("Help", "Start running");
    const QPoint local(30, 20);
    SendMouse(button_, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, local);
    QList<CBalloonHelp*> balloons = OpenBalloons();
    QCOMPARE(balloons.size(), 1);
    QPointer<CBalloonHelp> balloon = balloons.first();
    QVERIFY(balloon->isVisible());
    QCOMPARE(balloon->windowTitle(), QString("Help"));
    QCOMPARE(balloon->TipPosition(), button_->mapToGlobal(local));
    QCOMPARE(QWidget::mouseGrabber(), balloon.data());

    // Moving the pointer, even far away, keeps it.
    SendMouse(window_.get(), QEvent::MouseMove, Qt::NoButton, Qt::RightButton, QPoint(290, 190));
    FlushDeletes();
    QVERIFY(balloon);

    // The release of the right button, wherever it lands, closes and deletes it.
    SendMouse(window_.get(), QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton,
              QPoint(290, 190));
    FlushDeletes();
    QVERIFY(balloon.isNull());
    QVERIFY(QWidget::mouseGrabber() == nullptr);
    QVERIFY(OpenBalloons().isEmpty());
}

void RolloverButtonTest::rightClickWithoutHelpShowsNothing() {
    SendMouse(button_, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(30, 20));
    QVERIFY(OpenBalloons().isEmpty());
    SendMouse(button_, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(30, 20));
}

QTEST_MAIN(RolloverButtonTest)
#include "RolloverButtonTest.moc"
