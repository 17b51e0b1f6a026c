/*
 * Shows a balloon-shaped pop-up window with a title row, a text and a tail pointing at an anchor,
 * and closes it on mouse, key, timer or link. CreateBalloon prepares fonts, hooks and the window;
 * UpdatePlacement then measures the content, picks the tail's quadrant and sets the window's
 * shape. Input reaches the balloon through its window procedure and through per-thread hooks,
 * which only queue a close. Closing runs through RequestClose, which may linger or fade first, to
 * FinishClose, which destroys the window. A balloon with BHS_AUTODELETE is deleted at
 * WM_NCDESTROY, so it must not be touched after that.
 */
#include "win/controls/BalloonHelp.h"

// windows.h (through the header) first: shellapi.h builds on its types.
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "controls/BalloonGeometry.h"
#include "controls/BalloonRules.h"
#include "win/controls/Bitmaps.h"

namespace marvane::win {

namespace {

// Corners of the balloon's body are drawn by ellipses of this size.
constexpr int kCornerEllipse = 24;
// A fade moves the window's opacity in this many steps.
constexpr int kFadeTicks = 10;

// The two class atoms live as long as the process; registered on the user-interface thread.
ATOM g_shadowClass = 0;
// Also tells whether registration has been done: while it is 0, RegisterBalloonClasses registers
// both classes.
ATOM g_plainClass = 0;

// Finds the module that contains this very function, so the window classes belong to it whether
// the code sits in an executable or in a DLL. The reference count is left alone, so there is
// nothing to release.
HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

// The first call registers both classes with the procedure it is given; later calls only choose
// between them. If the class with the shadow could not be registered, the plain one serves
// instead.
ATOM RegisterBalloonClasses(bool withShadow, WNDPROC procedure) {
    if (g_plainClass == 0) {
        WNDCLASSEXW description{};
        description.cbSize = sizeof(description);
        description.style = CS_DROPSHADOW | CS_SAVEBITS | CS_DBLCLKS;
        description.lpfnWndProc = procedure;
        description.hInstance = ThisModule();
        description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        description.lpszClassName = kBalloonShadowClass;
        g_shadowClass = RegisterClassExW(&description);
        // The same description serves the second class: only the shadow style and the name change.
        description.style = CS_SAVEBITS | CS_DBLCLKS;
        description.lpszClassName = kBalloonClass;
        g_plainClass = RegisterClassExW(&description);
    }
    return withShadow && g_shadowClass != 0 ? g_shadowClass : g_plainClass;
}

// FromWindow relies on this check before it reads a window's user data as a balloon pointer.
bool IsBalloonClass(HWND window) {
    wchar_t name[32] = {};
    if (GetClassNameW(window, name, 32) == 0) return false;
    return lstrcmpW(name, kBalloonClass) == 0 || lstrcmpW(name, kBalloonShadowClass) == 0;
}

// The window that owns a balloon: the top-level window of the parent, or, without one,
// the most recent pop-up of this thread's active window.
HWND SafeOwner(HWND parent) {
    HWND window = parent;
    if (window == nullptr) {
        window = GetActiveWindow();
        if (window == nullptr) {
            // The foreground window may belong to another program; it is used only when this
            // thread created it.
            const HWND front = GetForegroundWindow();
            if (front != nullptr &&
                GetWindowThreadProcessId(front, nullptr) == GetCurrentThreadId()) {
                window = front;
            }
        }
        if (window == nullptr) return nullptr;
        // Goes up through parents and owners to the root, then to the pop-up last active there, so
        // a balloon raised while a message box is open belongs to that box.
        const HWND root = GetAncestor(window, GA_ROOTOWNER);
        return root != nullptr ? GetLastActivePopup(root) : window;
    }
    // A pop-up is owned by a top-level window: for a button inside a panel inside a dialog, the
    // climb ends at the dialog.
    while (window != nullptr && (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD)) {
        window = GetParent(window);
    }
    return window;
}

GeoPoint Geo(POINT p) { return {p.x, p.y}; }

Rgb RgbOf(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }

COLORREF ColourOf(Rgb c) {
    // RGB cuts each part to a byte, so a computed 300 would turn into 44; clamped first, it
    // becomes 255.
    return RGB(std::clamp(c.red, 0, 255), std::clamp(c.green, 0, 255), std::clamp(c.blue, 0, 255));
}

// Client and non-client messages count alike, because the mouse hook reports both for the windows
// of the thread. Double clicks and the wheel fall under Other.
PointerEvent PointerEventOf(UINT message) {
    switch (message) {
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
            return PointerEvent::Move;
        case WM_LBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
            return PointerEvent::LeftDown;
        case WM_LBUTTONUP:
        case WM_NCLBUTTONUP:
            return PointerEvent::LeftUp;
        case WM_MBUTTONDOWN:
        case WM_NCMBUTTONDOWN:
            return PointerEvent::MiddleDown;
        case WM_MBUTTONUP:
        case WM_NCMBUTTONUP:
            return PointerEvent::MiddleUp;
        case WM_RBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
            return PointerEvent::RightDown;
        case WM_RBUTTONUP:
        case WM_NCRBUTTONUP:
            return PointerEvent::RightUp;
        default:
            return PointerEvent::Other;
    }
}

// The title row's icon: as large as a small icon or a caption button, whichever is larger.
SIZE TitleIconSize() {
    return {std::max(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CXSIZE)),
            std::max(GetSystemMetrics(SM_CYSMICON), GetSystemMetrics(SM_CYSIZE))};
}

// How the close box looks for a state: hot (and pushed) only with the pointer on it.
UINT CloseBoxLookOf(UINT state) {
    // With the button held down but the pointer off the box, DFCS_PUSHED stands without DFCS_HOT
    // and the box is shown flat.
    return (state & DFCS_HOT) ? (state & (DFCS_HOT | DFCS_PUSHED)) : UINT{DFCS_FLAT};
}

// Both settings must be on: fading is one form of the tooltip animation and means nothing when
// animation is off.
bool SystemFadesToolTips() {
    BOOL animation = FALSE;
    BOOL fade = FALSE;
    return SystemParametersInfoW(SPI_GETTOOLTIPANIMATION, 0, &animation, 0) && animation &&
           SystemParametersInfoW(SPI_GETTOOLTIPFADE, 0, &fade, 0) && fade;
}

bool OpenWithShell(const std::wstring& link) {
    const auto answer = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, nullptr, link.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a number in the form of a handle; values above 32 mean success.
    return answer > 32;
}

}  // namespace

