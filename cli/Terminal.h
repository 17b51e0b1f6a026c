// The little the command line needs to know about its terminal.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace marvane::cli {

/// True when stream is an interactive terminal.
bool IsTerminal(std::FILE* stream);

/// The terminal's width in columns; 80 when it cannot be told.
int TerminalColumns(std::FILE* stream);

/// The program's arguments as UTF-8, whatever the system's own encoding of them; also sets a
/// console up to show UTF-8 text.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

/// From now on the first request to stop (Ctrl-C; SIGTERM on POSIX systems; Ctrl-Break or
/// closing the console on Windows) calls onStop, from any thread, and is otherwise taken as
/// handled; a further request ends the program at once, as it would have without this.
void CatchStopRequests(void (*onStop)());

/// Stop requests end the program at once again.
void ReleaseStopRequests();

}  // namespace marvane::cli
