// How names (and the lines that carry them) are written where a person or a program reads them:
// the log, the terminal, the review report. A file name may hold any byte but '/' and NUL, so
// it may hold line breaks, terminal escapes or bytes that are not UTF-8; written as they are,
// such a name could add a forged line to the log, move the cursor or recolour the terminal, or
// make report.json invalid.
#pragma once

#include <string>
#include <string_view>

namespace marvane {

/// The text as it is shown: valid UTF-8 without control characters. Each byte that is a
/// control character (0x00-0x1F, 0x7F), part of a C1 control character (U+0080-U+009F) or of a
/// bidirectional control that reorders the text after it (U+202A-U+202E, U+2066-U+2069), or not
/// part of a valid UTF-8 character is written as the four characters \xHH (HH its value in two
/// lowercase hexadecimal digits). A backslash followed by 'x' is written as \x5c, so that the
/// text can always be read back: every \xHH stands for one byte, and nothing else does.
/// Any other text, plain ASCII and valid UTF-8 names included, comes out unchanged.
std::string ShownText(std::string_view text);

/// The text as valid UTF-8, for formats that have escapes of their own for control characters
/// (JSON): the rule of ShownText for bytes that are not part of a valid UTF-8 character and for
/// a backslash followed by 'x'; control characters are left as they are.
std::string Utf8Text(std::string_view text);

/// One line as it is shown: ShownText of the line without its final line break, followed by
/// that line break when the line had one. The result is always one line.
std::string ShownLine(std::string_view line);

}  // namespace marvane
