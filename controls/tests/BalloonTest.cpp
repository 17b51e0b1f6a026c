// How a help balloon shows, follows its anchor and closes, driven by synthesized events.
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QtTest>
#include <memory>

#include "controls/BalloonHelp.h"
#include "controls/BalloonPlatform.h"

namespace {

using B = CBalloonHelp;

// Delivers the event synchronously from the stack, so the application's event filters and the
// target have handled it by the time this returns; work they queue has not run yet. The local
// position is derived from the global one, so target must be non-null and already at its place on
// the screen.
void SendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, const QPoint& global) {
    // Held buttons describe the state after the event: a press includes its own button, while a
    // release or a move reports none held.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons();
    QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Mouse events on the balloon itself, at a point in its own widget coordinates.
void SendToBalloon(CBalloonHelp* balloon, QEvent::Type type, const QPoint& local) {
    SendMouse(balloon, type, Qt::LeftButton, balloon->mapToGlobal(local));
}

// Where a balloon point lies in the balloon widget (which may carry a shadow margin).
QPoint InWidget(CBalloonHelp* balloon, const QPoint& balloonPoint) {
    // BalloonRect() and geometry() are both global, so their difference is the margin to the left
    // of and above the balloon, and zero when the two coincide.
    return balloonPoint + balloon->BalloonRect().topLeft() - balloon->geometry().topLeft();
}

// Brings a requested close to its end. The first call runs queued work, which may close a balloon
// and post its deferred delete; the second asks for those deletes by type, because processEvents()
// on its own leaves them in the queue here. Swapped, the calls could leave a balloon closed but
// not yet deleted.
void FlushDeletes() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

// Qt Test runs init() and cleanup() around each test, and around each row where a _data() table
// exists, so a row gets a fresh owner window and its own service replacements. Balloons that
// should delete themselves live on the heap with BHS_AUTODELETE and are watched through a
// QPointer. Balloons on the stack must not carry that flag, and can still be questioned after they
// close.
class BalloonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void smallestBalloonTouchesAnchor();
    void showWithoutOwnerShowsNothing();
    void closesOnButtons_data();
    void closesOnButtons();
    void closeOnMoveKeepsWithinHoverDistance_data();
    void closeOnMoveKeepsWithinHoverDistance();
    void closeOnKey_data();
    void closeOnKey();
    void closeDelayEndsBalloon();
    void lingerTurnsFirstRequestIntoDelay_data();
    void lingerTurnsFirstRequestIntoDelay();
    void closeBox_data();
    void closeBox();
    void linkClick_data();
    void linkClick();
    void followsMovingAnchor();
    void fadingFollowsSystemSetting_data();
    void fadingFollowsSystemSetting();

private:
    // Receives the synthesized events and is the anchor window in followsMovingAnchor(). It is
    // placed at (100, 100) with 300 x 200 pixels, so a point such as (300, 250) falls on it.
    std::unique_ptr<QWidget> owner_;
    // Copy of the process-wide services, taken before init() replaces some of them.
    marvane::BalloonPlatform savedPlatform_;
    // URLs passed to the replaced openUrl service, in call order, so that the link tests can count
    // openings without starting a browser.
    QList<QUrl> opened_;
};

void BalloonTest::init() {
    savedPlatform_ = marvane::BalloonPlatformServices();
    opened_.clear();
    // The lambda captures this and must not outlive the test object; cleanup() overwrites it after
    // the run. Returning true reports the URL as opened.
    marvane::BalloonPlatformServices().openUrl = [this](const QUrl& url) {
        opened_ << url;
        return true;
    };
    // Fixed answers keep the results independent of the desktop the tests run on.
    // fadingFollowsSystemSetting() sets windowFading again for its own rows.
    marvane::BalloonPlatformServices().translucentWindows = [] { return false; };
    marvane::BalloonPlatformServices().windowFading = [] { return false; };
    owner_ = std::make_unique<QWidget>();
    owner_->setGeometry(100, 100, 300, 200);
    owner_->show();
    // Positions are mapped through this window, so it has to be on the screen first. If this check
    // fails, Qt Test does not run the test function.
    QVERIFY(QTest::qWaitForWindowExposed(owner_.get()));
}

