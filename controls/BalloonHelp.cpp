#include "controls/BalloonHelp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <vector>

#include "controls/BalloonPlatform.h"

using marvane::GeoPoint;
using marvane::GeoRect;
using marvane::GeoSize;

namespace {

// Close box looks, kept in the bit values of the classic frame-control states so that
// "pushed" doubles as the flag that the left button went down on the box.
constexpr unsigned kCloseBoxFlat = 0x4000;
constexpr unsigned kCloseBoxHot = 0x1000;
constexpr unsigned kCloseBoxPushed = 0x0200;

constexpr int kFadeMilliseconds = 200;
constexpr int kCornerDiameter = 24;

// Painted shadow: offset down and right, softened by three box-blur passes.
constexpr int kShadowOffsetX = 2;
constexpr int kShadowOffsetY = 3;
constexpr int kShadowBlurRadius = 2;
constexpr int kShadowBlurPasses = 3;
constexpr int kShadowSpread = kShadowBlurRadius * kShadowBlurPasses;
constexpr int kShadowAlpha = 96;

QRect ToQRect(const GeoRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

GeoSize ToGeo(const QSize& s) { return {s.width(), s.height()}; }

marvane::Rgb ToRgb(const QColor& c) { return {c.red(), c.green(), c.blue()}; }

QColor ToQColor(const marvane::Rgb& c) { return QColor(c.red, c.green, c.blue); }

// Pixels of a region that lie within thickness pixels of its outside, like a frame drawn
// inside the region's edge.
QRegion InnerBand(const QRegion& region, int thickness) {
    QRegion core = region;
    for (int k = 1; k <= thickness; ++k) {
        core &= region.translated(k, 0);
        core &= region.translated(-k, 0);
        core &= region.translated(0, k);
        core &= region.translated(0, -k);
    }
    return region - core;
}

void FillRegion(QPainter& painter, const QRegion& region, const QColor& colour) {
    for (const QRect& r : region) painter.fillRect(r, colour);
}

// One pass of a box blur over an alpha plane, along rows or along columns.
void BoxBlur(std::vector<int>& alpha, int width, int height, int radius, bool alongRows) {
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    std::vector<int> line(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> int& {
            return alongRows ? alpha[static_cast<size_t>(l) * width + i]
                             : alpha[static_cast<size_t>(i) * width + l];
        };
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            if (i >= 0 && i < length) sum += at(i);
        }
        for (int i = 0; i < length; ++i) {
            line[static_cast<size_t>(i)] = sum / window;
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0) sum -= at(out);
            if (in < length) sum += at(in);
        }
        for (int i = 0; i < length; ++i) at(i) = line[static_cast<size_t>(i)];
    }
}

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
    m_region = QRegion(0, 0, 1, 1);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    connect(&m_closeTimer, &QTimer::timeout, this, &CBalloonHelp::OnTimer);
}

CBalloonHelp::~CBalloonHelp() {
    if (m_fade != nullptr) m_fade->stop();
    if (m_holdsCapture && mouseGrabber() == this) releaseMouse();
    RemoveMouseHook();
    RemoveKeyboardHook();
    RemoveAnchorHook();
}

