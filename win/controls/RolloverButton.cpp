#include "win/controls/RolloverButton.h"

namespace marvane::win {

RolloverButton::RolloverButton() = default;
RolloverButton::~RolloverButton() { Detach(); }

bool RolloverButton::Attach(HWND button) {
    if (button == nullptr || m_button != nullptr) return false;
    m_button = button;
    m_parent = GetParent(button);
    return true;
}

void RolloverButton::Detach() {
    m_button = nullptr;
    m_parent = nullptr;
}

bool RolloverButton::SetImageStrip(HBITMAP, int, int, COLORREF) { return false; }
bool RolloverButton::SetImageStrip(HINSTANCE, UINT, int, int, COLORREF) { return false; }

void RolloverButton::SetHelpText(const std::wstring& title, const std::wstring& text) {
    m_helpTitle = title;
    m_helpText = text;
}

int RolloverButton::ImageCount() const { return 0; }
void RolloverButton::DrawItem(const DRAWITEMSTRUCT&) {}

}  // namespace marvane::win
