// The system's folder chooser.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <string>

namespace marvane::win {

/// Asks for a folder of the file system, starting in startFolder when it is not empty; an
/// empty result means none was chosen (or the chooser could not be shown).
std::string ChooseFolder(HWND owner, const std::string& title, const std::string& startFolder);

}  // namespace marvane::win
