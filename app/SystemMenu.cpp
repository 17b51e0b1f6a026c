/*
 * Adds the about command to the window's system menu on Windows and recognises its message;
 * elsewhere the first function does nothing and the second answers false.
 */
#include "app/SystemMenu.h"

#include <QWidget>
#include <string>

#include "res/DialogTemplates.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace marvane {

#ifdef Q_OS_WIN

void AddAboutToSystemMenu(QWidget& window) {
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(window.winId()), FALSE);
    if (!menu) return;
    const std::wstring text = QString::fromUtf8(res::kAboutMenuText).toStdWString();
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kAboutBoxCommand, text.c_str());
}

bool IsAboutSystemCommand(const void* message) {
    const MSG* msg = static_cast<const MSG*>(message);
    // Windows uses the low four bits of wParam itself, so they are masked off before the
    // comparison.
    return msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == kAboutBoxCommand;
}

#else

void AddAboutToSystemMenu(QWidget&) {}

bool IsAboutSystemCommand(const void*) { return false; }

#endif

}  // namespace marvane
