// Push button painted from an image strip: one image at rest, one under the pointer, one
// while disabled. A right click shows the owner's help text in a balloon that stays up
// while the right button is held.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <vector>

class CRolloverButton : public QPushButton {
    Q_OBJECT
public:
    explicit CRolloverButton(QWidget* parent = nullptr);

    /// Cuts the strip left to right into images of width x height (0 rest, 1 hover,
    /// 2 disabled); pixels of the key colour are transparent. A button smaller than one
    /// image grows to it, keeping its top-left corner. Returns false, and leaves the
    /// button without pictures, when the strip holds no whole image.
    bool SetImageStrip(const QPixmap& strip, int width, int height, const QColor& key);
    /// The same, with the strip loaded from a file or Qt resource path such as
    /// ":/res/start.png".
    bool SetImageStrip(const QString& resourcePath, int width, int height, const QColor& key);
    void SetHelpText(const QString& title, const QString& text);
    bool HasImages() const;

    int ImageCount() const { return static_cast<int>(images_.size()); }
    bool IsHovered() const { return m_hover; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetHover(bool hover);
    void DrawFrame(QPainter& painter, bool pressed) const;
    void DrawFocusRect(QPainter& painter) const;

    const int m_imageMargin = 4;
    const int m_textGap = 8;
    std::vector<QPixmap> images_;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    bool m_hover = false;
    QString m_helpTitle;
    QString m_helpText;
    bool m_hasImages = false;
};
