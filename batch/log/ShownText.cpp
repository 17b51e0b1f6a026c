#include "batch/log/ShownText.h"

#include <cstddef>

namespace marvane {

namespace {

void PutByte(std::string& out, unsigned char byte) {
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

bool IsContinuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// The length of the valid UTF-8 character at text[at], or 0 when the bytes there are not one.
// Overlong forms, surrogates and values above U+10FFFF are not valid.
size_t CharacterLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const size_t left = text.size() - at;
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // overlong
        if (lead == 0xed) high = 0x9f;  // surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;   // overlong
        if (lead == 0xf4) high = 0x8f;  // above U+10FFFF
    } else {
        return 0;
    }
    if (left < length || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (!IsContinuation(byte(i))) return 0;
    }
    return length;
}

// Whether the 3-byte character at text[at] is one of the bidirectional controls that reorder
// the text after them: the embeddings and overrides U+202A-U+202E (E2 80 AA-AE) and the isolates
// U+2066-U+2069 (E2 81 A6-A9). Shown as they are, they could make a name read backwards.
bool IsBidiControl(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (byte(0) != 0xe2) return false;
    return (byte(1) == 0x80 && byte(2) >= 0xaa && byte(2) <= 0xae) ||
           (byte(1) == 0x81 && byte(2) >= 0xa6 && byte(2) <= 0xa9);
}

}  // namespace

namespace {

// The one rule behind both: controls says whether control characters are written escaped too.
std::string Escape(std::string_view text, bool controls) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = CharacterLength(text, at);
        if (length == 0 || (controls && (lead < 0x20 || lead == 0x7f))) {
            PutByte(out, lead);
            ++at;
        } else if (controls && length == 2 && lead == 0xc2 &&
                   static_cast<unsigned char>(text[at + 1]) < 0xa0) {
            // U+0080-U+009F: C1 controls, which some terminals take as the start of an escape.
            PutByte(out, lead);
            PutByte(out, static_cast<unsigned char>(text[at + 1]));
            at += 2;
        } else if (controls && length == 3 && IsBidiControl(text, at)) {
            for (size_t i = 0; i < 3; ++i) PutByte(out, static_cast<unsigned char>(text[at + i]));
            at += 3;
        } else if (lead == '\\' && at + 1 < text.size() && text[at + 1] == 'x') {
            PutByte(out, lead);
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace

std::string ShownText(std::string_view text) { return Escape(text, true); }

std::string Utf8Text(std::string_view text) { return Escape(text, false); }

std::string ShownLine(std::string_view line) {
    const bool broken = !line.empty() && line.back() == '\n';
    if (broken) line.remove_suffix(1);
    std::string out = ShownText(line);
    if (broken) out += '\n';
    return out;
}

}  // namespace marvane
