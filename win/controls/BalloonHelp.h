// A help window shaped like a speech balloon: a rounded rectangle whose tail points at an
// anchor on the screen, with an icon, a bold title, an optional close box and a wrapped
// text, in the tool-tip colours. It closes itself on the mouse, key, timer, close-box and
// link events its options name. The Win32 twin of the Qt balloon in controls/; both place
// and measure through the same arithmetic (controls/BalloonGeometry.h).
#pragma once

// windows.h first: the other Windows headers build on its types.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <string>

namespace marvane::win {

/// Names of the two window classes of the balloon, with and without a drop shadow.
inline constexpr wchar_t kBalloonShadowClass[] = L"BalloonHelpClassDS";
inline constexpr wchar_t kBalloonClass[] = L"BalloonHelpClass";

class BalloonHelp {
public:
    /// Option bits.
    enum : unsigned {
        BHS_CLOSEONLEFTUP = 0x0001,
        BHS_CLOSEONMIDDLEUP = 0x0002,
        BHS_CLOSEONRIGHTUP = 0x0004,
        BHS_CLOSEONLEFTDOWN = 0x0008,
        BHS_CLOSEONMIDDLEDOWN = 0x0010,
        BHS_CLOSEONRIGHTDOWN = 0x0020,
        BHS_CLOSEONMOVE = 0x0040,
        BHS_CLOSEONMOUSE = 0x007F,
        BHS_CLOSEONKEY = 0x0080,
        BHS_LINGER = 0x0100,
        BHS_AUTODELETE = 0x0200,
        BHS_CLOSEBOX = 0x0400,
        BHS_INSET = 0x0800,
        BHS_TOPMOST = 0x1000,
        BHS_NOSHADOW = 0x2000,
        BHS_NOFADEIN = 0x4000,
        BHS_NOFADEOUT = 0x8000,
        BHS_NOFADE = 0xC000,
    };

    BalloonHelp();
    virtual ~BalloonHelp();
    BalloonHelp(const BalloonHelp&) = delete;
    BalloonHelp& operator=(const BalloonHelp&) = delete;

    /// Opens a balloon that owns itself (BHS_AUTODELETE is added); icon, when given, is
    /// scaled to the title row (the caller keeps it). Returns the balloon's window, or
    /// null when nothing could be shown.
    static HWND ShowHelpBalloon(const std::wstring& title, const std::wstring& text, POINT anchor,
                                HICON icon, unsigned options, HWND parent = nullptr,
                                const std::wstring& link = {}, unsigned closeDelay = 0);
    /// One of the system's own icons (IDI_QUESTION, IDI_INFORMATION...) at the size of the
    /// title row; shared, never to be destroyed. Null when the system has none by that name.
    static HICON SystemIcon(LPCWSTR id);
    /// The balloon whose window this is, or null.
    static BalloonHelp* FromWindow(HWND window);

    /// Creates, places and shows the window. The anchor is in the client coordinates of
    /// parent, or in screen coordinates without one. Fails when there is no window to own
    /// the balloon or the window was already created.
    bool CreateBalloon(const std::wstring& title, const std::wstring& text, POINT anchor,
                       unsigned options, HWND parent = nullptr, const std::wstring& link = {},
                       unsigned closeDelay = 0, HICON icon = nullptr);

    /// Point the tail touches: in the client coordinates of anchorWindow, whose moves the
    /// balloon then follows, or in screen coordinates without one.
    void SetAnchor(POINT point, HWND anchorWindow = nullptr);

    /// Title-row icon at its own size; null removes it. The caller keeps the icon.
    void SetBalloonIcon(HICON icon);
    /// Title-row icon from a picture whose set mask bits are the transparent pixels.
    void SetBalloonIcon(HBITMAP bitmap, HBITMAP mask);
    /// Title-row icon from a picture whose key-coloured pixels are transparent.
    void SetBalloonIcon(HBITMAP bitmap, COLORREF key);
    /// Title-row icon painted on the balloon's background and smoothly scaled to a size.
    void SetScaledIcon(HICON icon, int width, int height);

    /// Milliseconds after which the balloon asks to close; 0 stops the countdown.
    void SetCloseDelay(unsigned milliseconds);

    /// Every way of closing ends here. With BHS_LINGER the first request only switches the
    /// mouse conditions off and starts the close delay.
    void RequestClose();

    HWND Handle() const { return m_window; }
    unsigned Options() const { return m_options; }
    unsigned CloseDelay() const { return m_closeDelay; }
    bool IsBalloonOpen() const { return m_window != nullptr; }
    /// The window's rectangle on the screen.
    RECT BalloonRect() const;
    /// Screen position of the tail's tip.
    POINT TipPosition() const;
    int Quadrant() const { return m_quadrant; }
    /// Client area in window coordinates.
    RECT ClientRect() const;
    /// Close box in client coordinates; empty without BHS_CLOSEBOX.
    RECT CloseBoxRect() const;
    bool HasKeyboardHook() const { return m_keyboardHook; }
    bool HasMouseHook() const { return m_mouseHook; }
    bool HasAnchorHook() const { return m_anchorHook; }
    bool HasIcon() const { return m_icon != nullptr; }

protected:
    virtual void PaintFrame(HDC dc);
    virtual void PaintClient(HDC dc);
    /// Measures the title row and, with draw set, paints it. Client coordinates.
    virtual SIZE PaintTitleRow(HDC dc, bool draw);
    /// Measures the body below top and, with draw set, paints it.
    virtual SIZE PaintBody(HDC dc, int top, bool draw);

private:
    friend struct BalloonHooks;
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    SIZE MeasureClient();
    SIZE MeasureWindow();
    RECT WorkArea();
    POINT ScreenAnchor() const;
    void UpdatePlacement();
    void ShowBalloon();
    void DrawCloseBox(HDC dc, UINT look) const;
    void OnCloseBoxMove(POINT client);
    void OnDestroyed();

    void InstallKeyboardHook();
    void InstallMouseHook();
    void InstallAnchorHook();
    void RemoveKeyboardHook();
    void RemoveMouseHook();
    void RemoveAnchorHook();

    using AnimateWindowEntry = BOOL(WINAPI*)(HWND, DWORD, DWORD);
    AnimateWindowEntry m_animateWindow = nullptr;
    bool m_keyboardHook = false;
    bool m_mouseHook = false;
    bool m_anchorHook = false;
    unsigned m_options = 0;
    unsigned m_closeDelay = 0;
    UINT_PTR m_timerId = 0;
    std::wstring m_title;
    std::wstring m_text;
    std::wstring m_link;
    HWND m_anchorWnd = nullptr;
    POINT m_anchorPoint{0, 0};
    HIMAGELIST m_icon = nullptr;
    HFONT m_titleFont = nullptr;
    HFONT m_textFont = nullptr;
    COLORREF m_backColor = 0;
    COLORREF m_textColor = 0;
    RECT m_workArea{0, 0, 0, 0};
    HRGN m_region = nullptr;
    POINT m_launchCursor{0, 0};
    UINT m_closeBoxState = 0;
    int m_hoverDistance = 3;

    HWND m_window = nullptr;
    bool m_created = false;
    bool m_holdsCapture = false;
    int m_quadrant = 0;
    POINT m_tip{0, 0};
};

}  // namespace marvane::win
