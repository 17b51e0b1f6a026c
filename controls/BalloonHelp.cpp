/*
 * Shows a help balloon as a frameless Qt tool-tip window, from measuring its text to closing it.
 * CreateBalloon stores the content, creates the native window and shows it; before that, setters
 * only store values, because UpdatePlacement does nothing until life_.windowExists is set.
 * UpdatePlacement measures the title row and body with the same functions that paint them, has the
 * geometry helpers place the balloon, and derives the window's shape and shadow from the result.
 * Observed events, the timer, clicks and close events lead to RequestClose, which may linger or
 * fade before FinishClose hides the window and drops the observers. The flags in life_ keep these
 * paths from running twice.
 */
#include "controls/BalloonHelp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWindow>
#include <algorithm>
#include <climits>

#include "controls/BalloonPlatform.h"
#include "controls/BalloonRules.h"
#include "controls/ColourKey.h"

using marvane::GeoRect;
using marvane::GeoSize;

namespace {

// Close box looks, kept in the bit values of the classic frame-control states so that
// "pushed" doubles as the flag that the left button went down on the box.
constexpr unsigned kCloseBoxFlat = 0x4000;
constexpr unsigned kCloseBoxHot = 0x1000;
constexpr unsigned kCloseBoxPushed = 0x0200;

constexpr int kFadeMilliseconds = 200;

QRect ToQRect(const GeoRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

GeoSize ToGeo(const QSize& s) { return {s.width(), s.height()}; }

// The owner a balloon without a parent hangs on: the active window, else any shown
// top-level window that is not itself a pop-up help window.
QWidget* SafeOwner(QWidget* parent) {
    if (parent != nullptr) return parent->window();
    if (QWidget* active = QApplication::activeWindow()) return active;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->isVisible() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup) {
            return w;
        }
    }
    // With no window to hang on, CreateBalloon returns false.
    return nullptr;
}

QStyle::StandardPixmap StandardPixmapFor(CBalloonHelp::SystemIcon icon) {
    switch (icon) {
        case CBalloonHelp::SystemIcon::Information:
            return QStyle::SP_MessageBoxInformation;
        case CBalloonHelp::SystemIcon::Warning:
            return QStyle::SP_MessageBoxWarning;
        case CBalloonHelp::SystemIcon::Critical:
            return QStyle::SP_MessageBoxCritical;
        default:
            return QStyle::SP_MessageBoxQuestion;
    }
}

}  // namespace

CBalloonHelp::CBalloonHelp() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    const QPalette tip = QToolTip::palette();
    m_backColor = tip.color(QPalette::Inactive, QPalette::ToolTipBase);
    m_textColor = tip.color(QPalette::Inactive, QPalette::ToolTipText);
    // A one-pixel region stands in for the shape until the first placement, so UpdatePlacement
    // finds a difference there and applies the real mask or shadow.
    m_region = QRegion(0, 0, 1, 1);
    // The balloon appears without becoming the active window, so typing keeps going to the window
    // the user was working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without tracking, Qt reports moves only while a button is held, and the close box could not
    // light up under a passing pointer.
    setMouseTracking(true);
    connect(&closeTimer_, &QTimer::timeout, this, &CBalloonHelp::OnTimer);
}

CBalloonHelp::~CBalloonHelp() {
    // The balloon may be destroyed while still up or half faded, so everything it holds outside
    // itself is given back here: the pointer grab, if it is still ours, and the application-wide
    // event filter.
    if (fade_ != nullptr) fade_->stop();
    if (life_.holdsCapture && mouseGrabber() == this) releaseMouse();
    RemoveMouseHook();
    RemoveKeyboardHook();
    RemoveAnchorHook();
}

