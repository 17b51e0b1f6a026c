// What `marvane --help` and `marvane --version` print. They are answered before any window
// opens, so that they work without a display: the manual page is made from them at build time.
#pragma once

#include <optional>
#include <string>

namespace marvane {

/// The text for standard output when the arguments ask for the help or the version (the
/// program then ends with status 0); nothing when the dialog should open. Any other argument
/// is left to Qt.
std::optional<std::string> InfoRequested(int argc, const char* const argv[]);

}  // namespace marvane