void BalloonTest::cleanup() {
    // The order matters: the owner goes first, then pending events and deletes run while the
    // replaced services are still in place, and the real ones come back last. Restored earlier,
    // they could be reached by a late event.
    owner_.reset();
    FlushDeletes();
    marvane::BalloonPlatformServices() = savedPlatform_;
}

void BalloonTest::smallestBalloonTouchesAnchor() {
    const QPoint anchor(200, 150);
    {
        // No title, text, icon or close box: only margins and the tail are left.
        CBalloonHelp smallest;
        QVERIFY(smallest.CreateBalloon(QString(), QString(), anchor, B::BHS_NOFADE));
        QVERIFY(smallest.isVisible());
        // The client area is 0 x 8, just the gap under the empty title row. Margins of 8 on each
        // side make it 16 x 24, and the 20 rows of the tail bring the height to 44.
        QCOMPARE(smallest.BalloonRect().size(), QSize(16, 44));
        QCOMPARE(smallest.geometry(), smallest.BalloonRect());
    }
    CBalloonHelp balloon;
    QVERIFY(balloon.CreateBalloon("Help", "Start running", anchor, B::BHS_NOFADE));
    QCOMPARE(balloon.TipPosition(), anchor);
    // The tip pixel belongs to the window's shape; the rounded corners do not.
    const QPoint origin = balloon.BalloonRect().topLeft();
    const QSize size = balloon.BalloonRect().size();
    // The shape is in balloon coordinates, hence the subtraction of the global origin from the
    // anchor.
    QVERIFY(balloon.Shape().contains(anchor - origin));
    // With the tail at the top the body starts 20 rows down, so (0, 20) is its upper-left corner
    // pixel, not a point beside the tail.
    QVERIFY(!balloon.Shape().contains(QPoint(0, 20)));
    QVERIFY(!balloon.Shape().contains(QPoint(size.width() - 1, size.height() - 1)));
    QVERIFY(balloon.Shape().contains(balloon.ClientRect()));
    // A window is created once.
    QVERIFY(!balloon.CreateBalloon("Again", QString(), anchor, B::BHS_NOFADE));
}

void BalloonTest::showWithoutOwnerShowsNothing() {
    // With the test's window hidden and no window active, nothing is left to serve as the
    // balloon's owner.
    owner_->hide();
    QApplication::setActiveWindow(nullptr);
    CBalloonHelp::ShowHelpBalloon("Help", "Text", QPoint(10, 10), B::SystemIcon::Question,
                                  B::BHS_NOFADE);
    FlushDeletes();
    // The call above hands back nothing the test keeps, so a balloon would show up only in the
    // list of top-level widgets. Flushing first means that one already on its way out is not
    // counted.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        QVERIFY(qobject_cast<CBalloonHelp*>(w) == nullptr);
    }
}

void BalloonTest::closesOnButtons_data() {
    // The type of a column must match both the values streamed into it and the type in QFETCH,
    // which is why the rows cast the flags to unsigned.
    QTest::addColumn<unsigned>("options");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("press");
    QTest::addColumn<bool>("closes");
    const int l = Qt::LeftButton, m = Qt::MiddleButton, r = Qt::RightButton;
    QTest::newRow("left up") << unsigned(B::BHS_CLOSEONLEFTUP) << l << false << true;
    QTest::newRow("left down") << unsigned(B::BHS_CLOSEONLEFTDOWN) << l << true << true;
    QTest::newRow("middle up") << unsigned(B::BHS_CLOSEONMIDDLEUP) << m << false << true;
    QTest::newRow("middle down") << unsigned(B::BHS_CLOSEONMIDDLEDOWN) << m << true << true;
    QTest::newRow("right down") << unsigned(B::BHS_CLOSEONRIGHTDOWN) << r << true << true;
    // This row and the next each get one half wrong: first the right action with another button,
    // then the right button with the opposite action. Neither may close the balloon.
    QTest::newRow("right up, left released")
        << unsigned(B::BHS_CLOSEONRIGHTUP) << l << false << false;
    QTest::newRow("right up, right pressed")
        << unsigned(B::BHS_CLOSEONRIGHTUP) << r << true << false;
}