void CBalloonHelp::ShowHelpBalloon(const QString& title, const QString& text, const QPoint& anchor,
                                   SystemIcon icon, unsigned options, QWidget* parent,
                                   const QString& link, unsigned closeDelay) {
    auto* balloon = new CBalloonHelp;
    if (icon != SystemIcon::None) {
        QStyle* style = QApplication::style();
        const int smallIcon = style->pixelMetric(QStyle::PM_SmallIconSize);
        const QSize button = marvane::CaptionButtonSize(style);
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

bool CBalloonHelp::CreateBalloon(const QString& title, const QString& text, const QPoint& anchor,
                                 unsigned options, QWidget* parent, const QString& link,
                                 unsigned closeDelay, const QIcon& icon) {
    if (m_created) return false;
    m_text = text;
    SetAnchor(anchor, parent);
    m_options = options;
    m_link = link;
    m_closeDelay = closeDelay;
    if (!icon.isNull()) SetBalloonIcon(icon);

    QWidget* owner = SafeOwner(parent);
    if (owner == nullptr) return false;

    if (!m_fontsSet) {
        m_textFont = QApplication::font();
        m_titleFont = m_textFont;
        m_titleFont.setWeight(QFont::Bold);
        m_fontsSet = true;
    }

    marvane::BalloonPlatform& platform = marvane::BalloonPlatformServices();
    m_translucent = platform.translucentWindows && platform.translucentWindows();
    const bool canFade = platform.windowFading && platform.windowFading();
    if (!QApplication::isEffectEnabled(Qt::UI_AnimateTooltip) ||
        !QApplication::isEffectEnabled(Qt::UI_FadeTooltip) || !canFade) {
        m_options |= BHS_NOFADE;
    }

    Qt::WindowFlags flags = Qt::ToolTip | Qt::FramelessWindowHint;
    if (m_options & BHS_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    // A see-through balloon paints its own shadow that follows its outline; the window
    // system's rectangular one would not.
    if ((m_options & BHS_NOSHADOW) || m_translucent) flags |= Qt::NoDropShadowWindowHint;
    setWindowFlags(flags);
    if (m_translucent) {
        setAttribute(Qt::WA_TranslucentBackground);
        if (!(m_options & BHS_NOSHADOW)) {
            m_shadowLeft = std::max(0, kShadowSpread - kShadowOffsetX);
            m_shadowTop = std::max(0, kShadowSpread - kShadowOffsetY);
            m_shadowRight = kShadowSpread + kShadowOffsetX;
            m_shadowBottom = kShadowSpread + kShadowOffsetY;
        }
    } else {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    setWindowTitle(title);
    setGeometry(0, 0, 10, 10);
    create();
    if (windowHandle() == nullptr) return false;
    if (QWindow* ownerWindow = owner->windowHandle()) {
        windowHandle()->setTransientParent(ownerWindow);
    }
    m_created = true;
    m_windowExists = true;

    UpdatePlacement();

    if (m_options & BHS_CLOSEONMOUSE) {
        m_launchCursor = QCursor::pos();
        InstallMouseHook();
    }
    if (m_options & BHS_CLOSEONKEY) InstallKeyboardHook();
    ShowBalloon();
    // The window system grants a pointer grab only to a shown window, so the capture that
    // lets a release outside the program's windows reach us is taken after showing.
    if ((m_options & (BHS_CLOSEONLEFTUP | BHS_CLOSEONMIDDLEUP | BHS_CLOSEONRIGHTUP)) &&
        mouseGrabber() == nullptr) {
        grabMouse();
        m_holdsCapture = true;
    }
    return true;
}

void CBalloonHelp::SetAnchor(const QPoint& point, QWidget* anchorWidget) {
    m_anchorPoint = point;
    m_anchorWnd = anchorWidget;
    if (anchorWidget != nullptr) {
        InstallAnchorHook();
    } else {
        RemoveAnchorHook();
    }
    if (m_windowExists) UpdatePlacement();
}

void CBalloonHelp::SetBalloonIcon(const QIcon& icon) {
    m_icon = QPixmap();
    if (!icon.isNull()) {
        const int side = style()->pixelMetric(QStyle::PM_SmallIconSize);
        m_icon = icon.pixmap(QSize(side, side));
    }
    if (m_windowExists) UpdatePlacement();
}

void CBalloonHelp::SetBalloonIcon(const QPixmap& bitmap, const QBitmap& mask) {
    m_icon = QPixmap();
    if (!bitmap.isNull()) {
        QPixmap picture = bitmap;
        if (!mask.isNull()) picture.setMask(mask);
        m_icon = picture;
    }
    if (m_windowExists) UpdatePlacement();
}

void CBalloonHelp::SetBalloonIcon(const QPixmap& bitmap, const QColor& key) {
    m_icon = QPixmap();
    if (!bitmap.isNull()) {
        QImage image = bitmap.toImage().convertToFormat(QImage::Format_ARGB32);
        const QRgb keyRgb = key.rgb() & 0x00FFFFFFu;
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if ((row[x] & 0x00FFFFFFu) == keyRgb) row[x] = 0;
            }
        }
        m_icon = QPixmap::fromImage(image);
        m_icon.setDevicePixelRatio(bitmap.devicePixelRatio());
    }
    if (m_windowExists) UpdatePlacement();
}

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

void CBalloonHelp::SetCloseDelay(unsigned milliseconds) {
    m_closeDelay = milliseconds;
    if (!m_windowExists) return;
    if (milliseconds > 0) {
        m_closeTimer.start(static_cast<int>(std::min<unsigned>(milliseconds, INT_MAX)));
    } else {
        m_closeTimer.stop();
    }
}

void CBalloonHelp::OnTimer() {
    m_closeTimer.stop();
    RequestClose();
}

void CBalloonHelp::RequestClose() {
    if (!m_windowExists || m_closing) return;
    if (m_options & BHS_LINGER) {
        m_options &= ~static_cast<unsigned>(BHS_LINGER | BHS_CLOSEONMOUSE);
        SetCloseDelay(m_closeDelay);
        return;
    }
    m_closing = true;
    m_closeTimer.stop();
    if (m_holdsCapture) {
        if (mouseGrabber() == this) releaseMouse();
        m_holdsCapture = false;
    }
    if (!(m_options & BHS_NOFADEOUT) && isVisible()) {
        StartFade(windowOpacity(), 0.0);
    } else {
        FinishClose();
    }
}

void CBalloonHelp::FinishClose() {
    if (!m_windowExists) return;
    if (m_fade != nullptr) m_fade->stop();
    hide();
    m_windowExists = false;
    m_closing = false;
    RemoveMouseHook();
    RemoveKeyboardHook();
    RemoveAnchorHook();
    if (m_options & BHS_AUTODELETE) deleteLater();
}

void CBalloonHelp::StartFade(qreal from, qreal to) {
    if (m_fade == nullptr) {
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(kFadeMilliseconds);
        connect(m_fade, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { setWindowOpacity(v.toDouble()); });
        // Only a fade that ends a closing balloon finishes the close.
        connect(m_fade, &QVariantAnimation::finished, this, [this] {
            if (m_closing) FinishClose();
        });
    }
    m_fade->stop();
    m_fade->setStartValue(from);
    m_fade->setEndValue(to);
    setWindowOpacity(from);
    m_fade->start();
}

void CBalloonHelp::ShowBalloon() {
    if (!(m_options & BHS_NOFADEIN)) {
        setWindowOpacity(0.0);
        show();
        StartFade(0.0, 1.0);
    } else {
        show();
    }
    if (!(m_options & BHS_LINGER)) SetCloseDelay(m_closeDelay);
}

void CBalloonHelp::QueueClose() {
    // The close runs after the event that asked for it has been delivered everywhere,
    // so the balloon never disappears under an event that is still on its way.
    if (m_closeQueued) return;
    m_closeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_closeQueued = false;
            RequestClose();
        },
        Qt::QueuedConnection);
}

