// Owner-painted push button drawn from an image strip, with a right-click help balloon.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <QString>

class CRolloverButton : public QPushButton {
    Q_OBJECT
public:
    explicit CRolloverButton(QWidget* parent = nullptr);

    /// Cuts the strip left to right into images of width x height (0 rest, 1 hover,
    /// 2 disabled); pixels of the key colour are transparent. Always returns true.
    bool SetImageStrip(const QPixmap& strip, int width, int height, const QColor& key);
    /// The same, with the strip loaded from a Qt resource path such as ":/res/start.png".
    bool SetImageStrip(const QString& resourcePath, int width, int height, const QColor& key);
    void SetHelpText(const QString& title, const QString& text);
    bool HasImages() const;

private:
    bool m_hasImages = false;
    QString m_helpTitle;
    QString m_helpText;
};