// The system's hooks carry no context: each kind of hook is installed once per thread, for
// as long as any balloon of the thread wants it, and tells every such balloon what it saw.
struct BalloonHooks {
    // One hook with its listeners. The hook is installed before the first balloon is listed and
    // removed after the last one leaves, so the list is never filled without a hook.
    struct Kind {
        int type;
        HOOKPROC procedure;
        HHOOK hook = nullptr;
        std::vector<BalloonHelp*> balloons;
    };

    static LRESULT CALLBACK Keyboard(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK Mouse(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK Anchor(int code, WPARAM wParam, LPARAM lParam);

    // Thread-local, so each user-interface thread has its own hook and list, and no lock is
    // needed. The hook procedure runs on the thread it was installed for and therefore finds the
    // matching list.
    static Kind& KeyboardKind() {
        thread_local Kind kind{WH_KEYBOARD, Keyboard, nullptr, {}};
        return kind;
    }
    static Kind& MouseKind() {
        thread_local Kind kind{WH_MOUSE, Mouse, nullptr, {}};
        return kind;
    }
    static Kind& AnchorKind() {
        thread_local Kind kind{WH_CALLWNDPROCRET, Anchor, nullptr, {}};
        return kind;
    }

    // On failure the balloon is not listed, and the caller's flag stays false, so that no Remove
    // follows.
    static bool Add(Kind& kind, BalloonHelp* balloon) {
        if (kind.hook == nullptr) {
            kind.hook = SetWindowsHookExW(kind.type, kind.procedure, nullptr, GetCurrentThreadId());
            if (kind.hook == nullptr) return false;
        }
        kind.balloons.push_back(balloon);
        return true;
    }

    static void Remove(Kind& kind, BalloonHelp* balloon) {
        std::erase(kind.balloons, balloon);
        // The last balloon to leave takes the hook with it; a later Add installs a new one.
        if (kind.balloons.empty() && kind.hook != nullptr) {
            UnhookWindowsHookEx(kind.hook);
            kind.hook = nullptr;
        }
    }

    // A copy, so that a balloon may come or go while the others are told.
    static std::vector<BalloonHelp*> Listeners(const Kind& kind) { return kind.balloons; }

    // A balloon told earlier in the round may have caused another to be deleted. The copied
    // pointer is therefore only compared with the current list, and followed only when it is still
    // there.
    static bool StillListening(const Kind& kind, BalloonHelp* balloon) {
        return std::find(kind.balloons.begin(), kind.balloons.end(), balloon) !=
               kind.balloons.end();
    }
};

LRESULT CALLBACK BalloonHooks::Keyboard(int code, WPARAM wParam, LPARAM lParam) {
    Kind& kind = KeyboardKind();
    // Bit 31 of the key data is set for a release; presses and their repeats close.
    if (code >= 0 && (static_cast<unsigned long long>(lParam) & 0x80000000ULL) == 0) {
        for (BalloonHelp* balloon : Listeners(kind)) {
            if (StillListening(kind, balloon) && balloon->m_window != nullptr) {
                balloon->QueueClose();
            }
        }
    }
    // The event is passed on in every case: the hook watches keys but does not swallow them, and a
    // negative code must go on unexamined.
    return CallNextHookEx(kind.hook, code, wParam, lParam);
}

LRESULT CALLBACK BalloonHooks::Mouse(int code, WPARAM wParam, LPARAM lParam) {
    Kind& kind = MouseKind();
    if (code >= 0 && lParam != 0) {
        // The structure gives the pointer in screen coordinates, as OnPointer expects; wParam is
        // the mouse message itself.
        const auto* event = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
        for (BalloonHelp* balloon : Listeners(kind)) {
            if (StillListening(kind, balloon) && balloon->m_window != nullptr) {
                balloon->OnPointer(static_cast<UINT>(wParam), event->pt);
            }
        }
    }
    return CallNextHookEx(kind.hook, code, wParam, lParam);
}

LRESULT CALLBACK BalloonHooks::Anchor(int code, WPARAM wParam, LPARAM lParam) {
    Kind& kind = AnchorKind();
    if (code >= 0 && lParam != 0) {
        const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        // This kind of hook runs after the window has handled the message, so the anchor is
        // already at its new place when ScreenAnchor converts the point.
        if (call->message == WM_MOVE) {
            for (BalloonHelp* balloon : Listeners(kind)) {
                if (StillListening(kind, balloon) && balloon->m_window != nullptr &&
                    call->hwnd == balloon->m_anchorWnd) {
                    balloon->UpdatePlacement();
                }
            }
        }
    }
    return CallNextHookEx(kind.hook, code, wParam, lParam);
}

// One set shared by all balloons and returned by reference, so a caller can replace either
// function; the places that use them check first that one is set.
BalloonServices& BalloonHelp::Services() {
    static BalloonServices services{OpenWithShell, SystemFadesToolTips};
    return services;
}

// The colours are taken from the system's tooltip colours once, here. The hover width stays 0 when
// the system does not answer, so the answer's success is passed on along with it.
BalloonHelp::BalloonHelp()
    : m_backColor(GetSysColor(COLOR_INFOBK)), m_textColor(GetSysColor(COLOR_INFOTEXT)) {
    UINT hoverWidth = 0;
    const bool answered = SystemParametersInfoW(SPI_GETMOUSEHOVERWIDTH, 0, &hoverWidth, 0) != FALSE;
    m_hoverDistance = BalloonHoverDistance(answered, hoverWidth);
}

BalloonHelp::~BalloonHelp() {
    // Set before DestroyWindow, which delivers WM_NCDESTROY before it returns: WindowProc would
    // otherwise delete a BHS_AUTODELETE balloon that is already being destroyed.
    m_destroying = true;
    if (m_window != nullptr) {
        ReleaseOwnCapture();
        DestroyWindow(m_window);
    }
    // Needed even without a window, because SetAnchor can install its hook before one exists.
    // After WM_DESTROY the flags are already false and these calls do nothing.
    RemoveMouseHook();
    RemoveKeyboardHook();
    RemoveAnchorHook();
    if (m_titleFont != nullptr) DeleteObject(m_titleFont);
    // m_textFont is the system's shared font, never deleted.
    if (m_region != nullptr) DeleteObject(m_region);
    if (m_icon != nullptr) ImageList_Destroy(m_icon);
}

HICON BalloonHelp::SystemIcon(LPCWSTR id) {
    const SIZE size = TitleIconSize();
    // Loaded as shared: the system keeps the icon, and the caller must not destroy it.
    return static_cast<HICON>(LoadImageW(nullptr, id, IMAGE_ICON, size.cx, size.cy, LR_SHARED));
}

HWND BalloonHelp::ShowHelpBalloon(const std::wstring& title, const std::wstring& text, POINT anchor,
                                  HICON icon, unsigned options, HWND parent,
                                  const std::wstring& link, unsigned closeDelay) {
    auto* balloon = new BalloonHelp;
    if (icon != nullptr) {
        const SIZE size = TitleIconSize();
        // Set before the window exists, so the first placement already measures the title row with
        // the icon in it.
        balloon->SetScaledIcon(icon, size.cx, size.cy);
    }
    if (!balloon->CreateBalloon(title, text, anchor, options | BHS_AUTODELETE, parent, link,
                                closeDelay)) {
        delete balloon;  // removes any hook it installed
        return nullptr;
    }
    // From here on the balloon owns itself: it is deleted when its window ends.
    return balloon->m_window;
}

// Another class may keep anything in its user data, so the class is checked first. A balloon's
// window that is past WM_NCDESTROY gives null as well.
BalloonHelp* BalloonHelp::FromWindow(HWND window) {
    if (window == nullptr || !IsBalloonClass(window)) return nullptr;
    return reinterpret_cast<BalloonHelp*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Stores the content, obtains owner, fonts and class, creates the window, places it, and only then
// installs the input hooks and shows it. The window starts at 10 by 10, because measuring the text
// needs a window to take a device context from.
bool BalloonHelp::CreateBalloon(const std::wstring& title, const std::wstring& text, POINT anchor,
                                unsigned options, HWND parent, const std::wstring& link,
                                unsigned closeDelay, HICON icon) {
    // One object makes at most one window: the flag is set just before the window is created and
    // not reset afterwards. A call that fails earlier, for want of an owner or a font, may be
    // repeated.
    if (m_created) return false;
    m_title = title;
    m_text = text;
    // No window exists yet, so this only stores the anchor and sets its hook; the placement comes
    // later.
    SetAnchor(anchor, parent);
    m_options = options;
    m_link = link;
    m_closeDelay = closeDelay;
    if (icon != nullptr) SetBalloonIcon(icon);

    const HWND owner = SafeOwner(parent);
    if (owner == nullptr) return false;
    if (m_textFont == nullptr) m_textFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    if (m_textFont == nullptr) return false;
    if (m_titleFont == nullptr) {
        LOGFONTW description{};
        // The title font is the text font with its weight changed to bold. Unlike the stock font
        // it belongs to this object, and the destructor deletes it.
        if (GetObjectW(m_textFont, sizeof(description), &description) == 0) return false;
        description.lfWeight = FW_BOLD;
        m_titleFont = CreateFontIndirectW(&description);
        if (m_titleFont == nullptr) return false;
    }
    const ATOM windowClass = RegisterBalloonClasses(!(m_options & BHS_NOSHADOW), WindowProc);
    if (windowClass == 0) return false;
    const BalloonServices& services = Services();
    // Adjusted before ShowBalloon, which reads the fade options.
    m_options = OptionsWithSystemFading(m_options, services.systemFades && services.systemFades());

    const DWORD extended = WS_EX_TOOLWINDOW | ((m_options & BHS_TOPMOST) ? WS_EX_TOPMOST : 0);
    m_created = true;
    // WM_NCCREATE hands the window to this object (see WindowProc).
    const HWND window = CreateWindowExW(extended, MAKEINTATOM(windowClass), title.c_str(), WS_POPUP,
                                        0, 0, 10, 10, owner, nullptr, ThisModule(), this);
    if (window == nullptr) {
        m_window = nullptr;
        return false;
    }
    UpdatePlacement();

    if (m_options & BHS_CLOSEONMOUSE) {
        // Taken before the hook is installed, because OnPointer measures the pointer's distance
        // from this point.
        GetCursorPos(&m_launchCursor);
        InstallMouseHook();
    }
    // The mouse is not taken from a window that already holds it. The flag records what really
    // happened, so that ReleaseOwnCapture gives back only what the balloon took.
    if (WantsCaptureForRelease(m_options) && GetCapture() == nullptr) {
        SetCapture(m_window);
        m_holdsCapture = GetCapture() == m_window;
    }
    if (m_options & BHS_CLOSEONKEY) InstallKeyboardHook();
    ShowBalloon();
    return true;
}

// With a window, the point is in that window's client coordinates and the balloon follows its
// moves; without one, the point is on the screen and no hook is needed. May be called before or
// after the window is created.
void BalloonHelp::SetAnchor(POINT point, HWND anchorWindow) {
    m_anchorPoint = point;
    m_anchorWnd = anchorWindow;
    if (anchorWindow != nullptr) {
        InstallAnchorHook();
    } else {
        RemoveAnchorHook();
    }
    if (m_window != nullptr) UpdatePlacement();
}

// GetIconInfo hands out two new bitmaps that must be deleted here; the image list keeps a copy of
// its own. An icon without a colour bitmap leaves the balloon without an icon.
void BalloonHelp::SetBalloonIcon(HICON icon) {
    if (m_icon != nullptr) ImageList_Destroy(m_icon);
    m_icon = nullptr;
    ICONINFO parts{};
    if (icon != nullptr && GetIconInfo(icon, &parts)) {
        if (parts.hbmColor != nullptr) SetBalloonIcon(parts.hbmColor, parts.hbmMask);
        if (parts.hbmColor != nullptr) DeleteObject(parts.hbmColor);
        if (parts.hbmMask != nullptr) DeleteObject(parts.hbmMask);
    }
    // Reached also when no picture was set, since the title row loses the old icon's space.
    if (m_window != nullptr) UpdatePlacement();
}

void BalloonHelp::SetBalloonIcon(HBITMAP bitmap, HBITMAP mask) {
    if (m_icon != nullptr) ImageList_Destroy(m_icon);
    m_icon = nullptr;
    const SIZE size = BitmapSize(bitmap);
    if (size.cx > 0 && size.cy > 0) {
        m_icon = ImageList_Create(size.cx, size.cy, ILC_COLOR24 | ILC_MASK, 1, 0);
        // A result of -1 means nothing was added; the empty list is dropped, so that a non-null
        // m_icon always has a picture to draw.
        if (m_icon != nullptr && ImageList_Add(m_icon, bitmap, mask) < 0) {
            ImageList_Destroy(m_icon);
            m_icon = nullptr;
        }
    }
    if (m_window != nullptr) UpdatePlacement();
}

// Pixels of the colour key become transparent. The caller keeps its bitmap, unchanged.
void BalloonHelp::SetBalloonIcon(HBITMAP bitmap, COLORREF key) {
    if (m_icon != nullptr) ImageList_Destroy(m_icon);
    m_icon = nullptr;
    const SIZE size = BitmapSize(bitmap);
    // Masking blackens the key's pixels of the picture it is given: it gets a copy.
    const HBITMAP copy = size.cx > 0 && size.cy > 0 ? CopyToDib(bitmap, size.cx, size.cy) : nullptr;
    if (copy != nullptr) {
        m_icon = ImageList_Create(size.cx, size.cy, ILC_COLOR24 | ILC_MASK, 1, 0);
        if (m_icon != nullptr && ImageList_AddMasked(m_icon, copy, key) < 0) {
            ImageList_Destroy(m_icon);
            m_icon = nullptr;
        }
        DeleteObject(copy);
    }
    if (m_window != nullptr) UpdatePlacement();
}

// Draws the icon at its own size onto the balloon's background colour, stretches that picture to
// the wanted size, and hands it to the overload with a colour key, the key being the background.
// Bad sizes or a null icon leave the present icon as it is.
void BalloonHelp::SetScaledIcon(HICON icon, int width, int height) {
    ICONINFO parts{};
    if (icon == nullptr || width <= 0 || height <= 0 || !GetIconInfo(icon, &parts)) return;
    SIZE size = BitmapSize(parts.hbmColor);
    if (parts.hbmColor == nullptr) {
        // A monochrome icon: its mask holds the picture under the mask, twice as high.
        size = BitmapSize(parts.hbmMask);
        // A mask of 32 by 64 stands for an icon of 32 by 32.
        size.cy /= 2;
    }
    const DibPixels full = NewDib(size.cx, size.cy);
    const DibPixels scaled = NewDib(width, height);
    const HDC fullDc = CreateCompatibleDC(nullptr);
    const HDC scaledDc = CreateCompatibleDC(nullptr);
    if (full.bitmap != nullptr && scaled.bitmap != nullptr && fullDc != nullptr &&
        scaledDc != nullptr) {
        const HGDIOBJ oldFull = SelectObject(fullDc, full.bitmap);
        const HGDIOBJ oldScaled = SelectObject(scaledDc, scaled.bitmap);
        // The icon on the balloon's own background, so that its soft edges blend into it.
        const HBRUSH back = CreateSolidBrush(m_backColor);
        RECT all{0, 0, size.cx, size.cy};
        FillRect(fullDc, &all, back);
        DeleteObject(back);
        DrawIconEx(fullDc, 0, 0, icon, size.cx, size.cy, 0, nullptr, DI_NORMAL);
        // HALFTONE averages the source pixels instead of dropping some; Windows asks for the brush
        // origin to be set again after choosing this mode.
        SetStretchBltMode(scaledDc, HALFTONE);
        SetBrushOrgEx(scaledDc, 0, 0, nullptr);
        StretchBlt(scaledDc, 0, 0, width, height, fullDc, 0, 0, size.cx, size.cy, SRCCOPY);
        // GDI may hold drawing calls back; they have to be finished before the bitmap's pixels are
        // used.
        GdiFlush();
        // A bitmap can be in only one device context at a time and cannot be deleted while
        // selected, so both are taken out before their further use.
        SelectObject(fullDc, oldFull);
        SelectObject(scaledDc, oldScaled);
        SetBalloonIcon(scaled.bitmap, m_backColor);
    }
    // Each handle is checked by itself, because any one of the four creations may have failed.
    if (fullDc != nullptr) DeleteDC(fullDc);
    if (scaledDc != nullptr) DeleteDC(scaledDc);
    if (full.bitmap != nullptr) DeleteObject(full.bitmap);
    if (scaled.bitmap != nullptr) DeleteObject(scaled.bitmap);
    if (parts.hbmColor != nullptr) DeleteObject(parts.hbmColor);
    if (parts.hbmMask != nullptr) DeleteObject(parts.hbmMask);
}

// Without a window the delay is only remembered, and ShowBalloon starts it. With one, a positive
// value starts the time from now, and 0 stops a running timer, so the balloon stays until
// something else closes it.
void BalloonHelp::SetCloseDelay(unsigned milliseconds) {
    m_closeDelay = milliseconds;
    if (m_window == nullptr) return;
    if (milliseconds > 0) {
        // Starting the timer again replaces the running one.
        m_timerId = SetTimer(m_window, kCloseTimer, milliseconds, nullptr);
    } else if (m_timerId != 0) {
        KillTimer(m_window, m_timerId);
        m_timerId = 0;
    }
}

bool BalloonHelp::HoldsCapture() const { return m_window != nullptr && GetCapture() == m_window; }

// Releases the mouse only if the balloon took it and still has it: another window may have
// captured it since.
void BalloonHelp::ReleaseOwnCapture() {
    if ((m_holdsCapture || m_boxCapture) && GetCapture() == m_window) ReleaseCapture();
    m_holdsCapture = false;
    m_boxCapture = false;
}

void BalloonHelp::QueueClose() {
    // At most one WM_CLOSE is under way. If posting fails, the flag stays false and the next event
    // can try again.
    if (m_window == nullptr || m_closeQueued || m_closing) return;
    // Closed after the message that asked for it, never inside a hook.
    m_closeQueued = PostMessageW(m_window, WM_CLOSE, 0, 0) != FALSE;
}

// The common way out for timer, hooks, close box and link. With BHS_LINGER, the first request only
// changes the options and starts the close delay; a later request closes. With a delay of 0 the
// lingering balloon waits for that later request.
void BalloonHelp::RequestClose() {
    if (m_window == nullptr || m_closing) return;
    if (m_options & BHS_LINGER) {
        m_options = OptionsAfterLinger(m_options);
        // No button's release matters any more: the rest of the desktop gets its mouse back.
        if (m_holdsCapture) {
            if (GetCapture() == m_window) ReleaseCapture();
            m_holdsCapture = false;
        }
        SetCloseDelay(m_closeDelay);
        return;
    }
    // Set before the fade, so that requests arriving while it runs are ignored.
    m_closing = true;
    if (m_timerId != 0) {
        KillTimer(m_window, m_timerId);
        m_timerId = 0;
    }
    if (!(m_options & BHS_NOFADEOUT) && IsWindowVisible(m_window)) {
        // The step is -264 / 10 = -26, rounded towards zero. From 255, nine ticks leave 21 and the
        // tenth reaches 0, so the fade takes exactly kFadeTicks ticks.
        StartFade(-(255 + kFadeTicks - 1) / kFadeTicks);
        return;
    }
    FinishClose();
}

void BalloonHelp::FinishClose() {
    if (m_window == nullptr) return;
    ShowWindow(m_window, SW_HIDE);
    // Done while m_window still names the window, since the check compares it with the capture's
    // holder.
    ReleaseOwnCapture();
    DestroyWindow(m_window);  // with BHS_AUTODELETE, this object ends here
}

void BalloonHelp::ShowBalloon() {
    // The fade starts before the window is shown, so it appears fully transparent and does not
    // flash up opaque first.
    if (!(m_options & BHS_NOFADEIN)) {
        StartFade((255 + kFadeTicks - 1) / kFadeTicks);
    }
    // Shown without activation: the keyboard focus stays where the user is typing.
    ShowWindow(m_window, SW_SHOWNOACTIVATE);
    // A lingering balloon starts its delay only when a close is requested.
    if (!(m_options & BHS_LINGER)) SetCloseDelay(m_closeDelay);
}

// A positive step fades in, a negative one out. OnFadeTimer does the rest, tick by tick.
void BalloonHelp::StartFade(int step) {
    // A see-through window for the fade's length; afterwards the balloon is opaque again
    // (or gone).
    const LONG_PTR extended = GetWindowLongPtrW(m_window, GWL_EXSTYLE);
    SetWindowLongPtrW(m_window, GWL_EXSTYLE, extended | WS_EX_LAYERED);
    // A fade that is still running keeps its present opacity: closing at 104 during the fade-in
    // goes on with 78, 52, 26 and 0, without a jump to 255.
    if (m_fadeStep == 0) m_fadeAlpha = step > 0 ? 0 : 255;
    m_fadeStep = step;
    SetLayeredWindowAttributes(m_window, 0, static_cast<BYTE>(m_fadeAlpha), LWA_ALPHA);
    if (SetTimer(m_window, kFadeTimer, kFadeMilliseconds / kFadeTicks, nullptr) == 0) {
        // Set to the final value, which OnFadeTimer's clamp keeps: 255 + 26 stays 255, and 0 - 26
        // stays 0.
        m_fadeAlpha = step > 0 ? 255 : 0;
        OnFadeTimer();  // no timer: the fade ends at once
    }
}

// Moves the opacity one step and ends the fade at either limit. At 0 while closing the window is
// destroyed; otherwise it becomes an ordinary opaque window again.
void BalloonHelp::OnFadeTimer() {
    m_fadeAlpha = std::clamp(m_fadeAlpha + m_fadeStep, 0, 255);
    if (m_fadeAlpha > 0 && m_fadeAlpha < 255) {
        SetLayeredWindowAttributes(m_window, 0, static_cast<BYTE>(m_fadeAlpha), LWA_ALPHA);
        return;
    }
    KillTimer(m_window, kFadeTimer);
    // Zero means that no fade is running; StartFade reads it to choose the starting opacity.
    m_fadeStep = 0;
    if (m_fadeAlpha == 0 && m_closing) {
        // The object may be gone after this call, so nothing of it is used before returning.
        FinishClose();
        return;
    }
    const LONG_PTR extended = GetWindowLongPtrW(m_window, GWL_EXSTYLE);
    SetWindowLongPtrW(m_window, GWL_EXSTYLE, extended & ~LONG_PTR{WS_EX_LAYERED});
    // A window that stops being layered has to be painted again, frame included.
    RedrawWindow(m_window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Converted anew at each call, so a moved anchor window gives its current position.
POINT BalloonHelp::ScreenAnchor() const {
    POINT anchor = m_anchorPoint;
    if (m_anchorWnd != nullptr) ClientToScreen(m_anchorWnd, &anchor);
    return anchor;
}

RECT BalloonHelp::WorkArea() {
    // An empty rectangle means "not looked up yet". UpdatePlacement empties it, so a balloon moved
    // to another monitor gets that monitor's area.
    if (IsRectEmpty(&m_workArea)) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        const HMONITOR monitor = MonitorFromPoint(ScreenAnchor(), MONITOR_DEFAULTTONEAREST);
        if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
            m_workArea = info.rcWork;
        } else {
            // Without monitor information, the primary monitor's work area is used.
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &m_workArea, 0);
        }
    }
    return m_workArea;
}

// Measures and paints with the same code, so the size reserved matches what is drawn. With draw
// false nothing reaches the device context; the size returned covers icon, title and close box.
SIZE BalloonHelp::PaintTitleRow(HDC dc, bool draw) {
    RECT row{};
    if (m_window != nullptr) GetClientRect(m_window, &row);
    TitleRowParts parts;
    if (m_icon != nullptr) {
        int iw = 0;
        int ih = 0;
        ImageList_GetIconSize(m_icon, &iw, &ih);
        parts.hasIcon = true;
        parts.icon = {iw, ih};
        // With a background colour set, ILD_NORMAL fills the icon's transparent pixels with it.
        ImageList_SetBkColor(m_icon, m_backColor);
        if (draw) ImageList_Draw(m_icon, 0, dc, 0, 0, ILD_NORMAL);
        // Icon and close box narrow the row from both sides, and the title is centred in the rest:
        // a row 200 wide with an icon of 32 and a box of 30 leaves 32 to 170.
        row.left += iw;
    }
    if (m_options & BHS_CLOSEBOX) {
        const int cw = GetSystemMetrics(SM_CXSIZE);
        const int ch = GetSystemMetrics(SM_CYSIZE);
        parts.hasCloseBox = true;
        parts.closeBox = {cw, ch};
        if (draw) DrawCloseBox(dc, CloseBoxLookOf(m_closeBoxState));
        row.right -= cw;
    }
    if (!m_title.empty()) {
        const HGDIOBJ old = SelectObject(dc, m_titleFont);
        RECT measured{0, 0, 0, 0};
        // DT_NOPREFIX shows an ampersand as itself instead of underlining the next letter; the
        // body's format does the same.
        constexpr UINT kTitleFormat = DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS;
        DrawTextW(dc, m_title.c_str(), static_cast<int>(m_title.size()), &measured,
                  kTitleFormat | DT_CALCRECT);
        parts.hasTitle = true;
        parts.title = {measured.right - measured.left, measured.bottom - measured.top};
        if (draw) {
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, m_textColor);
            DrawTextW(dc, m_title.c_str(), static_cast<int>(m_title.size()), &row,
                      kTitleFormat | DT_CENTER | DT_TOP);
        }
        SelectObject(dc, old);
    }
    const GeoSize size = TitleRowSize(parts);
    return {size.width, size.height};
}

// The text wraps at a width derived from the work area, not from the window, because the window's
// size follows from this measurement. Returns the size of the text alone, zero by zero when it is
// empty.
SIZE BalloonHelp::PaintBody(HDC dc, int top, bool draw) {
    const RECT area = WorkArea();
    const int areaWidth = area.right - area.left;
    RECT body{0, top, BalloonWrapWidth(areaWidth), area.bottom - area.top};
    const HGDIOBJ old = SelectObject(dc, m_textFont);
    constexpr UINT kBodyFormat = DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;
    if (!m_text.empty()) {
        DrawTextW(dc, m_text.c_str(), static_cast<int>(m_text.size()), &body,
                  kBodyFormat | DT_CALCRECT);
    } else {
        body = {0, 0, 0, 0};
    }
    if (draw && !m_text.empty()) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, m_textColor);
        // Drawn into the rectangle just measured with the same format, so that the lines break
        // where the measurement had them.
        DrawTextW(dc, m_text.c_str(), static_cast<int>(m_text.size()), &body, kBodyFormat);
    }
    SelectObject(dc, old);
    return {body.right - body.left, body.bottom - body.top};
}