void BalloonTest::closesOnButtons() {
    QFETCH(unsigned, options);
    QFETCH(int, button);
    QFETCH(bool, press);
    QFETCH(bool, closes);
    QPointer<CBalloonHelp> balloon = new CBalloonHelp;
    QVERIFY(balloon->CreateBalloon("Title", "Text", QPoint(150, 150),
                                   options | B::BHS_NOFADE | B::BHS_AUTODELETE));
    // The event goes to the owner window, not to the balloon, so the balloon has to notice buttons
    // used elsewhere in the application.
    SendMouse(owner_.get(), press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease,
              Qt::MouseButton(button), QPoint(300, 250));
    // The close waits for the event to be delivered everywhere.
    QVERIFY(balloon->IsBalloonOpen());
    FlushDeletes();
    QCOMPARE(balloon.isNull(), closes);
    if (balloon) {
        // Rows that expect no close end their balloon here. That frees it and shows that a direct
        // request works whatever the button options say.
        balloon->RequestClose();
        FlushDeletes();
        QVERIFY(balloon.isNull());
    }
}

void BalloonTest::closeOnMoveKeepsWithinHoverDistance_data() {
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<bool>("closes");
    // The two axes are judged separately: (3, 3) is about 4.2 pixels from the start in a straight
    // line, yet the balloon stays. Only 4 along one axis closes it.
    QTest::newRow("3 in x and y") << QPoint(3, 3) << false;
    QTest::newRow("-3 in x and y") << QPoint(-3, -3) << false;
    QTest::newRow("4 in x") << QPoint(4, 0) << true;
    QTest::newRow("4 in y") << QPoint(0, -4) << true;
}

void BalloonTest::closeOnMoveKeepsWithinHoverDistance() {
    QFETCH(QPoint, offset);
    QFETCH(bool, closes);
    const QPoint launch(250, 220);
    // The offsets count from this point, so the cursor has to be there before the balloon is
    // created. Processing events now keeps a move caused by setPos() from arriving later and being
    // taken for the tested one.
    QCursor::setPos(launch);
    QCoreApplication::processEvents();
    CBalloonHelp balloon;
    QVERIFY(balloon.CreateBalloon("Title", "Text", QPoint(150, 150),
                                  B::BHS_CLOSEONMOVE | B::BHS_NOFADE));
    SendMouse(owner_.get(), QEvent::MouseMove, Qt::NoButton, launch + offset);
    QCoreApplication::processEvents();
    // Without BHS_AUTODELETE the object survives its own close, so its state can be read directly.
    QCOMPARE(balloon.IsBalloonOpen(), !closes);
    QCOMPARE(balloon.isVisible(), !closes);
}

void BalloonTest::closeOnKey_data() {
    QTest::addColumn<int>("type");
    QTest::newRow("key press") << int(QEvent::KeyPress);
    // Qt sends ShortcutOverride ahead of a key press, and when a shortcut then takes the key no
    // KeyPress follows. A balloon that watched for KeyPress alone would stay open in that case.
    QTest::newRow("key taken by a shortcut") << int(QEvent::ShortcutOverride);
}