// Shows a balloon that nobody has to keep a pointer to: it lives on the heap, and the added
// BHS_AUTODELETE makes FinishClose delete it. If creation fails, FinishClose will not run for it,
// so it is deleted on the spot.
void CBalloonHelp::ShowHelpBalloon(const QString& title, const QString& text, const QPoint& anchor,
                                   SystemIcon icon, unsigned options, QWidget* parent,
                                   const QString& link, unsigned closeDelay) {
    auto* balloon = new CBalloonHelp;
    if (icon != SystemIcon::None) {
        QStyle* style = QApplication::style();
        const int smallIcon = style->pixelMetric(QStyle::PM_SmallIconSize);
        const QSize button = marvane::CaptionButtonSize(style);
        // The icon gets the larger of the small icon size and the caption button size in each
        // direction, so it is no smaller than the close box beside it. A 16 x 16 small icon next
        // to an 18 x 17 button is scaled to 18 x 17.
        const int width = std::max(smallIcon, button.width());
        const int height = std::max(smallIcon, button.height());
        const QIcon systemIcon = style->standardIcon(StandardPixmapFor(icon));
        if (!systemIcon.isNull()) balloon->SetScaledIcon(systemIcon, width, height);
    }
    if (!balloon->CreateBalloon(title, text, anchor, options | BHS_AUTODELETE, parent, link,
                                closeDelay)) {
        delete balloon;  // its destructor removes whatever observers it had set up
    }
}