// The body is measured from top 0, since only its size counts; BalloonClientSize combines it with
// the title row.
SIZE BalloonHelp::MeasureClient() {
    const HDC dc = GetWindowDC(m_window);
    const SIZE title = PaintTitleRow(dc, false);
    const SIZE body = PaintBody(dc, 0, false);
    ReleaseDC(m_window, dc);
    const GeoSize client = BalloonClientSize({title.cx, title.cy}, {body.cx, body.cy});
    return {client.width, client.height};
}

SIZE BalloonHelp::MeasureWindow() {
    const SIZE client = MeasureClient();
    const GeoSize window = BalloonWindowSize({client.cx, client.cy});
    return {window.width, window.height};
}

// Measures the content, places the window and rebuilds its shape. Runs after creation and whenever
// anchor or icon changes; without a window it does nothing, so setters may be used beforehand.
void BalloonHelp::UpdatePlacement() {
    if (m_window == nullptr) return;
    const SIZE size = MeasureWindow();
    m_workArea = {0, 0, 0, 0};  // looked up afresh for this placement
    const RECT area = WorkArea();
    const BalloonPlacement placement = PlaceBalloon({size.cx, size.cy}, Geo(ScreenAnchor()),
                                                    {area.left, area.top, area.right, area.bottom});
    // Must be stored before SetWindowPos: the WM_NCCALCSIZE sent from there reads it to find the
    // client area.
    m_quadrant = placement.quadrant;
    // The tail's points are relative to the window. With the window at 300, 200 and a middle point
    // of 20, 0, the tip is at 320, 200 on the screen.
    m_tip = {placement.position.x + placement.tail[1].x,
             placement.position.y + placement.tail[1].y};

    // The frame changes with the quadrant (the tail's side), so the client area is asked for
    // again.
    SetWindowPos(m_window, nullptr, placement.position.x, placement.position.y, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

    POINT tail[3];
    for (int i = 0; i < 3; ++i) tail[i] = {placement.tail[i].x, placement.tail[i].y};
    const HRGN shape = CreatePolygonRgn(tail, 3, ALTERNATE);
    const HRGN body =
        CreateRoundRectRgn(placement.body.left, placement.body.top, placement.body.right,
                           placement.body.bottom, kCornerEllipse, kCornerEllipse);
    if (shape == nullptr || body == nullptr) {
        if (shape != nullptr) DeleteObject(shape);
        if (body != nullptr) DeleteObject(body);
        return;
    }
    // The shape becomes the union of tail and rounded body, so the body's region is no longer
    // needed.
    CombineRgn(shape, shape, body, RGN_OR);
    DeleteObject(body);
    // CombineRgn writes into a region that already exists, so a small one is made the first time.
    if (m_region == nullptr) m_region = CreateRectRgn(0, 0, 1, 1);
    if (m_region != nullptr && EqualRgn(shape, m_region)) {
        DeleteObject(shape);  // only moved: the shape stays
        return;
    }
    // A copy of our own is kept because the window takes over the other region; PaintFrame draws
    // the outline from this copy, and the next placement compares with it.
    if (m_region != nullptr) CombineRgn(m_region, shape, nullptr, RGN_COPY);
    ++m_shapeChanges;
    // The system owns the shape from here on.
    SetWindowRgn(m_window, shape, TRUE);
    RedrawWindow(m_window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
}

RECT BalloonHelp::BalloonRect() const {
    RECT r{0, 0, 0, 0};
    if (m_window != nullptr) GetWindowRect(m_window, &r);
    return r;
}

// Relative to the window's upper left corner, not to the screen. Computed by the same function as
// in WM_NCCALCSIZE, so both agree about the client area.
RECT BalloonHelp::ClientRect() const {
    const RECT window = BalloonRect();
    const GeoRect c =
        BalloonClientRect({window.right - window.left, window.bottom - window.top}, m_quadrant);
    return {c.left, c.top, c.right, c.bottom};
}

// In client coordinates, as the mouse handlers and DrawCloseBox use them; empty without the
// option, so no point lies inside.
RECT BalloonHelp::CloseBoxRect() const {
    if (!(m_options & BHS_CLOSEBOX)) return {0, 0, 0, 0};
    const RECT c = ClientRect();
    // The namespace is written out because the member function of the same name would otherwise be
    // found first.
    const GeoRect box =
        marvane::CloseBoxRect({0, 0, c.right - c.left, c.bottom - c.top},
                              {GetSystemMetrics(SM_CXSIZE), GetSystemMetrics(SM_CYSIZE)});
    return {box.left, box.top, box.right, box.bottom};
}

// The caller owns the copy and has to delete it; null when no shape has been set yet.
HRGN BalloonHelp::ShapeCopy() const {
    if (m_region == nullptr) return nullptr;
    const HRGN copy = CreateRectRgn(0, 0, 0, 0);
    if (copy != nullptr) CombineRgn(copy, m_region, nullptr, RGN_COPY);
    return copy;
}

void BalloonHelp::DrawCloseBox(HDC dc, UINT look) const {
    RECT box = CloseBoxRect();
    DrawFrameControl(dc, &box, DFC_CAPTION, DFCS_CAPTIONCLOSE | look);
}

// Fills the area around the client and draws the outline, in window coordinates. Used for
// WM_NCPAINT and for printing.
void BalloonHelp::PaintFrame(HDC dc) {
    const RECT window = BalloonRect();
    const RECT whole{0, 0, window.right - window.left, window.bottom - window.top};
    const RECT client = ClientRect();
    const HBRUSH back = CreateSolidBrush(m_backColor);
    const int saved = SaveDC(dc);
    // Leaves out the client area, which WM_PAINT draws; restoring the context lifts this limit
    // again for the outline.
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    FillRect(dc, &whole, back);
    RestoreDC(dc, saved);
    DeleteObject(back);
    if (m_region == nullptr) return;

    if (m_options & BHS_INSET) {
        const InsetColours edge = InsetEdgeColours(RgbOf(m_backColor), RgbOf(m_textColor));
        const HBRUSH light = CreateSolidBrush(ColourOf(edge.light));
        const HBRUSH dark = CreateSolidBrush(ColourOf(edge.dark));
        // The light edge is drawn one pixel down and to the right, the dark one a pixel up and to
        // the left. The offsets +1, -2 and +1 add up to 0, so the stored region ends where it was,
        // as UpdatePlacement's comparison needs.
        OffsetRgn(m_region, 1, 1);
        FrameRgn(dc, m_region, light, 2, 2);
        OffsetRgn(m_region, -2, -2);
        FrameRgn(dc, m_region, dark, 2, 2);
        OffsetRgn(m_region, 1, 1);
        DeleteObject(light);
        DeleteObject(dark);
    }
    const HBRUSH border = CreateSolidBrush(m_textColor);
    // Drawn last, so that the border lies over the two inset edges.
    FrameRgn(dc, m_region, border, 1, 1);
    DeleteObject(border);
}

void BalloonHelp::PaintClient(HDC dc) {
    const SIZE title = PaintTitleRow(dc, true);
    PaintBody(dc, title.cy + BALLOON_ROW_GAP, true);
}

// Called by the mouse hook and by the balloon's own mouse messages. It only queues a close, since
// the hook's procedure must not destroy the window it is reporting on.
void BalloonHelp::OnPointer(UINT message, POINT screenPoint) {
    if (PointerEventCloses(m_options, PointerEventOf(message), Geo(m_launchCursor),
                           Geo(screenPoint), m_hoverDistance)) {
        QueueClose();
    }
}

// Chooses the box's look from the pointer's place and the button's state, and remembers both for
// the next move.
void BalloonHelp::OnCloseBoxMove(POINT client) {
    if (!(m_options & BHS_CLOSEBOX)) return;
    const bool pushed = (m_closeBoxState & DFCS_PUSHED) != 0;
    const RECT box = CloseBoxRect();
    UINT look = DFCS_FLAT;
    switch (CloseBoxLookFor(PtInRect(&box, client) != FALSE, pushed)) {
        case CloseBoxLook::Flat:
            look = DFCS_FLAT;
            break;
        case CloseBoxLook::Hot:
            look = DFCS_HOT;
            break;
        case CloseBoxLook::HotPushed:
            look = DFCS_HOT | DFCS_PUSHED;
            break;
    }
    // Pushed is kept even while the look is flat: if the pointer leaves the box with the button
    // down and comes back, the box counts as pushed again.
    const UINT state = look | (pushed ? UINT{DFCS_PUSHED} : 0);
    // The box is drawn directly only if its look differs from the remembered one, or if nothing is
    // remembered yet (state 0).
    if (CloseBoxLookOf(state) != CloseBoxLookOf(m_closeBoxState) || m_closeBoxState == 0) {
        const HDC dc = GetDC(m_window);
        if (dc != nullptr) {
            DrawCloseBox(dc, look);
            ReleaseDC(m_window, dc);
        }
    }
    m_closeBoxState = state;
}

void BalloonHelp::OnLeftDown(POINT client) {
    if (!(m_options & BHS_CLOSEBOX)) return;
    const RECT box = CloseBoxRect();
    if (!PtInRect(&box, client)) return;
    m_closeBoxState |= DFCS_PUSHED;
    // With the mouse captured, the release arrives even when it happens outside the balloon. If
    // the balloon already held the mouse, m_boxCapture stays false and the later release leaves
    // that capture alone.
    if (GetCapture() != m_window) {
        SetCapture(m_window);
        m_boxCapture = GetCapture() == m_window;
    }
    OnCloseBoxMove(client);
}

// A press that began on the close box closes the balloon only if the button is released there too;
// moving off the box first cancels it. Otherwise a release inside the client area opens the link,
// if there is one.
void BalloonHelp::OnLeftUp(POINT client) {
    if ((m_options & BHS_CLOSEBOX) && (m_closeBoxState & DFCS_PUSHED)) {
        // The mouse goes back only where it was taken for the box.
        if (m_boxCapture && GetCapture() == m_window) ReleaseCapture();
        m_boxCapture = false;
        m_closeBoxState &= ~UINT{DFCS_PUSHED};
        OnCloseBoxMove(client);
        const RECT box = CloseBoxRect();
        if (PtInRect(&box, client)) RequestClose();
        return;  // a press on the box never opens the link
    }
    RECT inside{};
    // A captured mouse also reports releases outside the window, so the point is checked against
    // the client area.
    GetClientRect(m_window, &inside);
    if (!m_link.empty() && PtInRect(&inside, client)) {
        const BalloonServices& services = Services();
        if (services.openLink) services.openLink(m_link);  // its answer changes nothing
        RequestClose();
    }
}

// Ties the window to its object through the user data, from WM_NCCREATE to WM_NCDESTROY, and
// passes the messages between to OnMessage.
LRESULT CALLBACK BalloonHelp::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<BalloonHelp*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        if (self != nullptr) self->m_window = window;
    }
    auto* self = reinterpret_cast<BalloonHelp*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Covers messages that arrive before WM_NCCREATE or after the tie has been cut.
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // Cleared before any deletion, so the destructor finds no window to destroy a second time.
        self->m_window = nullptr;
        const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        if ((self->m_options & BHS_AUTODELETE) && !self->m_destroying) delete self;
        return result;
    }
    return self->OnMessage(message, wParam, lParam);
}

