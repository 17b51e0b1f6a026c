#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <io.h>
#include <shellapi.h>

#include <atomic>

#include "cli/Terminal.h"

namespace marvane::cli {

namespace {

HANDLE ConsoleOf(std::FILE* stream) {
    const int descriptor = _fileno(stream);
    if (descriptor < 0 || !_isatty(descriptor)) return nullptr;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

std::string Narrow(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string text(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    text.pop_back();  // the terminating zero
    return text;
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
    // The progress bar redraws its line with escape sequences, which a console shows only
    // with virtual-terminal processing; a console without it gets plain lines.
    HANDLE console = ConsoleOf(stream);
    DWORD mode = 0;
    if (!console || !GetConsoleMode(console, &mode)) return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int TerminalColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    HANDLE console = ConsoleOf(stream);
    if (console && GetConsoleScreenBufferInfo(console, &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) return columns;
    }
    return 80;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    // The narrow arguments are in the system's code page, which cannot hold every file name;
    // the wide command line can.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (!wide) {
        arguments.assign(argv, argv + argc);
    } else {
        for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
        LocalFree(wide);
    }
    // What the program prints is UTF-8, names included.
    SetConsoleOutputCP(CP_UTF8);
    return arguments;
}

namespace {

std::atomic<void (*)()> gOnStop{nullptr};
std::atomic<bool> gStopAsked{false};
std::atomic<bool> gReleased{true};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    void (*onStop)() = gOnStop.load();
    if (gReleased.load() || !onStop || gStopAsked.exchange(true)) return FALSE;  // ends now
    onStop();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // Closing the console, logging off or shutting down ends the process once this returns,
    // and the system waits only a few seconds: the file in hand gets that long to finish.
    for (int waited = 0; waited < 4500 && !gReleased.load(); waited += 50) Sleep(50);
    return TRUE;
}

}  // namespace

void CatchStopRequests(void (*onStop)()) {
    gOnStop.store(onStop);
    gStopAsked.store(false);
    gReleased.store(false);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void ReleaseStopRequests() {
    gReleased.store(true);
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

}  // namespace marvane::cli
