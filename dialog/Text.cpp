/*
 * Walks UTF-8 text character by character, so that lengths and cuts count UTF-16 units without
 * converting the string. Utf16Length and CutToUtf16 both step by SizeAt, so a text is measured by
 * the same rule it is cut by. The helpers for trimming, replacing and paths work on plain bytes.
 */
#include "dialog/Text.h"

namespace marvane::dialog {
namespace {

// Bytes of the UTF-8 character that starts with lead, and its UTF-16 units; a stray byte is
// one of each.
struct CharSize {
    size_t bytes;
    size_t units;
};

CharSize SizeAt(const std::string& text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t bytes = 1;
    if (lead >= 0xF0 && lead < 0xF8)
        bytes = 4;
    else if (lead >= 0xE0)
        bytes = lead < 0xF0 ? 3 : 1;
    else if (lead >= 0xC0)
        bytes = 2;
    // A character broken off by the end of the text, or below by a byte that continues nothing,
    // counts as one stray byte; so the callers' loops move on and stay inside the text.
    if (at + bytes > text.size()) return {1, 1};
    for (size_t i = 1; i < bytes; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return {1, 1};
    }
    return {bytes, bytes == 4 ? 2u : 1u};
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

size_t Utf16Length(const std::string& text) {
    size_t units = 0;
    for (size_t at = 0; at < text.size();) {
        const CharSize size = SizeAt(text, at);
        units += size.units;
        at += size.bytes;
    }
    return units;
}

std::string CutToUtf16(const std::string& text, size_t maxUnits) {
    size_t units = 0;
    size_t at = 0;
    while (at < text.size()) {
        const CharSize size = SizeAt(text, at);
        // With "a" and a four-byte character at a limit of 2, 1 + 2 exceeds 2, so only "a" is
        // kept.
        if (units + size.units > maxUnits) break;
        units += size.units;
        at += size.bytes;
    }
    return text.substr(0, at);
}

std::string TrimBlanks(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // An empty pattern matches at every position, and the loop below would not end.
    if (from.empty()) return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string FileNamePart(const std::string& path) {
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\");
#else
    const size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace marvane::dialog
