/*
 * Asks the system about a stream's terminal, and routes SIGINT and SIGTERM through one stored
 * callback.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

#include "cli/Terminal.h"

namespace marvane::cli {

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    // The arguments are bytes, as the file names are.
    return std::vector<std::string>(argv, argv + argc);
}

namespace {

void (*gOnStop)() = nullptr;

extern "C" void OnStopSignal(int number) {
    // Restored before the callback runs, so the next signal of this number ends the program.
    std::signal(number, SIG_DFL);
    if (gOnStop) gOnStop();
}

}  // namespace

void CatchStopRequests(void (*onStop)()) {
    // Stored before the handlers are set, so that a signal arriving at once finds it.
    gOnStop = onStop;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}

void ReleaseStopRequests() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

}  // namespace marvane::cli