void CBalloonHelp::closeEvent(QCloseEvent* event) {
    RequestClose();
    // A lingering balloon stays up after a close request, and so does a fading one
    // until its fade ends.
    if (m_windowExists) {
        event->ignore();
    } else {
        event->accept();
    }
}

// ---------------------------------------------------------------------------------------
// Observers

void CBalloonHelp::UpdateEventFilter() {
    const bool wanted = m_keyboardHook || m_mouseHook || m_anchorHook;
    if (wanted == m_filterInstalled || qApp == nullptr) return;
    if (wanted) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
    m_filterInstalled = wanted;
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

bool CBalloonHelp::eventFilter(QObject* watched, QEvent* event) {
    if (!m_windowExists || m_closing) return false;
    auto buttonBit = [](Qt::MouseButton button, bool down) -> unsigned {
        switch (button) {
            case Qt::LeftButton:
                return down ? BHS_CLOSEONLEFTDOWN : BHS_CLOSEONLEFTUP;
            case Qt::RightButton:
                return down ? BHS_CLOSEONRIGHTDOWN : BHS_CLOSEONRIGHTUP;
            case Qt::MiddleButton:
                return down ? BHS_CLOSEONMIDDLEDOWN : BHS_CLOSEONMIDDLEUP;
            default:
                return 0;
        }
    };
    switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseMove:
            if (m_mouseHook && (m_options & BHS_CLOSEONMOVE)) {
                const QPoint now = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
                if (marvane::PointerLeftLaunch({m_launchCursor.x(), m_launchCursor.y()},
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
                const unsigned bit = buttonBit(static_cast<QMouseEvent*>(event)->button(), down);
                if (m_options & bit) QueueClose();
            }
            break;
        // A key that triggers a shortcut arrives only as the shortcut check, never as a
        // key press, yet it is still a key the user pressed.
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            if (m_keyboardHook) QueueClose();
            break;
        case QEvent::Move:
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

GeoRect CBalloonHelp::WorkArea() {
    if (m_workArea.IsEmpty()) {
        const QRect area = marvane::NearestWorkArea(ScreenAnchor());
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

void CBalloonHelp::UpdatePlacement() {
    if (!m_windowExists) return;
    const QSize window = MeasureWindow();
    m_workArea = {};  // look the work area up afresh for where the anchor is now
    const GeoRect area = WorkArea();
    const QPoint anchor = ScreenAnchor();
    m_placement = marvane::PlaceBalloon(ToGeo(window), {anchor.x(), anchor.y()}, area);
    m_windowSize = window;

    setGeometry(m_placement.position.x - m_shadowLeft, m_placement.position.y - m_shadowTop,
                window.width() + m_shadowLeft + m_shadowRight,
                window.height() + m_shadowTop + m_shadowBottom);

    const QRegion shape = BuildShape();
    if (shape != m_region) {
        m_region = shape;
        if (!m_translucent) setMask(m_region.translated(BalloonOrigin()));
        RebuildShadow();
    }
    update();
}

namespace {

// Outline through the centres of the edge pixels: filled and stroked one pixel wide it
// covers the balloon's pixels exactly, with smooth corners and tail.
QPainterPath OutlinePath(const marvane::BalloonPlacement& placement, QSize window) {
    const GeoRect& body = placement.body;
    const qreal radius = kCornerDiameter / 2.0 - 0.5;
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(body.left + 0.5, body.top + 0.5, std::max(0, body.Width() - 1),
                                  std::max(0, body.Height() - 1)),
                           radius, radius);
    QPainterPath tail;
    tail.moveTo(placement.tail[0].x + 0.5, placement.tail[0].y + 0.5);
    tail.lineTo(placement.tail[1].x + 0.5, placement.tail[1].y + 0.5);
    tail.lineTo(placement.tail[2].x + 0.5, placement.tail[2].y + 0.5);
    tail.closeSubpath();
    QPainterPath outline = rounded.united(tail).simplified();
    // The tip may point past the window's side after a push onto the work area; keep
    // the drawing inside the window.
    QPainterPath frame;
    frame.addRect(QRectF(0, 0, window.width(), window.height()));
    return outline.intersected(frame);
}

QPen OutlinePen(const QColor& colour) {
    QPen pen(colour, 1.0);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(2.0);
    return pen;
}

}  // namespace

QRegion CBalloonHelp::BuildShape() const {
    const QSize window = m_windowSize;
    if (window.isEmpty()) return QRegion();
    QImage coverage(window, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath outline = OutlinePath(m_placement, window);
        painter.fillPath(outline, Qt::black);
        painter.strokePath(outline, OutlinePen(Qt::black));
    }
    return QRegion(QBitmap::fromImage(coverage.createAlphaMask()));
}

void CBalloonHelp::RebuildShadow() {
    m_shadow = QImage();
    if (!m_translucent || (m_options & BHS_NOSHADOW) || m_windowSize.isEmpty()) return;
    const int width = m_windowSize.width() + m_shadowLeft + m_shadowRight;
    const int height = m_windowSize.height() + m_shadowTop + m_shadowBottom;
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter painter(&shadow);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(m_shadowLeft + kShadowOffsetX, m_shadowTop + kShadowOffsetY);
        const QPainterPath outline = OutlinePath(m_placement, m_windowSize);
        const QColor colour(0, 0, 0, kShadowAlpha);
        painter.fillPath(outline, colour);
        painter.strokePath(outline, OutlinePen(colour));
    }
    std::vector<int> alpha(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shadow.constScanLine(y));
        for (int x = 0; x < width; ++x) alpha[static_cast<size_t>(y) * width + x] = qAlpha(row[x]);
    }
    for (int pass = 0; pass < kShadowBlurPasses; ++pass) {
        BoxBlur(alpha, width, height, kShadowBlurRadius, true);
        BoxBlur(alpha, width, height, kShadowBlurRadius, false);
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = qRgba(0, 0, 0, alpha[static_cast<size_t>(y) * width + x]);
        }
    }
    m_shadow = shadow;
}

QRect CBalloonHelp::BalloonRect() const {
    return QRect(m_placement.position.x, m_placement.position.y, m_windowSize.width(),
                 m_windowSize.height());
}

QPoint CBalloonHelp::TipPosition() const {
    return QPoint(m_placement.position.x + m_placement.tail[1].x,
                  m_placement.position.y + m_placement.tail[1].y);
}

QRect CBalloonHelp::ClientRect() const {
    return ToQRect(marvane::BalloonClientRect(ToGeo(m_windowSize), m_placement.quadrant));
}

QRect CBalloonHelp::CloseBoxRect() const {
    if (!(m_options & BHS_CLOSEBOX)) return QRect();
    const QRect client = ClientRect();
    const GeoRect box = marvane::CloseBoxRect({0, 0, client.width(), client.height()},
                                              ToGeo(marvane::CaptionButtonSize(style())));
    return ToQRect(box).translated(client.topLeft());
}

QPoint CBalloonHelp::ToClient(const QPointF& widgetPoint) const {
    return widgetPoint.toPoint() - BalloonOrigin() - ClientRect().topLeft();
}

// ---------------------------------------------------------------------------------------
// Painting

void CBalloonHelp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_translucent) {
        if (!m_shadow.isNull()) painter.drawImage(0, 0, m_shadow);
    } else {
        painter.fillRect(rect(), m_backColor);
    }
    painter.translate(BalloonOrigin());
    PaintFrame(painter);
    const QRect client = ClientRect();
    painter.translate(client.topLeft());
    painter.setClipRect(QRect(QPoint(0, 0), client.size()));
    PaintClient(painter);
}

