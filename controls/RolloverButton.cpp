#include "controls/RolloverButton.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>

#include "controls/BalloonHelp.h"
#include "controls/ButtonGeometry.h"
#include "controls/ColourKey.h"

namespace {

// Captions are drawn with the ampersand underlining the next character.
constexpr int kCaptionFlags = Qt::TextShowMnemonic | Qt::TextSingleLine;

}  // namespace

CRolloverButton::CRolloverButton(QWidget* parent) : QPushButton(parent) {
    // Moves without a pressed button are what tell us the pointer is over the button.
    setMouseTracking(true);
}

bool CRolloverButton::SetImageStrip(const QPixmap& strip, int width, int height,
                                    const QColor& key) {
    images_.clear();
    m_hasImages = false;
    // A strip drawn for a screen of several pixels a point (its device pixel ratio) is cut in
    // its own pixels, and each image keeps the ratio, so it is painted at its full sharpness.
    const qreal ratio = std::max<qreal>(1, strip.devicePixelRatio());
    const int cutWidth = int(std::lround(width * ratio));
    const int cutHeight = int(std::lround(height * ratio));
    if (!strip.isNull() && width > 0 && height > 0 && strip.height() >= cutHeight) {
        const QImage image = marvane::ClearKeyColour(strip.toImage(), key);
        for (int left = 0; left + cutWidth <= image.width(); left += cutWidth) {
            QPixmap picture = QPixmap::fromImage(image.copy(left, 0, cutWidth, cutHeight));
            picture.setDevicePixelRatio(ratio);
            images_.push_back(picture);
        }
    }
    if (images_.empty()) {
        update();
        return false;
    }
    m_imageWidth = width;
    m_imageHeight = height;
    m_hasImages = true;

    const marvane::GeoSize grown =
        marvane::GrownButtonSize({this->width(), this->height()}, {width, height});
    if (grown.width != this->width() || grown.height != this->height()) {
        resize(grown.width, grown.height);  // resize keeps the top-left corner in place
    }
    updateGeometry();
    update();
    return true;
}

bool CRolloverButton::SetImageStrip(const QString& resourcePath, int width, int height,
                                    const QColor& key) {
    return SetImageStrip(QPixmap(resourcePath), width, height, key);
}

void CRolloverButton::SetHelpText(const QString& title, const QString& text) {
    m_helpTitle = title;
    m_helpText = text;
}

bool CRolloverButton::HasImages() const { return m_hasImages; }

QSize CRolloverButton::sizeHint() const {
    if (!m_hasImages) return QPushButton::sizeHint();
    QSize hint(m_imageWidth, m_imageHeight);
    if (!text().isEmpty()) {
        // Measured with the flags that paintEvent draws with; otherwise the ampersand would count
        // towards the width.
        const QSize caption = fontMetrics().size(kCaptionFlags, text());
        // An image of 89 and a caption of 30 give 4 + 89 + 8 + 30 + 4 = 135.
        hint.setWidth(m_imageMargin + m_imageWidth + m_textGap + caption.width() + m_imageMargin);
        hint.setHeight(std::max(m_imageHeight, caption.height() + 2 * m_imageMargin));
    }
    return hint;
}

QSize CRolloverButton::minimumSizeHint() const {
    if (!m_hasImages) return QPushButton::minimumSizeHint();
    // The caption is left out, so a layout may squeeze it but not the picture.
    return QSize(m_imageWidth, m_imageHeight);
}

void CRolloverButton::SetHover(bool hover) {
    // With mouse tracking on, moves arrive in quick succession; only a real change may cost a
    // repaint.
    if (m_hover == hover) return;
    m_hover = hover;
    update();
}

void CRolloverButton::mouseMoveEvent(QMouseEvent* event) {
    // While a mouse button is held, Qt keeps sending moves from outside the widget, and those must
    // not light it. Turning the hover off is left to leaveEvent.
    if (rect().contains(event->position().toPoint())) SetHover(true);
    QPushButton::mouseMoveEvent(event);  // keeps the push button's own press tracking
}

void CRolloverButton::enterEvent(QEnterEvent* event) {
    SetHover(true);
    QPushButton::enterEvent(event);
}

