// Field texts as the dialog keeps them: UTF-8 in std::string on every system, measured and cut
// in UTF-16 units, as the windowing systems count a field's length.
#pragma once

#include <cstddef>
#include <string>

namespace marvane::dialog {

/// How many UTF-16 units the text takes; a byte that starts no character counts as one.
size_t Utf16Length(const std::string& text);

/// The text cut to at most maxUnits UTF-16 units, never inside a character.
std::string CutToUtf16(const std::string& text, size_t maxUnits);

/// The text without blanks (spaces, tabs, line ends) at either end.
std::string TrimBlanks(const std::string& text);

/// Every occurrence of from in text replaced by to.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);

/// The last part of a path: what follows its last separator.
std::string FileNamePart(const std::string& path);

}  // namespace marvane::dialog