void CBalloonHelp::PaintFrame(QPainter& painter) {
    painter.save();
    const QPainterPath outline = OutlinePath(m_placement, m_windowSize);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outline, m_backColor);
    if (m_options & BHS_INSET) {
        // A raised two-tone edge inside the outline: light along the top and left,
        // dark along the bottom and right.
        const marvane::InsetColours colours =
            marvane::InsetEdgeColours(ToRgb(m_backColor), ToRgb(m_textColor));
        painter.setRenderHint(QPainter::Antialiasing, false);
        FillRegion(painter, InnerBand(m_region.translated(1, 1), 2) & m_region,
                   ToQColor(colours.light));
        FillRegion(painter, InnerBand(m_region.translated(-1, -1), 2) & m_region,
                   ToQColor(colours.dark));
        painter.setRenderHint(QPainter::Antialiasing);
    }
    painter.strokePath(outline, OutlinePen(m_textColor));
    painter.restore();
}

void CBalloonHelp::PaintClient(QPainter& painter) {
    const QSize title = PaintTitleRow(&painter, true);
    PaintBody(&painter, title.height() + marvane::BALLOON_ROW_GAP, true);
}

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
            DrawCloseBox(*painter,
                         QRect(right - button.width(), 0, button.width(), button.height()),
                         m_closeBoxState);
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
        painter->drawText(QRect(0, top, wrap, bounds.height()), flags, m_text);
        painter->restore();
    }
    return {bounds.width(), bounds.height()};
}

