// A help window shaped like a speech balloon: a rounded rectangle whose tail points at an
// anchor on the screen, with an icon, a bold title, an optional close box and a wrapped
// text, in the tool-tip colours. It closes itself on the mouse, key, timer, close-box and
// link events its options name.
#pragma once

#include <QBitmap>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "controls/BalloonDrawing.h"
#include "controls/BalloonGeometry.h"
#include "controls/BalloonRules.h"

class QPainter;
class QVariantAnimation;

/// The option bits (BHS_...) are those of every balloon (controls/BalloonRules.h).
class CBalloonHelp : public QWidget, public marvane::BalloonOptionBits {
    Q_OBJECT
public:
    /// Icons that ShowHelpBalloon can put in the title row.
    enum class SystemIcon { None, Question, Information, Warning, Critical };

    CBalloonHelp();
    ~CBalloonHelp() override;

    /// Opens a balloon that owns itself (BHS_AUTODELETE is added). A failure shows nothing.
    static void ShowHelpBalloon(const QString& title, const QString& text, const QPoint& anchor,
                                SystemIcon icon, unsigned options, QWidget* parent = nullptr,
                                const QString& link = QString(), unsigned closeDelay = 0);

    /// Creates, places and shows the window. The anchor is in the client coordinates of
    /// parent, or in screen coordinates without one. Fails when there is no window to own
    /// the balloon or the window was already created.
    bool CreateBalloon(const QString& title, const QString& text, const QPoint& anchor,
                       unsigned options, QWidget* parent = nullptr, const QString& link = QString(),
                       unsigned closeDelay = 0, const QIcon& icon = QIcon());

    /// Point the tail touches; with an anchor widget the balloon follows that widget's moves.
    void SetAnchor(const QPoint& point, QWidget* anchorWidget = nullptr);

    /// Title-row icon at the small-icon size; a null icon removes it.
    void SetBalloonIcon(const QIcon& icon);
    /// Title-row icon from a picture whose set mask bits are the visible pixels.
    void SetBalloonIcon(const QPixmap& bitmap, const QBitmap& mask);
    /// Title-row icon from a picture whose key-coloured pixels are transparent.
    void SetBalloonIcon(const QPixmap& bitmap, const QColor& key);
    /// Title-row icon rendered on the balloon's background and smoothly scaled to a size.
    void SetScaledIcon(const QIcon& icon, int width, int height);

    /// Milliseconds after which the balloon asks to close; 0 stops the countdown.
    void SetCloseDelay(unsigned milliseconds);

    /// Every way of closing ends here. With BHS_LINGER the first request only switches the
    /// mouse conditions off and starts the close delay.
    void RequestClose();

    unsigned Options() const { return m_options; }
    unsigned CloseDelay() const { return m_closeDelay; }
    /// The window exists between its creation and its end (also while it fades out).
    bool IsBalloonOpen() const { return life_.windowExists; }
    /// The balloon's outline box on the screen (without any shadow around it).
    QRect BalloonRect() const;
    /// Screen position of the tail's tip.
    QPoint TipPosition() const;
    int Quadrant() const { return placement_.quadrant; }
    /// The window's shape in balloon coordinates (origin at BalloonRect's top-left).
    QRegion Shape() const { return m_region; }
    /// Client area in balloon coordinates.
    QRect ClientRect() const;
    /// Close box in balloon coordinates; empty without BHS_CLOSEBOX.
    QRect CloseBoxRect() const;

protected:
    virtual void PaintFrame(QPainter& painter);
    virtual void PaintClient(QPainter& painter);
    /// Measures the title row and, with draw set, paints it; painter may be null when
    /// only measuring. Client coordinates.
    virtual QSize PaintTitleRow(QPainter* painter, bool draw);
    /// Measures the body below top and, with draw set, paints it.
    virtual QSize PaintBody(QPainter* painter, int top, bool draw);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    /// Where the window is in its life.
    struct Life {
        bool created = false;       ///< CreateBalloon made the window; it does so once
        bool windowExists = false;  ///< from creation until the close has finished
        bool closing = false;       ///< a close is under way (the window may be fading)
        bool closeQueued = false;   ///< a close request waits in the event queue
        bool holdsCapture = false;  ///< the balloon grabbed the mouse and must let it go
    };

    /// How the window shows on the desktop: see-through with a shadow painted around the
    /// balloon, or opaque and cut to the balloon's shape.
    struct Surface {
        bool translucent = false;
        marvane::ShadowMargins shadowMargins;  ///< all 0 without a painted shadow
        QImage shadow;
    };

    QSize MeasureClient();
    QSize MeasureWindow();
    marvane::GeoRect WorkArea();
    QPoint ScreenAnchor() const;
    void UpdatePlacement();
    void RebuildShadow();
    QPoint BalloonOrigin() const {
        return {surface_.shadowMargins.left, surface_.shadowMargins.top};
    }
    QPoint ToClient(const QPointF& widgetPoint) const;

    void ShowBalloon();
    void QueueClose();
    void FinishClose();
    void StartFade(qreal from, qreal to);
    void OnTimer();
    void UpdateCloseBox(const QPoint& clientPoint);

    void InstallKeyboardHook();
    void InstallMouseHook();
    void InstallAnchorHook();
    void RemoveKeyboardHook();
    void RemoveMouseHook();
    void RemoveAnchorHook();
    void UpdateEventFilter();

    bool m_keyboardHook = false;
    bool m_mouseHook = false;
    bool m_anchorHook = false;
    bool filterInstalled_ = false;  ///< the application's event filter serves the hooks
    unsigned m_options = 0;
    unsigned m_closeDelay = 0;
    QTimer closeTimer_;
    QString m_text;
    QString m_link;
    QPointer<QWidget> m_anchorWnd;
    QPoint m_anchorPoint;
    QPixmap m_icon;
    QFont m_titleFont;
    QFont m_textFont;
    bool fontsSet_ = false;
    QColor m_backColor;
    QColor m_textColor;
    marvane::GeoRect m_workArea;
    QRegion m_region;
    QPoint m_launchCursor;
    unsigned m_closeBoxState = 0;
    int m_hoverDistance = 3;

    Life life_;
    Surface surface_;
    QSize windowSize_;
    marvane::BalloonPlacement placement_;
    QVariantAnimation* fade_ = nullptr;
};