void CRolloverButton::leaveEvent(QEvent* event) {
    SetHover(false);
    QPushButton::leaveEvent(event);
}

void CRolloverButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton) {
        QPushButton::mousePressEvent(event);
        return;
    }
    // The right press does not reach QPushButton and, being accepted, does not travel on to the
    // parent either. Without any help text it simply ends here.
    event->accept();
    if (m_helpTitle.isEmpty() && m_helpText.isEmpty()) return;
    CBalloonHelp::ShowHelpBalloon(m_helpTitle, m_helpText, event->globalPosition().toPoint(),
                                  CBalloonHelp::SystemIcon::Question,
                                  CBalloonHelp::BHS_CLOSEONRIGHTUP | CBalloonHelp::BHS_NOFADEIN |
                                      CBalloonHelp::BHS_NOFADEOUT);
}

void CRolloverButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool pressed = isDown();
    const bool disabled = !isEnabled();
    const marvane::GeoRect item{0, 0, width(), height()};

    DrawFrame(painter, pressed);

    const QString caption = text();
    if (m_hasImages) {
        const int index = marvane::ButtonImageIndex(disabled, m_hover);
        // A strip without a disabled image leaves a disabled button without a picture.
        if (index < static_cast<int>(images_.size())) {
            const marvane::GeoPoint at = marvane::ButtonPicturePosition(
                item, {m_imageWidth, m_imageHeight}, !caption.isEmpty(), m_imageMargin, pressed);
            // Smooth where the screen's ratio is not the picture's (1.5 points from 2).
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(QRect(at.x, at.y, m_imageWidth, m_imageHeight),
                               images_[static_cast<size_t>(index)]);
        }
    }

    if (!caption.isEmpty()) {
        const QSize size = fontMetrics().size(kCaptionFlags, caption);
        const marvane::GeoPoint at =
            marvane::ButtonCaptionPosition(item, {size.width(), size.height()}, m_hasImages,
                                           m_imageMargin, m_imageWidth, m_textGap, pressed);
        const QRect box(at.x, at.y, size.width(), size.height());
        painter.setFont(font());
        if (disabled) {
            // Embossed: a light copy one pixel down and right under a grey one.
            painter.setPen(palette().color(QPalette::Light));
            painter.drawText(box.translated(1, 1), kCaptionFlags, caption);
            painter.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
        } else {
            painter.setPen(palette().color(QPalette::ButtonText));
        }
        painter.drawText(box, kCaptionFlags, caption);
    }

    if (!disabled && hasFocus()) DrawFocusRect(painter);
}

void CRolloverButton::DrawFrame(QPainter& painter, bool pressed) const {
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = rect();
    // The picture shows the hover state and we draw our own focus rectangle, so the
    // style paints only the raised or sunken panel.
    option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    if (isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);
}

void CRolloverButton::DrawFocusRect(QPainter& painter) const {
    const int inset = marvane::FocusInset(width(), height());
    const QRect r = rect().adjusted(inset, inset, -inset, -inset);
    // A tiny button may have nothing left after the inset.
    if (r.width() < 1 || r.height() < 1) return;
    // Every other pixel of the rectangle's edge, inverted, so the dots stay visible on
    // any picture. Each edge pixel is listed once so that no corner cancels itself.
    QPolygon dots;
    auto add = [&](int x, int y) {
        // Keeping only even x + y makes the dots alternate along each edge and carry on evenly
        // round the corners.
        if (((x + y) & 1) == 0) dots << QPoint(x, y);
    };
    // The horizontal edges own the corners; the vertical loop below runs strictly between them. A
    // point drawn twice would be inverted back and vanish.
    for (int x = r.left(); x <= r.right(); ++x) {
        add(x, r.top());
        if (r.bottom() != r.top()) add(x, r.bottom());
    }
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        add(r.left(), y);
        if (r.right() != r.left()) add(r.right(), y);
    }
    painter.save();
    // Without smoothing a dot covers exactly one pixel.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // XOR with white flips all colour bits: black turns white and white turns black. Width 0 is a
    // pen one pixel wide at any scale.
    painter.setPen(QPen(Qt::white, 0));
    painter.drawPoints(dots);
    painter.restore();
}
