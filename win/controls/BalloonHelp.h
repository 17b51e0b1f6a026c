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

#include <functional>
#include <string>

namespace marvane::win {

/// Names of the two window classes of the balloon, with and without a drop shadow.
inline constexpr wchar_t kBalloonShadowClass[] = L"BalloonHelpClassDS";
inline constexpr wchar_t kBalloonClass[] = L"BalloonHelpClass";

/// What the balloon asks of the system, replaceable (by tests) for the whole process.
struct BalloonServices {
    /// Opens a link with the shell's default action; the answer is only informative.
    std::function<bool(const std::wstring&)> openLink;
    /// Whether tool tips fade on this system (the user's setting).
    std::function<bool()> systemFades;
};

class BalloonHelp {
public:
    /// Option bits, the values of marvane::balloon_option.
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

    /// Timers of the balloon's window.
    enum : UINT_PTR { kCloseTimer = 1, kFadeTimer = 2 };
    /// How long a fade in or out takes, in milliseconds.
    static constexpr unsigned kFadeMilliseconds = 200;

    BalloonHelp();
    /// Destroys the window if it still exists.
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
    /// Services used by every balloon of the process; tests swap members and restore them.
    static BalloonServices& Services();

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
    /// Title-row icon from a picture and a mask whose set bits are the transparent pixels.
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
    /// The window exists between its creation and its end (also while it fades out).
    bool IsBalloonOpen() const { return m_window != nullptr; }
    /// A close is under way (the window may be fading out).
    bool IsClosing() const { return m_closing; }
    /// The window is see-through for a fade, in or out.
    bool IsFading() const { return m_fadeStep != 0; }
    bool HoldsCapture() const;
    /// The window's rectangle on the screen.
    RECT BalloonRect() const;
    /// Screen position of the tail's tip.
    POINT TipPosition() const { return m_tip; }
    int Quadrant() const { return m_quadrant; }
    /// Client area in window coordinates.
    RECT ClientRect() const;
    /// Close box in client coordinates; empty without BHS_CLOSEBOX.
    RECT CloseBoxRect() const;
    /// A copy of the window's shape in window coordinates (the caller deletes it); null
    /// before the window is placed.
    HRGN ShapeCopy() const;
    /// Number of times the window was given a new shape.
    int ShapeChanges() const { return m_shapeChanges; }
    int HoverDistance() const { return m_hoverDistance; }
    bool HasKeyboardHook() const { return m_keyboardHook; }
    bool HasMouseHook() const { return m_mouseHook; }
    bool HasAnchorHook() const { return m_anchorHook; }
    bool HasIcon() const { return m_icon != nullptr; }
    /// The close box's look as frame-control state bits, with DFCS_PUSHED while the left
    /// button that went down on it is held; 0 before the mouse came near it.
    UINT CloseBoxState() const { return m_closeBoxState; }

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
    void QueueClose();
    void FinishClose();
    void StartFade(int step);
    void OnFadeTimer();
    void ReleaseOwnCapture();
    void OnPointer(UINT message, POINT screenPoint);
    void OnLeftDown(POINT client);
    void OnLeftUp(POINT client);
    void OnCloseBoxMove(POINT client);
    void DrawCloseBox(HDC dc, UINT look) const;

    void InstallKeyboardHook();
    void InstallMouseHook();
    void InstallAnchorHook();
    void RemoveKeyboardHook();
    void RemoveMouseHook();
    void RemoveAnchorHook();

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
    bool m_closing = false;       ///< a close is under way
    bool m_closeQueued = false;   ///< a WM_CLOSE of ours waits in the queue
    bool m_holdsCapture = false;  ///< the balloon took the mouse to see a button's release
    bool m_boxCapture = false;    ///< the balloon took the mouse for a press on the close box
    bool m_destroying = false;    ///< the destructor runs: the window must not delete us
    int m_fadeStep = 0;           ///< alpha change per fade tick; 0 when not fading
    int m_fadeAlpha = 255;
    int m_quadrant = 0;
    POINT m_tip{0, 0};
    int m_shapeChanges = 0;
};

}  // namespace marvane::win
