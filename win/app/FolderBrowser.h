// The system's folder and file choosers.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <string>

namespace marvane::win {

/// Asks for a folder of the file system, starting in startFolder when it is not empty; an
/// empty result means none was chosen (or the chooser could not be shown).
std::string ChooseFolder(HWND owner, const std::string& title, const std::string& startFolder);

/// Asks for a file to write (the log: an existing one is taken without asking, as the run
/// replaces it), starting at startFile when it is not empty; empty when none was chosen.
std::string ChooseFileToWrite(HWND owner, const std::string& title, const std::string& startFile);

/// Asks for an existing file of the given kind ("Corrections", "*.json"), starting in
/// startFolder when it is not empty; empty when none was chosen.
std::string ChooseFileToRead(HWND owner, const std::string& title, const std::string& startFolder,
                             const std::string& kind, const std::string& pattern);

}  // namespace marvane::win
