/*
 * Binds a C++ object to a dialog window and routes the window's messages to it. RunModal and
 * Create pass the object as the creation parameter; Procedure stores it in the window's DWLP_USER
 * slot at WM_INITDIALOG and finds it there for each later message. OnMessage answers, and
 * Procedure turns that answer into what the dialog manager expects. The item helpers work on the
 * bound window, so they need it to exist.
 */
#include "win/app/Window.h"

#include "win/app/Wide.h"

namespace marvane::win {

// The window can outlive the object: with the slot cleared, Procedure finds no object and leaves
// further messages to the dialog manager.
Dialog::~Dialog() {
    if (m_window) SetWindowLongPtrW(m_window, DWLP_USER, 0);
}

INT_PTR Dialog::RunModal(HINSTANCE module, int templateId, HWND owner) {
    return DialogBoxParamW(module, MAKEINTRESOURCEW(templateId), owner, Procedure,
                           reinterpret_cast<LPARAM>(this));
}

HWND Dialog::Create(HINSTANCE module, int templateId, HWND owner) {
    return CreateDialogParamW(module, MAKEINTRESOURCEW(templateId), owner, Procedure,
                              reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK Dialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (message == WM_INITDIALOG) {
        // The dialog object comes with the first message that can carry it.
        dialog = reinterpret_cast<Dialog*>(lParam);
        dialog->m_window = window;
        SetWindowLongPtrW(window, DWLP_USER, lParam);
    }
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, while no object is bound yet.
    if (!dialog) return FALSE;
    INT_PTR result = FALSE;
    const bool handled = dialog->OnMessage(message, wParam, lParam, result);
    // The last message a window gets, so the binding is undone only after OnMessage has seen it.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        dialog->m_window = nullptr;
    }
    if (!handled) return FALSE;
    // Messages that return a value of their own; the others return it through DWLP_MSGRESULT.
    switch (message) {
        case WM_INITDIALOG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_QUERYDRAGICON:
            return result;
        default:
            // For these messages the return value only says "handled"; the dialog manager takes
            // the real result from this slot.
            SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
            return TRUE;
    }
}

std::string Dialog::ItemText(int id) const {
    HWND item = Item(id);
    const int length = GetWindowTextLengthW(item);
    // One more character than the text, for the terminator GetWindowTextW writes.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(item, text.data(), length + 1);
    // Cut to what was really copied, which also removes the terminator; a failed call gives an
    // empty text.
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return Utf8(text);
}

void Dialog::SetItemText(int id, const std::string& text) const {
    SetWindowTextW(Item(id), Wide(text).c_str());
}

bool Dialog::Checked(int id) const {
    // A three-state box in its indeterminate state counts as not checked.
    return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Dialog::SetChecked(int id, bool checked) const {
    SendMessageW(Item(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Dialog::EnableItem(int id, bool enabled) const { EnableWindow(Item(id), enabled); }

RECT Dialog::Pixels(int x, int y, int cx, int cy) const {
    // MapDialogRect converts corners, not sizes: x 10 with cx 50 goes in as left 10 and right 60,
    // and callers subtract to get the width in pixels.
    RECT rect{x, y, x + cx, y + cy};
    MapDialogRect(m_window, &rect);
    return rect;
}

void Dialog::PlaceItem(int id, int x, int y, int cx, int cy) const {
    PlaceWindow(Item(id), x, y, cx, cy);
}

void Dialog::PlaceWindow(HWND window, int x, int y, int cx, int cy) const {
    const RECT at = Pixels(x, y, cx, cy);
    SetWindowPos(window, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND Dialog::AddControl(const wchar_t* windowClass, const std::string& text, int id, DWORD style,
                        int x, int y, int cx, int cy, DWORD exStyle) const {
    const RECT at = Pixels(x, y, cx, cy);
    HWND control = CreateWindowExW(
        exStyle, windowClass, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, at.left, at.top,
        at.right - at.left, at.bottom - at.top, m_window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    // A control made by hand starts with the system font, so it is given the one the dialog uses.
    SendMessageW(control, WM_SETFONT, SendMessageW(m_window, WM_GETFONT, 0, 0), FALSE);
    return control;
}

int Dialog::Message(const std::string& text, const std::string& caption, UINT type) const {
    return MessageBoxW(m_window, Wide(text).c_str(), Wide(caption).c_str(), type);
}

}  // namespace marvane::win
