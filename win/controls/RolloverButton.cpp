#include "win/controls/RolloverButton.h"

#include <algorithm>
#include <vector>

#include "controls/ButtonGeometry.h"
#include "win/controls/BalloonHelp.h"
#include "win/controls/Bitmaps.h"

namespace marvane::win {
namespace {

// The subclass of the button and of its parent are told apart from other subclasses by
// this number together with the button object's address.
constexpr UINT_PTR kSubclassTag = 0x524F4C4C;  // "ROLL"

bool IsButtonWindow(HWND window) {
    wchar_t name[16] = {};
    return GetClassNameW(window, name, 16) > 0 && lstrcmpiW(name, WC_BUTTONW) == 0;
}

}  // namespace

RolloverButton::RolloverButton() = default;

RolloverButton::~RolloverButton() {
    Detach();
    ClearImages();
}

bool RolloverButton::Attach(HWND button) {
    if (button == nullptr || m_button != nullptr || !IsWindow(button) || !IsButtonWindow(button)) {
        return false;
    }
    const auto id = reinterpret_cast<UINT_PTR>(this) ^ kSubclassTag;
    if (!SetWindowSubclass(button, ButtonProc, id, reinterpret_cast<DWORD_PTR>(this))) {
        return false;
    }
    m_button = button;
    // The parent receives the drawing requests of its owner-drawn children; ours are
    // answered here. A button without a parent gets none, and draws nothing.
    m_parent = GetParent(button);
    if (m_parent != nullptr &&
        !SetWindowSubclass(m_parent, ParentProc, id, reinterpret_cast<DWORD_PTR>(this))) {
        m_parent = nullptr;
    }
    // The button's own look gives way to ours: the other style bits (tab stop, group,
    // default) stay as they are.
    const LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
    SetWindowLongPtrW(button, GWL_STYLE, (style & ~LONG_PTR{BS_TYPEMASK}) | BS_OWNERDRAW);
    m_hover = false;
    m_tracking = false;
    m_lastState = 0;
    Invalidate();
    return true;
}

void RolloverButton::Detach() {
    if (m_button == nullptr) return;
    const auto id = reinterpret_cast<UINT_PTR>(this) ^ kSubclassTag;
    RemoveWindowSubclass(m_button, ButtonProc, id);
    if (m_parent != nullptr) RemoveWindowSubclass(m_parent, ParentProc, id);
    m_button = nullptr;
    m_parent = nullptr;
    m_hover = false;
    m_tracking = false;
}

void RolloverButton::ClearImages() {
    if (m_imageList != nullptr) ImageList_Destroy(m_imageList);
    m_imageList = nullptr;
    m_hasImages = false;
}

int RolloverButton::ImageCount() const {
    return m_imageList != nullptr ? ImageList_GetImageCount(m_imageList) : 0;
}

bool RolloverButton::SetImageStrip(HBITMAP strip, int width, int height, COLORREF key) {
    ClearImages();
    const SIZE size = BitmapSize(strip);
    const int count = StripImageCount(size.cx, size.cy, width, height);
    if (count == 0) {
        Invalidate();
        return false;
    }
    // The list keeps its own copy; the copy is also what the masking writes black into,
    // so the caller's strip stays as it was.
    const HBITMAP copy = CopyToDib(strip, count * width, height);
    HIMAGELIST list = copy != nullptr
                          ? ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, count, 1)
                          : nullptr;
    if (list != nullptr && ImageList_AddMasked(list, copy, key) < 0) {
        ImageList_Destroy(list);
        list = nullptr;
    }
    if (copy != nullptr) DeleteObject(copy);
    if (list == nullptr) {
        Invalidate();
        return false;
    }
    m_imageList = list;
    m_imageWidth = width;
    m_imageHeight = height;
    m_hasImages = true;