void CBalloonHelp::DrawCloseBox(QPainter& painter, const QRect& box, unsigned look) const {
    const bool hot = (look & kCloseBoxHot) != 0;
    const bool sunken = hot && (look & kCloseBoxPushed) != 0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (hot) {
        const QRectF frame = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = m_textColor;
        fill.setAlpha(sunken ? 60 : 28);
        painter.setPen(QPen(m_textColor.lighter(sunken ? 100 : 160), 1.0));
        painter.setBrush(fill);
        painter.drawRoundedRect(frame, 3, 3);
    }
    const qreal inset = std::max(4.0, box.width() * 0.3);
    QRectF cross = QRectF(box).adjusted(inset, inset, -inset, -inset);
    if (sunken) cross.translate(1, 1);
    painter.setPen(QPen(m_textColor, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    painter.restore();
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
    if (pushed) m_closeBoxState |= kCloseBoxPushed;
}

void CBalloonHelp::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = ToClient(event->position());
    if ((m_options & BHS_CLOSEBOX) && (m_closeBoxState & kCloseBoxPushed)) {
        m_closeBoxState &= ~kCloseBoxPushed;
        update(CloseBoxRect().translated(BalloonOrigin()));
        if (CloseBoxRect().translated(-ClientRect().topLeft()).contains(point)) RequestClose();
        return;
    }
    if (!m_link.isEmpty() && QRect(QPoint(0, 0), ClientRect().size()).contains(point)) {
        const marvane::BalloonPlatform& platform = marvane::BalloonPlatformServices();
        if (platform.openUrl) platform.openUrl(QUrl::fromUserInput(m_link));
        RequestClose();
    }
}