// Returns false if this object already made its window, if no owner is found or if the native
// window cannot be created. life_.created is set only once the window exists and is not cleared on
// closing, so one object shows one balloon. The order matters: flags and attributes come before
// create(), placement before showing, and the pointer grab last.
bool CBalloonHelp::CreateBalloon(const QString& title, const QString& text, const QPoint& anchor,
                                 unsigned options, QWidget* parent, const QString& link,
                                 unsigned closeDelay, const QIcon& icon) {
    if (life_.created) return false;
    m_text = text;
    SetAnchor(anchor, parent);
    m_options = options;
    m_link = link;
    m_closeDelay = closeDelay;
    if (!icon.isNull()) SetBalloonIcon(icon);

    QWidget* owner = SafeOwner(parent);
    if (owner == nullptr) return false;

    // Fonts chosen earlier are kept; otherwise the application font is used, in bold for the
    // title. They must be settled before UpdatePlacement measures the text.
    if (!fontsSet_) {
        m_textFont = QApplication::font();
        m_titleFont = m_textFont;
        m_titleFont.setWeight(QFont::Bold);
        fontsSet_ = true;
    }

    marvane::BalloonPlatform& platform = marvane::BalloonPlatformServices();
    surface_.translucent = platform.translucentWindows && platform.translucentWindows();
    const bool canFade = platform.windowFading && platform.windowFading();
    // Fading depends on both Qt tool-tip effects being enabled and on the platform being able to
    // fade windows. The options are adjusted here, before ShowBalloon and RequestClose read the
    // fade flags.
    m_options = marvane::OptionsWithSystemFading(
        m_options, QApplication::isEffectEnabled(Qt::UI_AnimateTooltip) &&
                       QApplication::isEffectEnabled(Qt::UI_FadeTooltip) && canFade);

    Qt::WindowFlags flags = Qt::ToolTip | Qt::FramelessWindowHint;
    if (m_options & BHS_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    // A see-through balloon paints its own shadow that follows its outline; the window
    // system's rectangular one would not.
    if ((m_options & BHS_NOSHADOW) || surface_.translucent) flags |= Qt::NoDropShadowWindowHint;
    setWindowFlags(flags);
    // Translucency has to be requested before the native window is created. The shadow margins are
    // set here too, since UpdatePlacement enlarges the window by them; without a painted shadow
    // they keep their initial value.
    if (surface_.translucent) {
        setAttribute(Qt::WA_TranslucentBackground);
        if (!(m_options & BHS_NOSHADOW)) surface_.shadowMargins = marvane::BalloonShadowMargins();
    } else {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    setWindowTitle(title);
    // A provisional size for creating the window; UpdatePlacement replaces it before anything is
    // shown.
    setGeometry(0, 0, 10, 10);
    // Creates the native window without showing it, so that windowHandle() is available for the
    // transient parent below.
    create();
    if (windowHandle() == nullptr) return false;
    // An owner whose native window does not exist yet has no handle; the balloon is then shown
    // without a transient parent.
    if (QWindow* ownerWindow = owner->windowHandle()) {
        windowHandle()->setTransientParent(ownerWindow);
    }
    life_.created = true;
    life_.windowExists = true;

    UpdatePlacement();

    if (m_options & BHS_CLOSEONMOUSE) {
        // The pointer's starting point is recorded before the observer goes in, because
        // eventFilter passes it along with later moves to decide whether the pointer has gone far
        // enough.
        m_launchCursor = QCursor::pos();
        InstallMouseHook();
    }
    if (m_options & BHS_CLOSEONKEY) InstallKeyboardHook();
    ShowBalloon();
    // The window system grants a pointer grab only to a shown window, so the capture that
    // lets a release outside the program's windows reach us is taken after showing.
    if (marvane::WantsCaptureForRelease(m_options) && mouseGrabber() == nullptr) {
        // Taken only when no other widget has the grab. holdsCapture records that it was ours, so
        // that closing gives back this grab and leaves a foreign one alone.
        grabMouse();
        life_.holdsCapture = true;
    }
    return true;
}

// With a widget, point is in that widget's coordinates and the balloon follows the widget's moves;
// without one, it is a screen position and nothing is watched. If the balloon is already up, it
// moves at once.
void CBalloonHelp::SetAnchor(const QPoint& point, QWidget* anchorWidget) {
    m_anchorPoint = point;
    m_anchorWnd = anchorWidget;
    if (anchorWidget != nullptr) {
        InstallAnchorHook();
    } else {
        RemoveAnchorHook();
    }
    if (life_.windowExists) UpdatePlacement();
}

// The old picture is cleared first, so a null icon removes it. The balloon is then measured again,
// because the icon changes the size of the title row.
void CBalloonHelp::SetBalloonIcon(const QIcon& icon) {
    m_icon = QPixmap();
    if (!icon.isNull()) {
        const int side = style()->pixelMetric(QStyle::PM_SmallIconSize);
        m_icon = icon.pixmap(QSize(side, side));
    }
    if (life_.windowExists) UpdatePlacement();
}

void CBalloonHelp::SetBalloonIcon(const QPixmap& bitmap, const QBitmap& mask) {
    m_icon = QPixmap();
    if (!bitmap.isNull()) {
        QPixmap picture = bitmap;
        if (!mask.isNull()) picture.setMask(mask);
        m_icon = picture;
    }
    if (life_.windowExists) UpdatePlacement();
}

void CBalloonHelp::SetBalloonIcon(const QPixmap& bitmap, const QColor& key) {
    m_icon = QPixmap();
    if (!bitmap.isNull()) {
        m_icon = QPixmap::fromImage(marvane::ClearKeyColour(bitmap.toImage(), key));
        // The device pixel ratio is carried over because PaintTitleRow lays the icon out by its
        // device-independent size: a 32-pixel picture with ratio 2 takes 16 units, but would take
        // 32 if the ratio were lost.
        m_icon.setDevicePixelRatio(bitmap.devicePixelRatio());
    }
    if (life_.windowExists) UpdatePlacement();
}

// Scales an icon to exactly width x height, ignoring its proportions. At least 32 x 32 is asked
// for, so a small target is normally reduced from a larger picture: for 18 x 17 the icon is drawn
// at up to 32 x 32 and then shrunk. The background colour must be final by now, as it is mixed
// into the edge pixels.
void CBalloonHelp::SetScaledIcon(const QIcon& icon, int width, int height) {
    if (icon.isNull() || width <= 0 || height <= 0) return;
    // Draw the icon on the balloon's own background and use that colour as the key: the
    // smoothed edge pixels then blend into the balloon exactly.
    const QSize native = icon.actualSize(QSize(std::max(width, 32), std::max(height, 32)));
    if (native.isEmpty()) return;
    QImage canvas(native, QImage::Format_RGB32);
    canvas.fill(m_backColor);
    {
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(QPoint(0, 0), native));
    }
    const QImage scaled =
        canvas.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    SetBalloonIcon(QPixmap::fromImage(scaled), m_backColor);
}

// Before the window exists the delay is only stored, and ShowBalloon starts it later. On a visible
// balloon a new delay restarts the count from now, and 0 stops the timer, leaving the balloon up
// until something else closes it.
void CBalloonHelp::SetCloseDelay(unsigned milliseconds) {
    m_closeDelay = milliseconds;
    if (!life_.windowExists) return;
    if (milliseconds > 0) {
        // QTimer takes a signed int, so larger delays are capped: 3000000000 becomes 2147483647
        // milliseconds instead of turning negative.
        closeTimer_.start(static_cast<int>(std::min<unsigned>(milliseconds, INT_MAX)));
    } else {
        closeTimer_.stop();
    }
}

void CBalloonHelp::OnTimer() {
    // A QTimer repeats by default, so it is stopped by hand. This comes before RequestClose
    // because a lingering balloon may start the timer again there, and a later stop would cancel
    // that new delay.
    closeTimer_.stop();
    RequestClose();
}

// Common entry for closing. Requests are ignored once the window is gone or a close is under way.
// With BHS_LINGER set, a request changes the options and starts the close delay, and the balloon
// stays up. Otherwise closing is set first, which also silences eventFilter during the fade.
void CBalloonHelp::RequestClose() {
    if (!life_.windowExists || life_.closing) return;
    if (m_options & BHS_LINGER) {
        m_options = marvane::OptionsAfterLinger(m_options);
        SetCloseDelay(m_closeDelay);
        return;
    }
    life_.closing = true;
    closeTimer_.stop();
    // The grab is released before the fade, so the rest of the program gets the pointer back while
    // the balloon is still disappearing.
    if (life_.holdsCapture) {
        if (mouseGrabber() == this) releaseMouse();
        life_.holdsCapture = false;
    }
    if (!(m_options & BHS_NOFADEOUT) && isVisible()) {
        // Starting from the current opacity avoids a jump when the close interrupts the fade-in: a
        // balloon that has reached 0.4 goes from 0.4 to 0.
        StartFade(windowOpacity(), 0.0);
    } else {
        FinishClose();
    }
}

// Ends the balloon's life on screen. A second call returns at once, since windowExists is cleared
// on the first.
void CBalloonHelp::FinishClose() {
    if (!life_.windowExists) return;
    if (fade_ != nullptr) fade_->stop();
    hide();
    life_.windowExists = false;
    life_.closing = false;
    RemoveMouseHook();
    RemoveKeyboardHook();
    RemoveAnchorHook();
    // Deletion is deferred because this can run inside the balloon's own event handler or its
    // animation's finished signal, and both still use the object after we return.
    if (m_options & BHS_AUTODELETE) deleteLater();
}

// One animation object serves both directions and is created on first use. It is stopped before
// its values change, so a fade-out can take over from a running fade-in. Stopping it midway does
// not emit finished.
void CBalloonHelp::StartFade(qreal from, qreal to) {
    if (fade_ == nullptr) {
        fade_ = new QVariantAnimation(this);
        fade_->setDuration(kFadeMilliseconds);
        connect(fade_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { setWindowOpacity(v.toDouble()); });
        // Only a fade that ends a closing balloon finishes the close.
        connect(fade_, &QVariantAnimation::finished, this, [this] {
            if (life_.closing) FinishClose();
        });
    }
    fade_->stop();
    fade_->setStartValue(from);
    fade_->setEndValue(to);
    setWindowOpacity(from);
    fade_->start();
}

void CBalloonHelp::ShowBalloon() {
    if (!(m_options & BHS_NOFADEIN)) {
        // The window is made fully transparent before show(), otherwise it would flash up at full
        // opacity before the fade begins.
        setWindowOpacity(0.0);
        show();
        StartFade(0.0, 1.0);
    } else {
        show();
    }
    // The delay counts from the moment of showing, so it includes the fade-in: with 5000
    // milliseconds, the balloon is fully visible for about 4800. A lingering balloon gets no timer
    // until a close request comes.
    if (!(m_options & BHS_LINGER)) SetCloseDelay(m_closeDelay);
}

void CBalloonHelp::QueueClose() {
    // The close runs after the event that asked for it has been delivered everywhere,
    // so the balloon never disappears under an event that is still on its way.
    if (life_.closeQueued) return;
    // One user action can reach the filter several times, as Qt passes it through several objects;
    // the flag merges these into a single queued call. Without it, a lingering balloon could take
    // the repeats as further close requests.
    life_.closeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before RequestClose, so that a balloon that lingers can be asked to close
            // again by a later event.
            life_.closeQueued = false;
            RequestClose();
        },
        Qt::QueuedConnection);
}

