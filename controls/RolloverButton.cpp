// Placeholder until the painted button lands.
#include "controls/RolloverButton.h"

CRolloverButton::CRolloverButton(QWidget* parent) : QPushButton(parent) {}

bool CRolloverButton::SetImageStrip(const QPixmap&, int, int, const QColor&) {
    m_hasImages = true;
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
