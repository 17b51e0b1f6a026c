// The little the command line needs to know about its terminal.
#pragma once

#include <cstdio>

namespace marvane::cli {

/// True when stream is an interactive terminal.
bool IsTerminal(std::FILE* stream);

/// The terminal's width in columns; 80 when it cannot be told.
int TerminalColumns(std::FILE* stream);

}  // namespace marvane::cli