void CBalloonHelp::closeEvent(QCloseEvent* event) {
    RequestClose();
    // A lingering balloon stays up after a close request, and so does a fading one
    // until its fade ends.
    if (life_.windowExists) {
        event->ignore();
    } else {
        event->accept();
    }
}

// ---------------------------------------------------------------------------------------
// Observers

void CBalloonHelp::UpdateEventFilter() {
    // The three observers share one filter on the application object. It is installed when the
    // first is wanted and removed when the last is gone, so removing one leaves the others
    // working, and repeated calls change nothing.
    const bool wanted = m_keyboardHook || m_mouseHook || m_anchorHook;
    if (wanted == filterInstalled_ || qApp == nullptr) return;
    if (wanted) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
    filterInstalled_ = wanted;
}

void CBalloonHelp::InstallKeyboardHook() {
    m_keyboardHook = true;
    UpdateEventFilter();
}

void CBalloonHelp::InstallMouseHook() {
    m_mouseHook = true;
    UpdateEventFilter();
}

void CBalloonHelp::InstallAnchorHook() {
    m_anchorHook = true;
    UpdateEventFilter();
}

void CBalloonHelp::RemoveKeyboardHook() {
    m_keyboardHook = false;
    UpdateEventFilter();
}

void CBalloonHelp::RemoveMouseHook() {
    m_mouseHook = false;
    UpdateEventFilter();
}

