// Push button painted from an image strip: one image at rest, one under the pointer, one
// while disabled. A right click shows the owner's help text in a balloon that stays up
// while the right button is held. The Win32 twin of the Qt button in controls/.
#pragma once

// windows.h first: the other Windows headers build on its types.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <string>

namespace marvane::win {

class RolloverButton {
public:
    RolloverButton();
    ~RolloverButton();
    RolloverButton(const RolloverButton&) = delete;
    RolloverButton& operator=(const RolloverButton&) = delete;

    /// Takes over an existing BUTTON control (a dialog's, say): the button becomes owner
    /// drawn, and the button and its parent are subclassed so that the button draws itself
    /// and sees the mouse. Fails for a null or foreign window, or when already attached.
    bool Attach(HWND button);
    /// Gives the control back as it was; also done by the destructor and when the control
    /// is destroyed.
    void Detach();
    HWND Handle() const { return m_button; }

    /// Cuts the strip left to right into images of width x height (0 rest, 1 hover,
    /// 2 disabled); pixels of the key colour are transparent. The strip is copied, the
    /// caller keeps its bitmap. A button smaller than one image grows to it, keeping its
    /// top-left corner. Returns false, and leaves the button without pictures, when the
    /// strip holds no whole image.
    bool SetImageStrip(HBITMAP strip, int width, int height, COLORREF key);
    /// The same, with the strip loaded from a bitmap resource of module.
    bool SetImageStrip(HINSTANCE module, UINT resourceId, int width, int height, COLORREF key);
    void SetHelpText(const std::wstring& title, const std::wstring& text);
    bool HasImages() const { return m_hasImages; }

    int ImageCount() const;
    int ImageWidth() const { return m_imageWidth; }
    int ImageHeight() const { return m_imageHeight; }
    bool IsHovered() const { return m_hover; }
    /// A request for hover and leave notices is pending.
    bool IsTracking() const { return m_tracking; }
    const std::wstring& HelpTitle() const { return m_helpTitle; }
    const std::wstring& HelpText() const { return m_helpText; }

    /// Paints the button for one owner-draw request (what the parent receives as
    /// WM_DRAWITEM; the attached button answers those itself).
    void DrawItem(const DRAWITEMSTRUCT& item);

    /// A copy of a strip of rest and hover images with a third image added: the one at rest
    /// in light greys, for the disabled button, as the Qt dialog shows it. The caller owns
    /// the new bitmap (DeleteObject); null when the strip holds no whole image.
    static HBITMAP WithDisabledImage(HBITMAP strip, int width, int height, COLORREF key);

private:
    static LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    static LRESULT CALLBACK ParentProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    LRESULT OnButtonMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    void ClearImages();
    void Invalidate() const;

    const int m_imageMargin = 4;
    const int m_textGap = 8;
    HWND m_button = nullptr;
    HWND m_parent = nullptr;
    HIMAGELIST m_imageList = nullptr;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    UINT m_lastState = 0;
    bool m_hover = false;
    bool m_tracking = false;
    std::wstring m_helpTitle;
    std::wstring m_helpText;
    bool m_hasImages = false;
};

}  // namespace marvane::win
