// The program's texts are UTF-8 inside and UTF-16 at the window calls: converted here, at the
// edge, character for character (separators stay as typed).
#pragma once

#include <string>

namespace marvane::win {

std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);

}  // namespace marvane::win