void CBalloonHelp::RemoveAnchorHook() {
    m_anchorHook = false;
    UpdateEventFilter();
}

// Watches the whole application's events while the balloon is up. It returns false on each path,
// so events go on to their receivers unchanged and the balloon merely reacts to them.
bool CBalloonHelp::eventFilter(QObject* watched, QEvent* event) {
    if (!life_.windowExists || life_.closing) return false;
    using marvane::PointerEvent;
    auto buttonEvent = [](Qt::MouseButton button, bool down) {
        switch (button) {
            case Qt::LeftButton:
                return down ? PointerEvent::LeftDown : PointerEvent::LeftUp;
            case Qt::RightButton:
                return down ? PointerEvent::RightDown : PointerEvent::RightUp;
            case Qt::MiddleButton:
                return down ? PointerEvent::MiddleDown : PointerEvent::MiddleUp;
            default:
                return PointerEvent::Other;
        }
    };
    switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseMove:
            if (m_mouseHook) {
                const QPoint now = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
                if (marvane::PointerEventCloses(m_options, PointerEvent::Move,
                                                {m_launchCursor.x(), m_launchCursor.y()},
                                                {now.x(), now.y()}, m_hoverDistance)) {
                    QueueClose();
                }
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonRelease:
            if (m_mouseHook) {
                const bool down = event->type() == QEvent::MouseButtonPress ||
                                  event->type() == QEvent::NonClientAreaMouseButtonPress;
                const PointerEvent pointer =
                    buttonEvent(static_cast<QMouseEvent*>(event)->button(), down);
                if (marvane::PointerEventCloses(m_options, pointer, {}, {}, m_hoverDistance)) {
                    QueueClose();
                }
            }
            break;
        // A key that triggers a shortcut arrives only as the shortcut check, never as a
        // key press, yet it is still a key the user pressed.
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            if (m_keyboardHook) QueueClose();
            break;
        case QEvent::Move:
            // The filter sees moves of all the program's objects, so the receiver is compared with
            // the anchor widget before the balloon is placed again.
            if (m_anchorHook && watched != nullptr && watched == m_anchorWnd.data()) {
                UpdatePlacement();
            }
            break;
        default:
            break;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Measuring and placement

QPoint CBalloonHelp::ScreenAnchor() const {
    if (m_anchorWnd) return m_anchorWnd->mapToGlobal(m_anchorPoint);
    return m_anchorPoint;
}

// Looks the work area up on first use and keeps it until UpdatePlacement empties it, so that
// painting does not query the screen each time.
GeoRect CBalloonHelp::WorkArea() {
    if (m_workArea.IsEmpty()) {
        const QRect area = marvane::NearestWorkArea(ScreenAnchor());
        // QRect::right() is the last pixel inside, while GeoRect wants one past it, hence left
        // plus width: a screen 1920 wide starting at 0 gives 1920, not 1919.
        m_workArea = {area.left(), area.top(), area.left() + area.width(),
                      area.top() + area.height()};
    }
    return m_workArea;
}

QSize CBalloonHelp::MeasureClient() {
    const QSize title = PaintTitleRow(nullptr, false);
    const QSize body = PaintBody(nullptr, 0, false);
    const GeoSize client = marvane::BalloonClientSize(ToGeo(title), ToGeo(body));
    return {client.width, client.height};
}

QSize CBalloonHelp::MeasureWindow() {
    const GeoSize window = marvane::BalloonWindowSize(ToGeo(MeasureClient()));
    return {window.width, window.height};
}

// Recomputes everything that depends on the content or the anchor: size, position, tail, shape and
// shadow. It must run after any change to these while the window exists.
void CBalloonHelp::UpdatePlacement() {
    if (!life_.windowExists) return;
    const QSize window = MeasureWindow();
    m_workArea = {};  // look the work area up afresh for where the anchor is now
    const GeoRect area = WorkArea();
    const QPoint anchor = ScreenAnchor();
    placement_ = marvane::PlaceBalloon(ToGeo(window), {anchor.x(), anchor.y()}, area);
    windowSize_ = window;

    const marvane::ShadowMargins& margins = surface_.shadowMargins;
    // The placement describes the balloon alone; the widget is larger by the shadow margins and
    // starts further up and left. With the balloon at (100, 50) and margins of 3 on the left and
    // top, the widget starts at (97, 47) and the balloon stays where it was placed.
    setGeometry(placement_.position.x - margins.left, placement_.position.y - margins.top,
                window.width() + margins.left + margins.right,
                window.height() + margins.top + margins.bottom);

    const QRegion shape = marvane::BalloonShape(placement_, windowSize_);
    // The mask and the blurred shadow are redone only when the outline changes, so a balloon that
    // merely follows its anchor is just moved. A translucent window needs no mask, since its
    // unpainted pixels are see-through.
    if (shape != m_region) {
        m_region = shape;
        if (!surface_.translucent) setMask(m_region.translated(BalloonOrigin()));
        RebuildShadow();
    }
    update();
}

void CBalloonHelp::RebuildShadow() {
    surface_.shadow = QImage();
    if (!surface_.translucent || (m_options & BHS_NOSHADOW)) return;
    surface_.shadow = marvane::BalloonShadow(placement_, windowSize_, surface_.shadowMargins);
}

// Screen rectangle of the balloon without the shadow margins, so it can be smaller than the
// widget's own geometry.
QRect CBalloonHelp::BalloonRect() const {
    return QRect(placement_.position.x, placement_.position.y, windowSize_.width(),
                 windowSize_.height());
}

QPoint CBalloonHelp::TipPosition() const {
    return QPoint(placement_.position.x + placement_.tail[1].x,
                  placement_.position.y + placement_.tail[1].y);
}

QRect CBalloonHelp::ClientRect() const {
    return ToQRect(marvane::BalloonClientRect(ToGeo(windowSize_), placement_.quadrant));
}

// The result is in balloon coordinates. Callers subtract the client's corner to test a client
// point, or add BalloonOrigin() to repaint the box in the widget. Without a close box the
// rectangle is null and contains no point.
QRect CBalloonHelp::CloseBoxRect() const {
    if (!(m_options & BHS_CLOSEBOX)) return QRect();
    const QRect client = ClientRect();
    const GeoRect box = marvane::CloseBoxRect({0, 0, client.width(), client.height()},
                                              ToGeo(marvane::CaptionButtonSize(style())));
    return ToQRect(box).translated(client.topLeft());
}

// Goes from widget to client coordinates by taking off the balloon's origin in the widget and then
// the client's corner. With an origin of (4, 4) and a client starting at (8, 28), the widget point
// (60, 50) becomes (48, 18).
QPoint CBalloonHelp::ToClient(const QPointF& widgetPoint) const {
    return widgetPoint.toPoint() - BalloonOrigin() - ClientRect().topLeft();
}

// ---------------------------------------------------------------------------------------
// Painting

void CBalloonHelp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (surface_.translucent) {
        if (!surface_.shadow.isNull()) painter.drawImage(0, 0, surface_.shadow);
    } else {
        // The window was declared opaque in CreateBalloon, so Qt does not clear it and the whole
        // rectangle has to be filled here.
        painter.fillRect(rect(), m_backColor);
    }
    // The two translations add up: the frame is drawn in balloon coordinates, then the content in
    // client coordinates, clipped so that it cannot spill over the edge.
    painter.translate(BalloonOrigin());
    PaintFrame(painter);
    const QRect client = ClientRect();
    painter.translate(client.topLeft());
    painter.setClipRect(QRect(QPoint(0, 0), client.size()));
    PaintClient(painter);
}

void CBalloonHelp::PaintFrame(QPainter& painter) {
    marvane::PaintBalloonFrame(painter, placement_, windowSize_, m_region, m_backColor, m_textColor,
                               (m_options & BHS_INSET) != 0);
}

void CBalloonHelp::PaintClient(QPainter& painter) {
    const QSize title = PaintTitleRow(&painter, true);
    // The gap is added even without a title row, matching BalloonClientSize: a row 16 high puts
    // the body at 24, an empty one puts it at 8.
    PaintBody(&painter, title.height() + marvane::BALLOON_ROW_GAP, true);
}

// Measures the title row and, if asked, draws it, so that both follow the same layout. The icon
// takes the left end, the close box the right, and the title is centred in between: in a client
// 200 wide with a 16-wide icon and an 18-wide button, it gets 16 to 182. While measuring, the
// client size may still be the previous one, which does no harm because left and right matter only
// for drawing.
QSize CBalloonHelp::PaintTitleRow(QPainter* painter, bool draw) {
    draw = draw && painter != nullptr;
    const QSize client = ClientRect().size();
    int left = 0;
    int right = client.width();
    marvane::TitleRowParts parts;

    if (!m_icon.isNull()) {
        const QSize size = m_icon.deviceIndependentSize().toSize();
        parts.hasIcon = true;
        parts.icon = ToGeo(size);
        if (draw) painter->drawPixmap(0, 0, m_icon);
        left += size.width();
    }
    if (m_options & BHS_CLOSEBOX) {
        const QSize button = marvane::CaptionButtonSize(style());
        parts.hasCloseBox = true;
        parts.closeBox = ToGeo(button);
        if (draw) {
            marvane::PaintCloseBox(
                *painter, QRect(right - button.width(), 0, button.width(), button.height()),
                (m_closeBoxState & kCloseBoxHot) != 0, (m_closeBoxState & kCloseBoxPushed) != 0,
                m_textColor);
        }
        right -= button.width();
    }
    const QString title = windowTitle();
    if (!title.isEmpty()) {
        const int flags = Qt::TextSingleLine | Qt::TextExpandTabs;
        const QFontMetrics metrics(m_titleFont, this);
        const QSize size = metrics.size(flags, title);
        parts.hasTitle = true;
        parts.title = ToGeo(size);
        if (draw) {
            painter->save();
            painter->setFont(m_titleFont);
            painter->setPen(m_textColor);
            painter->drawText(QRect(left, 0, std::max(0, right - left), size.height()),
                              flags | Qt::AlignHCenter | Qt::AlignTop, title);
            painter->restore();
        }
    }
    const GeoSize row = marvane::TitleRowSize(parts);
    return {row.width, row.height};
}

// Measures the body and, if asked, draws it at top. The text wraps at half the work area, so 1920
// gives 960, and the height of 1 << 20 leaves room for any number of lines in practice. The
// returned width is that of the wrapped text, so a short text makes a narrow balloon.
QSize CBalloonHelp::PaintBody(QPainter* painter, int top, bool draw) {
    if (m_text.isEmpty()) return {0, 0};
    draw = draw && painter != nullptr;
    const int wrap = marvane::BalloonWrapWidth(WorkArea().Width());
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;
    const QFontMetrics metrics(m_textFont, this);
    const QRect bounds = metrics.boundingRect(QRect(0, top, wrap, 1 << 20), flags, m_text);
    if (draw) {
        painter->save();
        painter->setFont(m_textFont);
        painter->setPen(m_textColor);
        // Drawn with the full wrap width rather than the measured one, so that the lines break
        // under the same limit as in the measurement.
        painter->drawText(QRect(0, top, wrap, bounds.height()), flags, m_text);
        painter->restore();
    }
    return {bounds.width(), bounds.height()};
}

// ---------------------------------------------------------------------------------------
// Mouse on the balloon itself

void CBalloonHelp::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && (m_options & BHS_CLOSEBOX)) {
        const QPoint point = ToClient(event->position());
        if (CloseBoxRect().translated(-ClientRect().topLeft()).contains(point)) {
            // The press on the box keeps the pointer's later events coming to us until
            // the release, wherever the pointer goes.
            m_closeBoxState |= kCloseBoxPushed;
            UpdateCloseBox(point);
        }
    }
    event->accept();
}