void BalloonTest::closeOnKey() {
    QFETCH(int, type);
    QPointer<CBalloonHelp> balloon = new CBalloonHelp;
    QVERIFY(balloon->CreateBalloon("Title", "Text", QPoint(150, 150),
                                   B::BHS_CLOSEONKEY | B::BHS_NOFADE | B::BHS_AUTODELETE));
    SendMouse(owner_.get(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(300, 250));
    FlushDeletes();
    QVERIFY(balloon);  // the mouse does not close it
    QKeyEvent key(QEvent::Type(type), Qt::Key_A, Qt::AltModifier, "a");
    QApplication::sendEvent(owner_.get(), &key);
    FlushDeletes();
    QVERIFY(balloon.isNull());
}

void BalloonTest::closeDelayEndsBalloon() {
    QPointer<CBalloonHelp> balloon = new CBalloonHelp;
    // The last argument is the closing delay in milliseconds; no close request is made in this
    // test.
    QVERIFY(balloon->CreateBalloon("Title", "Text", QPoint(150, 150),
                                   B::BHS_NOFADE | B::BHS_AUTODELETE, nullptr, QString(), 60));
    QVERIFY(balloon->isVisible());
    // The macro keeps processing events, deferred deletes included, and returns as soon as the
    // pointer is null. The 5000 ms are an upper limit for slow machines, not a wait.
    QTRY_VERIFY_WITH_TIMEOUT(balloon.isNull(), 5000);
}

void BalloonTest::lingerTurnsFirstRequestIntoDelay_data() {
    QTest::addColumn<unsigned>("delay");
    QTest::newRow("with delay") << 60u;
    QTest::newRow("without delay") << 0u;
}

// Follows a lingering balloon through its two phases. At first it waits without a time limit; the
// first close request then uses up the linger and mouse options and starts the delay instead of
// closing. With a delay of 0 there is nothing to count down, so the balloon stays until a key
// closes it.
void BalloonTest::lingerTurnsFirstRequestIntoDelay() {
    QFETCH(unsigned, delay);
    QPointer<CBalloonHelp> balloon = new CBalloonHelp;
    QVERIFY(balloon->CreateBalloon("Title", "Text", QPoint(150, 150),
                                   B::BHS_LINGER | B::BHS_CLOSEONLEFTDOWN | B::BHS_CLOSEONKEY |
                                       B::BHS_NOFADE | B::BHS_AUTODELETE,
                                   nullptr, QString(), delay));
    // No countdown before the first close request.
    QTest::qWait(150);
    // 150 ms is well past the 60 ms delay, so a countdown begun at creation would have removed the
    // balloon by now.
    QVERIFY(balloon);

    SendMouse(owner_.get(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(300, 250));
    FlushDeletes();
    QVERIFY(balloon);
    // The first press clears these bits, which is why the next one has no effect. BHS_CLOSEONKEY
    // is left out of the mask because the key must still work below.
    QCOMPARE(balloon->Options() & (B::BHS_LINGER | B::BHS_CLOSEONMOUSE), 0u);
    // Further presses do nothing.
    SendMouse(owner_.get(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(300, 250));
    FlushDeletes();
    QVERIFY(balloon);

    if (delay > 0) {
        QTRY_VERIFY_WITH_TIMEOUT(balloon.isNull(), 5000);
    } else {
        // Again longer than the delay of the other row: the request must not have started a timer
        // of its own choosing.
        QTest::qWait(150);
        QVERIFY(balloon);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(owner_.get(), &key);
        FlushDeletes();
        QVERIFY(balloon.isNull());
    }
}

void BalloonTest::closeBox_data() {
    QTest::addColumn<bool>("releaseOnBox");
    QTest::newRow("released on the box") << true;
    QTest::newRow("released off the box") << false;
}

void BalloonTest::closeBox() {
    QFETCH(bool, releaseOnBox);
    CBalloonHelp balloon;
    QVERIFY(balloon.CreateBalloon("A title that is long enough", "Some text", QPoint(150, 150),
                                  B::BHS_CLOSEBOX | B::BHS_NOFADE, nullptr,
                                  "https://example.org/help"));
    const QRect box = balloon.CloseBoxRect();
    QVERIFY(!box.isEmpty());
    QVERIFY(balloon.ClientRect().contains(box));
    const QPoint onBox = InWidget(&balloon, box.center());
    // This point is 2 pixels inside the lower-left corner of the client area, away from the box
    // but on the part that acts as a link. A release here would open the link if the press had not
    // begun on the box.
    const QPoint offBox = InWidget(&balloon, balloon.ClientRect().bottomLeft() + QPoint(2, -2));

    SendToBalloon(&balloon, QEvent::MouseButtonPress, onBox);
    SendToBalloon(&balloon, QEvent::MouseMove, offBox);
    // The pointer leaves the box in both rows and comes back in one, so only the place of the
    // release decides, not whether the pointer stayed on the box in between.
    SendToBalloon(&balloon, QEvent::MouseMove, releaseOnBox ? onBox : offBox);
    SendToBalloon(&balloon, QEvent::MouseButtonRelease, releaseOnBox ? onBox : offBox);
    QCoreApplication::processEvents();
    QCOMPARE(balloon.IsBalloonOpen(), !releaseOnBox);
    QVERIFY(opened_.isEmpty());  // a release that belongs to the box never opens the link

    // A press and release off the box leaves it alone (and, with a link, opens the link).
    if (!releaseOnBox) {
        SendToBalloon(&balloon, QEvent::MouseButtonPress, offBox);
        SendToBalloon(&balloon, QEvent::MouseButtonRelease, offBox);
        QCOMPARE(opened_.size(), 1);
        // No events are processed before this check: a click on the link closes the balloon at
        // once, unlike the queued close in closesOnButtons().
        QVERIFY(!balloon.IsBalloonOpen());
    }
}

void BalloonTest::linkClick_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("opens");
    QTest::newRow("client area") << "client" << true;
    QTest::newRow("margin") << "margin" << false;
    QTest::newRow("tail") << "tail" << false;
}

void BalloonTest::linkClick() {
    QFETCH(QString, where);
    QFETCH(bool, opens);
    QPointer<CBalloonHelp> balloon = new CBalloonHelp;
    QVERIFY(balloon->CreateBalloon("Title", "Click here for more", QPoint(150, 150),
                                   B::BHS_NOFADE | B::BHS_AUTODELETE, nullptr,
                                   "https://example.org/more"));
    // The tail point below depends on this. In quadrant 1 the tail widens to the right from its
    // tip, so 9 rows down it reaches about 9 pixels to the right and an offset of 3 lies inside;
    // in quadrant 0 it would widen to the left.
    QCOMPARE(balloon->Quadrant(), 1);  // tail at the top, leaving near the left end
    const QRect client = balloon->ClientRect();
    const QPoint tip = balloon->TipPosition() - balloon->BalloonRect().topLeft();
    QPoint point;
    if (where == "client") point = client.center();
    // The client area starts 8 pixels in, so x = 3 is on the balloon but in its margin.
    if (where == "margin") point = QPoint(3, client.center().y());
    if (where == "tail") point = tip + QPoint(3, 9);
    // These two checks guard the test itself: the point has to be on the balloon, and inside the
    // client area exactly when a click should open the link.
    QVERIFY(balloon->Shape().contains(point));
    QCOMPARE(client.contains(point), opens);

    SendToBalloon(balloon, QEvent::MouseButtonPress, InWidget(balloon, point));
    SendToBalloon(balloon, QEvent::MouseButtonRelease, InWidget(balloon, point));
    FlushDeletes();
    QCOMPARE(opened_.size(), opens ? 1 : 0);
    if (opens) QCOMPARE(opened_.first(), QUrl("https://example.org/more"));
    QCOMPARE(balloon.isNull(), opens);
    // A balloon that ignored the click was not closed, so BHS_AUTODELETE has not freed it and the
    // test must.
    if (balloon) delete balloon.data();
}

void BalloonTest::followsMovingAnchor() {
    CBalloonHelp balloon;
    const QPoint anchor(40, 30);
    // With an anchor window given, the anchor is in that window's coordinates and moves with it;
    // without one it is a global position.
    QVERIFY(balloon.CreateBalloon("Title", "Text", anchor, B::BHS_NOFADE, owner_.get()));
    QCOMPARE(balloon.TipPosition(), owner_->mapToGlobal(anchor));
    const QPoint before = balloon.BalloonRect().topLeft();

    owner_->move(owner_->pos() + QPoint(30, 40));
    // The balloon may catch up only after the move event has been handled, so the comparison is
    // retried.
    QTRY_COMPARE(balloon.TipPosition(), owner_->mapToGlobal(anchor));
    // Moving by the same (30, 40) means that the balloon kept its tail side and was not pushed
    // back by a screen edge.
    QCOMPARE(balloon.BalloonRect().topLeft(), before + QPoint(30, 40));
    QCOMPARE(balloon.geometry().topLeft(), balloon.BalloonRect().topLeft());

    // Without an anchor window the balloon stays where it is.
    balloon.SetAnchor(balloon.TipPosition(), nullptr);
    // Read after SetAnchor(), so that any new placement made by that call is already included.
    const QPoint settled = balloon.BalloonRect().topLeft();
    owner_->move(owner_->pos() + QPoint(10, 10));
    QCoreApplication::processEvents();
    QCOMPARE(balloon.BalloonRect().topLeft(), settled);
}

void BalloonTest::fadingFollowsSystemSetting_data() {
    QTest::addColumn<bool>("effects");
    QTest::addColumn<bool>("platformFades");
    QTest::addColumn<unsigned>("options");
    // The part of BHS_NOFADE that Options() must show after creation: what the caller asked for
    // plus what the system rules out.
    QTest::addColumn<unsigned>("fadeBits");
    QTest::newRow("allowed") << true << true << 0u << 0u;
    // Only the fade-in is given up here, so the fade-out still runs and this row takes the waiting
    // branch at the end of the test.
    QTest::newRow("no fade-in asked")
        << true << true << unsigned(B::BHS_NOFADEIN) << unsigned(B::BHS_NOFADEIN);
    QTest::newRow("tool-tip effects off") << false << true << 0u << unsigned(B::BHS_NOFADE);
    QTest::newRow("window system cannot") << true << false << 0u << unsigned(B::BHS_NOFADE);
}

void BalloonTest::fadingFollowsSystemSetting() {
    QFETCH(bool, effects);
    QFETCH(bool, platformFades);
    QFETCH(unsigned, options);
    QFETCH(unsigned, fadeBits);
    // These settings belong to the whole application and would carry over into later rows, so they
    // are saved here and put back right after the balloon is created.
    const bool general = QApplication::isEffectEnabled(Qt::UI_General);
    const bool animate = QApplication::isEffectEnabled(Qt::UI_AnimateTooltip);
    const bool fade = QApplication::isEffectEnabled(Qt::UI_FadeTooltip);
    QApplication::setEffectEnabled(Qt::UI_General, effects);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, effects);
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, effects);
    marvane::BalloonPlatformServices().windowFading = [platformFades] { return platformFades; };

    QPointer<CBalloonHelp> balloon = new CBalloonHelp;
    QVERIFY(balloon->CreateBalloon("Title", "Text", QPoint(150, 150), options | B::BHS_AUTODELETE));
    QApplication::setEffectEnabled(Qt::UI_General, general);
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, animate);
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, fade);
    // The desktop settings are already restored, so the bits must have been settled during
    // CreateBalloon().
    QCOMPARE(balloon->Options() & B::BHS_NOFADE, fadeBits);

    balloon->RequestClose();
    FlushDeletes();
    // Without a fade-out one flush is enough to remove the balloon; with one, it has to outlive
    // the flush.
    if (fadeBits & B::BHS_NOFADEOUT) {
        QVERIFY(balloon.isNull());
    } else {
        // Fading out: still there, taking no more close requests, gone when the fade ends.
        QVERIFY(balloon);
        QVERIFY(balloon->IsBalloonOpen());
        balloon->RequestClose();
        QTRY_VERIFY_WITH_TIMEOUT(balloon.isNull(), 5000);
    }
}

// Widgets need a QApplication, which this macro creates before it runs the tests. The moc file is
// included because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(BalloonTest)
#include "BalloonTest.moc"
