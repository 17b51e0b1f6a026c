// marvane-controls-demo [--screenshot FOLDER]: a window with the dialog's start and exit
// buttons, for trying the image buttons and their help balloons by hand. With --screenshot
// it shows each state in turn and writes a picture of the screen around the window for each
// into FOLDER (as .bmp), then ends.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "win/controls/BalloonHelp.h"
#include "win/controls/RolloverButton.h"

// After windows.h, which the controls' headers bring.
// clang-format off
#include <shellapi.h>
// clang-format on

using marvane::win::BalloonHelp;
using marvane::win::RolloverButton;

namespace {

constexpr int kImageWidth = 89;
constexpr int kImageHeight = 39;
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr int kDisableBox = 1010;

struct Demo {
    HWND window = nullptr;
    HWND start = nullptr;
    HWND exit = nullptr;
    HWND disable = nullptr;
    RolloverButton startButton;
    RolloverButton exitButton;
};

Demo* g_demo = nullptr;

LRESULT CALLBACK DemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL) {
                DestroyWindow(window);
            } else if (LOWORD(wParam) == kDisableBox && g_demo != nullptr) {
                const bool off = SendMessageW(g_demo->disable, BM_GETCHECK, 0, 0) == BST_CHECKED;
                EnableWindow(g_demo->start, !off);
                EnableWindow(g_demo->exit, !off);
            }
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void Pump(unsigned milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

// The screen's pixels in a rectangle, as a 24-bit .bmp file.
bool SaveScreen(const RECT& area, const std::wstring& path) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as a .bmp file keeps its rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool saved = false;
    if (picture != nullptr) {
        const HGDIOBJ old = SelectObject(memory, picture);
        BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
        GdiFlush();
        SelectObject(memory, old);
        const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
        const DWORD imageBytes = rowBytes * static_cast<DWORD>(height);
        BITMAPFILEHEADER file{};
        file.bfType = 0x4D42;  // "BM"
        file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
        file.bfSize = file.bfOffBits + imageBytes;
        info.bmiHeader.biSizeImage = imageBytes;
        FILE* out = _wfopen(path.c_str(), L"wb");
        if (out != nullptr) {
            saved = std::fwrite(&file, sizeof(file), 1, out) == 1 &&
                    std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, out) == 1 &&
                    std::fwrite(bits, 1, imageBytes, out) == imageBytes;
            saved = std::fclose(out) == 0 && saved;
        }
        DeleteObject(picture);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return saved;
}

RECT Around(HWND window, int margin) {
    RECT box{};
    GetWindowRect(window, &box);
    return {box.left - margin, box.top - margin, box.right + margin, box.bottom + margin};
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring shots;
    if (argv != nullptr && argc == 3 && std::wstring(argv[1]) == L"--screenshot") shots = argv[2];
    if (argv != nullptr) LocalFree(argv);

    WNDCLASSEXW description{};
    description.cbSize = sizeof(description);
    description.lpfnWndProc = DemoProc;
    description.hInstance = instance;
    description.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(128));
    description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    description.lpszClassName = L"MarvaneControlsDemo";
    RegisterClassExW(&description);

    Demo demo;
    g_demo = &demo;
    demo.window = CreateWindowExW(0, description.lpszClassName, L"Marvane controls",
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 200, 150, 330, 150,
                                  nullptr, nullptr, instance, nullptr);
    const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y,
                           int w, int h, int id) {
        const HWND made =
            CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, demo.window,
                            reinterpret_cast<HMENU>(INT_PTR{id}), instance, nullptr);
        SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        return made;
    };
    demo.start = child(L"BUTTON", L"&Start", WS_TABSTOP | BS_DEFPUSHBUTTON, 40, 20, 80, 30, IDOK);
    demo.exit = child(L"BUTTON", L"E&xit", WS_TABSTOP, 190, 20, 80, 30, IDCANCEL);
    demo.disable = child(L"BUTTON", L"Disable the buttons", WS_TABSTOP | BS_AUTOCHECKBOX, 40, 75,
                         200, 20, kDisableBox);

    const struct {
        RolloverButton& button;
        HWND window;
        UINT strip;
        const wchar_t* text;
    } buttons[] = {{demo.startButton, demo.start, 136, L"Start running"},
                   {demo.exitButton, demo.exit, 137, L"Exit program"}};
    for (const auto& b : buttons) {
        b.button.Attach(b.window);
        const auto strip = static_cast<HBITMAP>(LoadImageW(
            instance, MAKEINTRESOURCEW(b.strip), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        const HBITMAP full =
            RolloverButton::WithDisabledImage(strip, kImageWidth, kImageHeight, kKey);
        b.button.SetImageStrip(full != nullptr ? full : strip, kImageWidth, kImageHeight, kKey);
        if (full != nullptr) DeleteObject(full);
        if (strip != nullptr) DeleteObject(strip);
        b.button.SetHelpText(L"Help", b.text);
    }
    ShowWindow(demo.window, shots.empty() ? show : SW_SHOWNORMAL);
    UpdateWindow(demo.window);

    if (shots.empty()) {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (!IsDialogMessageW(demo.window, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        return 0;
    }

    int failures = 0;
    const auto shoot = [&](const wchar_t* name, const RECT& area) {
        Pump(300);
        if (!SaveScreen(area, shots + L"\\" + name + L".bmp")) ++failures;
    };
    SetForegroundWindow(demo.window);
    SetFocus(demo.window);
    shoot(L"win-controls-rest", Around(demo.window, 10));
    SendMessageW(demo.start, WM_MOUSEHOVER, 0, 0);
    shoot(L"win-controls-hover", Around(demo.window, 10));
    SendMessageW(demo.start, WM_MOUSELEAVE, 0, 0);
    SendMessageW(demo.disable, BM_CLICK, 0, 0);
    shoot(L"win-controls-disabled", Around(demo.window, 10));
    SendMessageW(demo.disable, BM_CLICK, 0, 0);

    // The help of the start button as a right click opens it, and a balloon with every part.
    SendMessageW(demo.start, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(44, 20));
    RECT both = Around(demo.window, 10);
    both.bottom += 120;
    shoot(L"win-controls-balloon", both);
    RECT exitBox{};
    GetWindowRect(demo.exit, &exitBox);
    BalloonHelp::ShowHelpBalloon(
        L"All the parts",
        L"An icon, a title, a close box and a wrapped text; a click opens the link.",
        {exitBox.left + 40, exitBox.bottom - 5}, BalloonHelp::SystemIcon(IDI_INFORMATION),
        BalloonHelp::BHS_CLOSEBOX | BalloonHelp::BHS_INSET | BalloonHelp::BHS_NOFADE |
            BalloonHelp::BHS_CLOSEONKEY,
        nullptr, L"https://example.org/");
    RECT wide = Around(demo.window, 10);
    wide.right = std::max<LONG>(wide.right, exitBox.left + 40 + GetSystemMetrics(SM_CXSCREEN) / 2);
    wide.right = std::min<LONG>(wide.right, GetSystemMetrics(SM_CXSCREEN));
    wide.bottom += 120;
    shoot(L"win-controls-balloon-parts", wide);
    DestroyWindow(demo.window);
    Pump(50);
    if (failures > 0)
        std::fprintf(stderr, "marvane-controls-demo: %d screenshots failed\n", failures);
    return failures == 0 ? 0 : 1;
}