void CBalloonHelp::mouseMoveEvent(QMouseEvent* event) {
    UpdateCloseBox(ToClient(event->position()));
    event->accept();
}

// Keeps two things in one value: how the box looks and whether the press began on it. The pushed
// bit is taken out, the look worked out from the pointer, and the bit put back. Pressed on the
// box, the state is 0x1200; dragged off it becomes 0x4200, drawn flat but still remembering the
// press; dragged back it is 0x1200 again.
void CBalloonHelp::UpdateCloseBox(const QPoint& clientPoint) {
    if (!(m_options & BHS_CLOSEBOX)) return;
    const QRect box = CloseBoxRect().translated(-ClientRect().topLeft());
    const bool pushed = (m_closeBoxState & kCloseBoxPushed) != 0;
    m_closeBoxState &= ~kCloseBoxPushed;
    unsigned look = kCloseBoxFlat;
    if (box.contains(clientPoint)) look = pushed ? (kCloseBoxHot | kCloseBoxPushed) : kCloseBoxHot;
    if (look != m_closeBoxState) {
        m_closeBoxState = look;
        update(CloseBoxRect().translated(BalloonOrigin()));
    }
    // update() only schedules painting, so the restored bit is in place by the time the box is
    // drawn.
    if (pushed) m_closeBoxState |= kCloseBoxPushed;
}

void CBalloonHelp::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = ToClient(event->position());
    // A press that began on the box belongs to it until the release: letting go on the box closes
    // the balloon, letting go elsewhere cancels. Either way the function returns, so such a click
    // does not open the link.
    if ((m_options & BHS_CLOSEBOX) && (m_closeBoxState & kCloseBoxPushed)) {
        m_closeBoxState &= ~kCloseBoxPushed;
        update(CloseBoxRect().translated(BalloonOrigin()));
        if (CloseBoxRect().translated(-ClientRect().topLeft()).contains(point)) RequestClose();
        return;
    }
    // The whole client area acts as the link. The position has to be checked because, while the
    // balloon holds the pointer grab, releases far outside it arrive here too.
    if (!m_link.isEmpty() && QRect(QPoint(0, 0), ClientRect().size()).contains(point)) {
        const marvane::BalloonPlatform& platform = marvane::BalloonPlatformServices();
        if (platform.openUrl) platform.openUrl(QUrl::fromUserInput(m_link));
        RequestClose();
    }
}
