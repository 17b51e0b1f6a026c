// A small window layer of our own over the dialog manager: a dialog object bound to its
// window, its messages handed to one member, and the few control calls the dialogs make, with
// texts in UTF-8.
#pragma once

// windows.h first: the other Windows headers build on its types.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <string>

namespace marvane::win {

class Dialog {
public:
    Dialog() = default;
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    /// Runs the dialog of template templateId until it ends; the result EndDialog gave.
    INT_PTR RunModal(HINSTANCE module, int templateId, HWND owner);
    /// Creates the dialog without waiting; the caller's message loop serves it.
    HWND Create(HINSTANCE module, int templateId, HWND owner);

    HWND Handle() const { return m_window; }
    HWND Item(int id) const { return GetDlgItem(m_window, id); }
    std::string ItemText(int id) const;
    void SetItemText(int id, const std::string& text) const;
    bool Checked(int id) const;
    void SetChecked(int id, bool checked) const;
    void EnableItem(int id, bool enabled) const;
    /// A rectangle in dialog units, in the dialog's pixels.
    RECT Pixels(int x, int y, int cx, int cy) const;
    /// Moves an item to a rectangle in dialog units.
    void PlaceItem(int id, int x, int y, int cx, int cy) const;
    void PlaceWindow(HWND window, int x, int y, int cx, int cy) const;
    /// Adds a control of class to the dialog, in its font, at a rectangle in dialog units.
    HWND AddControl(const wchar_t* windowClass, const std::string& text, int id, DWORD style, int x,
                    int y, int cx, int cy, DWORD exStyle = 0) const;
    /// A message box over the dialog; the button pressed.
    int Message(const std::string& text, const std::string& caption, UINT type) const;

protected:
    /// One message of the dialog; true when handled (result then holds what to return).
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) = 0;

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
};

}  // namespace marvane::win
