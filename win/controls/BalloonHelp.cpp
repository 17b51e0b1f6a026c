#include "win/controls/BalloonHelp.h"

namespace marvane::win {

BalloonHelp::BalloonHelp() = default;
BalloonHelp::~BalloonHelp() = default;

HWND BalloonHelp::ShowHelpBalloon(const std::wstring&, const std::wstring&, POINT, HICON, unsigned,
                                  HWND, const std::wstring&, unsigned) {
    return nullptr;
}
HICON BalloonHelp::SystemIcon(LPCWSTR) { return nullptr; }
BalloonHelp* BalloonHelp::FromWindow(HWND) { return nullptr; }
bool BalloonHelp::CreateBalloon(const std::wstring&, const std::wstring&, POINT, unsigned, HWND,
                                const std::wstring&, unsigned, HICON) {
    return false;
}
void BalloonHelp::SetAnchor(POINT point, HWND anchorWindow) {
    m_anchorPoint = point;
    m_anchorWnd = anchorWindow;
}
void BalloonHelp::SetBalloonIcon(HICON) {}
void BalloonHelp::SetBalloonIcon(HBITMAP, HBITMAP) {}
void BalloonHelp::SetBalloonIcon(HBITMAP, COLORREF) {}
void BalloonHelp::SetScaledIcon(HICON, int, int) {}
void BalloonHelp::SetCloseDelay(unsigned milliseconds) { m_closeDelay = milliseconds; }
void BalloonHelp::RequestClose() {}
RECT BalloonHelp::BalloonRect() const { return {}; }
POINT BalloonHelp::TipPosition() const { return m_tip; }
RECT BalloonHelp::ClientRect() const { return {}; }
RECT BalloonHelp::CloseBoxRect() const { return {}; }
void BalloonHelp::PaintFrame(HDC) {}
void BalloonHelp::PaintClient(HDC) {}
SIZE BalloonHelp::PaintTitleRow(HDC, bool) { return {}; }
SIZE BalloonHelp::PaintBody(HDC, int, bool) { return {}; }

}  // namespace marvane::win
