// How the dialog turns its field texts into what a run and the settings get. Texts are UTF-8;
// folders end in this system's separator ("\" on Windows, where "/" serves too).
#pragma once

#include <cstddef>
#include <string>

namespace marvane::dialog {

/// The input and output fields are taken at most this long (UTF-16 units) when a run starts.
inline constexpr size_t kMaxFieldLength = 399;
/// A log path longer than this is cut.
inline constexpr size_t kMaxLogPathLength = 299;

/// Removes trailing spaces only; tabs and leading blanks stay.
std::string TrimTrailingSpaces(std::string text);
/// Removes trailing blanks and control characters (codes 1 to 32).
std::string TrimTrailingControls(std::string text);
bool EndsInSeparator(const std::string& text);
/// Adds the system's folder separator unless the text already ends in one.
std::string WithTrailingSeparator(std::string folder);
/// The input specification for a folder chosen in the folder chooser: every .tif file in it.
std::string InputSpecForFolder(const std::string& folder);
/// The input specification a run takes from the text typed: a folder alone (one that exists,
/// or any text ending in a separator) means every .tif file in it; anything else is taken as
/// a folder followed by a pattern.
std::string InputSpecForTyped(const std::string& typed);
/// The folder a folder chooser starts in for the input field: the folder of the specification
/// typed, when it exists; empty otherwise.
std::string InputFolderToBrowse(const std::string& inputField);
/// The folder a folder chooser starts in for a field naming a folder: that folder when it
/// exists; empty otherwise.
std::string ExistingFolder(const std::string& folder);

}  // namespace marvane::dialog