    if (m_button != nullptr) {
        RECT box{};
        GetWindowRect(m_button, &box);
        const GeoSize now{box.right - box.left, box.bottom - box.top};
        const GeoSize grown = GrownButtonSize(now, {width, height});
        if (!(grown == now)) {
            // Only the size changes: the top-left corner stays where it is in the parent.
            SetWindowPos(m_button, nullptr, 0, 0, grown.width, grown.height,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    Invalidate();
    return true;
}

bool RolloverButton::SetImageStrip(HINSTANCE module, UINT resourceId, int width, int height,
                                   COLORREF key) {
    const auto strip = static_cast<HBITMAP>(
        LoadImageW(module, MAKEINTRESOURCEW(resourceId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    const bool done = SetImageStrip(strip, width, height, key);
    if (strip != nullptr) DeleteObject(strip);
    return done;
}

void RolloverButton::SetHelpText(const std::wstring& title, const std::wstring& text) {
    m_helpTitle = title;
    m_helpText = text;
}

void RolloverButton::Invalidate() const {
    if (m_button != nullptr) InvalidateRect(m_button, nullptr, TRUE);
}

HBITMAP RolloverButton::WithDisabledImage(HBITMAP strip, int width, int height, COLORREF key) {
    const SIZE size = BitmapSize(strip);
    if (StripImageCount(size.cx, size.cy, width, height) == 0) return nullptr;
    const int have = std::min(2, StripImageCount(size.cx, size.cy, width, height));
    DibPixels out = NewDib(3 * width, height);
    if (out.bitmap == nullptr) return nullptr;
    const HBITMAP source = CopyToDib(strip, have * width, height);
    if (source == nullptr) {
        DeleteObject(out.bitmap);
        return nullptr;
    }
    const DibPixels in = PixelsOf(source);
    const std::uint32_t keyPixel = PixelFromColour(key);
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = out.pixels + static_cast<size_t>(y) * 3 * width;
        const std::uint32_t* from = in.pixels + static_cast<size_t>(y) * have * width;
        std::fill(row, row + 3 * width, keyPixel);
        std::copy(from, from + have * width, row);
        for (int x = 0; x < width; ++x) {
            if ((from[x] & 0xFFFFFF) == keyPixel) continue;
            const int grey = DisabledGrey(RgbOfPixel(from[x]));
            row[2 * width + x] = PixelFromColour(RGB(grey, grey, grey));
        }
    }
    DeleteObject(source);
    return out.bitmap;
}

void RolloverButton::DrawItem(const DRAWITEMSTRUCT& item) {
    const HDC dc = item.hDC;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool focusOnly = item.itemAction == ODA_FOCUS;
    const RECT& r = item.rcItem;
    const GeoRect box{r.left, r.top, r.right, r.bottom};

    if (!focusOnly) {
        RECT frame = r;
        DrawFrameControl(dc, &frame, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));

        std::wstring caption;
        if (item.hwndItem != nullptr) {
            caption.resize(static_cast<size_t>(GetWindowTextLengthW(item.hwndItem)) + 1);
            caption.resize(static_cast<size_t>(
                GetWindowTextW(item.hwndItem, caption.data(), static_cast<int>(caption.size()))));
        }
        if (m_hasImages) {
            const int index = ButtonImageIndex(disabled, m_hover);
            // A strip without a disabled image leaves a disabled button without a picture.
            if (index < ImageCount()) {
                const GeoPoint at = ButtonPicturePosition(box, {m_imageWidth, m_imageHeight},
                                                          !caption.empty(), m_imageMargin, pressed);
                ImageList_DrawEx(m_imageList, index, dc, at.x, at.y, 0, 0, CLR_NONE, CLR_DEFAULT,
                                 ILD_NORMAL);
            }
        }
        if (!caption.empty()) {
            SIZE extent{};
            GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
            const GeoPoint at =
                ButtonCaptionPosition(box, {extent.cx, extent.cy}, m_hasImages, m_imageMargin,
                                      m_imageWidth, m_textGap, pressed);
            const int oldMode = SetBkMode(dc, TRANSPARENT);
            DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(caption.c_str()),
                       static_cast<WPARAM>(caption.size()), at.x, at.y, extent.cx, extent.cy,
                       DST_PREFIXTEXT | (disabled ? DSS_DISABLED : DSS_NORMAL));
            SetBkMode(dc, oldMode);
        }
    }

    if (!disabled) {
        const bool focusChanged = ((item.itemState ^ m_lastState) & ODS_FOCUS) != 0;
        if (focusChanged || (!focusOnly && (item.itemState & ODS_FOCUS))) {
            // Drawn by inverting, so that drawing it again takes it away.
            const int inset = FocusInset(r.right - r.left, r.bottom - r.top);
            RECT focus{r.left + inset, r.top + inset, r.right - inset, r.bottom - inset};
            DrawFocusRect(dc, &focus);
        }
    }
    m_lastState = item.itemState;
}

LRESULT RolloverButton::OnButtonMessage(UINT message, WPARAM, LPARAM lParam, bool& handled) {
    switch (message) {
        case WM_MOUSEMOVE:
            if (!m_tracking) {
                TRACKMOUSEEVENT track{sizeof(track), TME_HOVER | TME_LEAVE, m_button, 1};
                m_tracking = TrackMouseEvent(&track) != FALSE;
            }
            if (!m_hover) {
                m_hover = true;
                Invalidate();
            }
            return 0;  // the push button's own handling follows
        case WM_MOUSEHOVER:
            handled = true;
            if (!m_hover) {
                m_hover = true;
                Invalidate();
            }
            return 1;
        case WM_MOUSELEAVE:
            handled = true;
            m_tracking = false;
            if (m_hover) {
                m_hover = false;
                Invalidate();
            }
            return 0;
        case WM_RBUTTONDOWN: {
            handled = true;
            if (m_helpTitle.empty() && m_helpText.empty()) return 0;
            POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ClientToScreen(m_button, &at);
            BalloonHelp::ShowHelpBalloon(
                m_helpTitle, m_helpText, at, BalloonHelp::SystemIcon(IDI_QUESTION),
                BalloonHelp::BHS_CLOSEONRIGHTUP | BalloonHelp::BHS_NOFADEIN |
                    BalloonHelp::BHS_NOFADEOUT);
            return 0;
        }
        default:
            return 0;
    }
}

LRESULT CALLBACK RolloverButton::ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<RolloverButton*>(data);
    if (message == WM_NCDESTROY) {
        self->Detach();
        return DefSubclassProc(window, message, wParam, lParam);
    }
    bool handled = false;
    const LRESULT result = self->OnButtonMessage(message, wParam, lParam, handled);
    return handled ? result : DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK RolloverButton::ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<RolloverButton*>(data);
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item != nullptr && item->CtlType == ODT_BUTTON && item->hwndItem == self->m_button) {
            self->DrawItem(*item);
            return TRUE;
        }
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace marvane::win