LRESULT BalloonHelp::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND window = m_window;
    // Read as signed numbers, because a captured mouse may be left of or above the window: a low
    // word of 0xFFF6 is -10, not 65526. Means something only for the mouse messages.
    const POINT client{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
        case WM_NCCALCSIZE: {
            auto* rect = reinterpret_cast<RECT*>(lParam);  // the first of NCCALCSIZE_PARAMS too
            const RECT proposed = rect[0];
            const GeoRect c = BalloonClientRect(
                {proposed.right - proposed.left, proposed.bottom - proposed.top}, m_quadrant);
            // The answer is in the coordinates of the proposed rectangle: a window at left 300
            // whose client starts 10 inside gets a client left of 310.
            rect[0] = {proposed.left + c.left, proposed.top + c.top, proposed.left + c.right,
                       proposed.top + c.bottom};
            if (wParam) {
                const auto* sizes = reinterpret_cast<const NCCALCSIZE_PARAMS*>(lParam);
                // On entry, the second rectangle is the old window and the third its old client
                // area. Comparing the client relative to its window lets a mere move count as
                // unchanged, so its pixels are kept.
                const RECT& old = sizes->rgrc[2];
                const bool same = old.right - old.left == c.Width() &&
                                  old.bottom - old.top == c.Height() &&
                                  old.left - sizes->rgrc[1].left == c.left &&
                                  old.top - sizes->rgrc[1].top == c.top;
                // None of the old client pixels are kept when the client area changed.
                if (!same) return WVR_REDRAW;
            }
            return 0;
        }
        case WM_NCHITTEST:
            // Margins, border and tail take clicks like the client area: no dragging, no sizing.
            return HTCLIENT;
        case WM_NCPAINT: {
            const HDC dc = GetWindowDC(window);
            if (dc != nullptr) {
                PaintFrame(dc);
                ReleaseDC(window, dc);
            }
            return 0;
        }
        case WM_ERASEBKGND: {
            RECT inside{};
            GetClientRect(window, &inside);
            const HBRUSH back = CreateSolidBrush(m_backColor);
            FillRect(reinterpret_cast<HDC>(wParam), &inside, back);
            DeleteObject(back);
            // Says that the background has been erased, so the system does not do it again.
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            const HDC dc = BeginPaint(window, &paint);
            if (dc != nullptr) PaintClient(dc);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_PRINT: {
            // The whole balloon into a device context (what a fade or a screenshot takes):
            // the frame, then the client area at its place inside the window.
            const HDC dc = reinterpret_cast<HDC>(wParam);
            if (lParam & PRF_NONCLIENT) PaintFrame(dc);
            if (lParam & (PRF_CLIENT | PRF_ERASEBKGND)) {
                const RECT inside = ClientRect();
                const int saved = SaveDC(dc);
                // Moves the origin, so that client painting, which starts at 0, 0, lands at the
                // client's place inside the window; the clip keeps it off the frame.
                OffsetViewportOrgEx(dc, inside.left, inside.top, nullptr);
                IntersectClipRect(dc, 0, 0, inside.right - inside.left, inside.bottom - inside.top);
                SendMessageW(window, WM_PRINTCLIENT, wParam,
                             lParam & (PRF_CLIENT | PRF_ERASEBKGND));
                RestoreDC(dc, saved);
            }
            return 0;
        }
        case WM_PRINTCLIENT:
            if (lParam & PRF_ERASEBKGND) SendMessageW(window, WM_ERASEBKGND, wParam, 0);
            if (lParam & PRF_CLIENT) PaintClient(reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_TIMER:
            if (wParam == kCloseTimer) {
                // System timers repeat, so the timer is stopped first: one delay makes one
                // request.
                KillTimer(window, m_timerId != 0 ? m_timerId : kCloseTimer);
                m_timerId = 0;
                RequestClose();
            } else if (wParam == kFadeTimer) {
                OnFadeTimer();
            }
            return 0;
        case WM_CLOSE:
            // Every close goes through the request, which may only start lingering.
            m_closeQueued = false;
            RequestClose();
            return 0;
        case WM_CAPTURECHANGED:
            // lParam names the window that gets the mouse. When it is another window, or none, the
            // balloon has nothing left to release.
            if (reinterpret_cast<HWND>(lParam) != window) {
                m_holdsCapture = false;
                m_boxCapture = false;
            }
            return 0;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            // The hook sees the mouse of the whole thread; messages posted to the balloon
            // itself bypass it and are judged here too (a close already queued is not
            // queued twice).
            POINT screen = client;
            ClientToScreen(window, &screen);
            // The hook is installed only with BHS_CLOSEONMOUSE, so without it mouse events here
            // serve the close box and the link alone.
            if (m_mouseHook) OnPointer(message, screen);
            if (message == WM_MOUSEMOVE) OnCloseBoxMove(client);
            if (message == WM_LBUTTONDOWN) OnLeftDown(client);
            if (message == WM_LBUTTONUP) OnLeftUp(client);
            return 0;
        }
        case WM_DESTROY:
            // Taken off the lists before the window is gone, so no hook reports to a balloon whose
            // window is being destroyed.
            RemoveMouseHook();
            RemoveKeyboardHook();
            RemoveAnchorHook();
            if (m_timerId != 0) KillTimer(window, m_timerId);
            KillTimer(window, kFadeTimer);
            m_timerId = 0;
            m_fadeStep = 0;
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The flag mirrors membership in the hook's list: it prevents listing the balloon twice, and it
// stays false when the hook could not be installed.
void BalloonHelp::InstallKeyboardHook() {
    if (!m_keyboardHook) m_keyboardHook = BalloonHooks::Add(BalloonHooks::KeyboardKind(), this);
}

void BalloonHelp::InstallMouseHook() {
    if (!m_mouseHook) m_mouseHook = BalloonHooks::Add(BalloonHooks::MouseKind(), this);
}

void BalloonHelp::InstallAnchorHook() {
    if (!m_anchorHook) m_anchorHook = BalloonHooks::Add(BalloonHooks::AnchorKind(), this);
}

// May be called again at any time: after the first removal the flag is false and the shared list
// is not touched.
void BalloonHelp::RemoveKeyboardHook() {
    if (m_keyboardHook) BalloonHooks::Remove(BalloonHooks::KeyboardKind(), this);
    m_keyboardHook = false;
}

void BalloonHelp::RemoveMouseHook() {
    if (m_mouseHook) BalloonHooks::Remove(BalloonHooks::MouseKind(), this);
    m_mouseHook = false;
}

void BalloonHelp::RemoveAnchorHook() {
    if (m_anchorHook) BalloonHooks::Remove(BalloonHooks::AnchorKind(), this);
    m_anchorHook = false;
}

}  // namespace marvane::win
