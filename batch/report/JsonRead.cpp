/*
 * Moves one cursor, at_, forward through a string_view and turns JSON text into a tree of Values,
 * or hands its parts to callbacks. ReadAny chooses by a value's first byte and calls itself for
 * what arrays and objects hold, while ReadArray and ReadObject walk a container without storing
 * it. A fault goes to Fail, which keeps the first message with the cursor's place, and the false
 * it returns is passed straight up. Strings are decoded to UTF-8 as they are read; numbers stay
 * text until Integer converts them. Parse runs the whole path and also refuses anything after the
 * value.
 */
#include "batch/report/JsonRead.h"

#include <charconv>
#include <set>

namespace marvane::json {

namespace {

// Gives -1 for any other character, since 0 is a digit's own value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Checks no range itself: ReadString joins surrogate pairs and refuses lone ones before calling.
// The lead byte takes the top bits and each further byte six more, so 0x20AC becomes E2 82 AC.
void PutUtf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// Searches in the order of the text, comparing exact bytes. The pointer leads into members, so it
// is good only while this Value lives and its members are not changed.
const Value* Value::Member(std::string_view name) const {
    if (kind != Kind::Object) return nullptr;
    for (const auto& [key, value] : members) {
        if (key == name) return &value;
    }
    return nullptr;
}

// Tests the spelling, not just the amount: 1.0 and 1e3 are refused though both are whole. On
// false, value is left as it was.
bool Value::Integer(int64_t least, int64_t most, int64_t& value) const {
    if (kind != Kind::Number || text.find_first_of(".eE") != std::string::npos) return false;
    int64_t parsed = 0;
    // ReadNumber lets through more digits than an int64_t holds; from_chars reports those as out
    // of range, and the test of end refuses text it did not use up.
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (failed != std::errc() || end != text.data() + text.size()) return false;
    if (parsed < least || parsed > most) return false;
    value = parsed;
    return true;
}

bool Reader::Fail(const std::string& why) {
    if (!error_.empty()) return false;  // the first fault found is the one told
    size_t line = 1, column = 1;
    for (size_t i = 0; i < at_ && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    error_ = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + why;
    return false;
}

void Reader::SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
        ++at_;
    }
}

// Takes c if it comes next after white space. On false the space is passed but c is not, and no
// error is recorded, so a caller can try something else or add its own Fail.
bool Reader::Next(char c) {
    SkipSpace();
    if (at_ < text_.size() && text_[at_] == c) {
        ++at_;
        return true;
    }
    return false;
}

// Leaves the cursor on the first character that is not space, which is the place a following Fail
// reports.
bool Reader::AtEnd() {
    SkipSpace();
    return at_ == text_.size();
}

// substr shortens at the end of the text, so a cut-off "tru" simply compares unequal. What follows
// the word is not looked at here: in "nullx" the x is left for the caller to refuse.
bool Reader::ReadWord(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return Fail("not a JSON value");
    at_ += word.size();
    return true;
}

// One character of valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool Reader::ReadUtf8(std::string& text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text_[at_ + i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    uint32_t least = 0;
    // 80 to BF can only continue a character, C0 and C1 could only begin overlong forms, and F5
    // upward would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, least = 0x10000;
    } else {
        return Fail("a byte that is not UTF-8");
    }
    if (text_.size() - at_ < length) return Fail("a byte that is not UTF-8");
    // Keeps the lead byte's own bits: the mask is 0x1F for two bytes, 0x0F for three and 0x07 for
    // four.
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return Fail("a byte that is not UTF-8");
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // The lead byte alone does not settle these: E0 9F BF decodes to 0x7FF, below the 0x800 that
    // three bytes must reach, and ED A0 80 decodes to the surrogate 0xD800.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return Fail("a byte that is not UTF-8");
    }
    text.append(text_.substr(at_, length));
    at_ += length;
    return true;
}

// White space is skipped before the opening quote only; after it, at_ is read directly because
// spaces belong to the string. On failure text may hold the part decoded so far.
bool Reader::ReadString(std::string& text) {
    if (!Next('"')) return Fail("expected a string");
    text.clear();
    while (true) {
        if (at_ >= text_.size()) return Fail("a string that does not end");
        const auto c = static_cast<unsigned char>(text_[at_]);
        if (c == '"') {
            ++at_;
            return true;
        }
        if (c < 0x20) return Fail("a control character inside a string");
        if (c >= 0x80) {
            if (!ReadUtf8(text)) return false;
            continue;
        }
        ++at_;
        if (c != '\\') {
            text += static_cast<char>(c);
            continue;
        }
        if (at_ >= text_.size()) return Fail("a string that does not end");
        const char escape = text_[at_++];
        // The simple escapes continue the outer loop from inside the switch; only 'u' breaks out
        // of it, to the code below.
        switch (escape) {
            case '"':
            case '\\':
            case '/':
                text += escape;
                continue;
            case 'b':
                text += '\b';
                continue;
            case 'f':
                text += '\f';
                continue;
            case 'n':
                text += '\n';
                continue;
            case 'r':
                text += '\r';
                continue;
            case 't':
                text += '\t';
                continue;
            case 'u':
                break;
            default:
                return Fail("an unknown escape in a string");
        }
        // The cursor moves only when all four digits are good. at_ is never past the end here, so
        // the subtraction cannot wrap.
        const auto hex4 = [&](uint32_t& code) {
            if (text_.size() - at_ < 4) return false;
            code = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = HexDigit(text_[at_ + i]);
                if (digit < 0) return false;
                code = code * 16 + static_cast<uint32_t>(digit);
            }
            at_ += 4;
            return true;
        };
        uint32_t code = 0;
        if (!hex4(code)) return Fail("a \\u escape without four hexadecimal digits");
        if (code >= 0xDC00 && code <= 0xDFFF) return Fail("a lone surrogate in a string");
        if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low = 0;
            if (text_.substr(at_, 2) != "\\u") return Fail("a lone surrogate in a string");
            at_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                return Fail("a lone surrogate in a string");
            }
            // Each half carries ten bits. For D83D and DE00 this is 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        PutUtf8(code, text);
    }
}

// Checks the grammar and keeps the spelling, so no precision is lost here. It stops at the first
// character that cannot belong to the number and leaves that to the caller.
bool Reader::ReadNumber(std::string& text) {
    const size_t start = at_;
    const auto digits = [&] {
        const size_t from = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ - from;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const size_t whole = at_;
    const size_t count = digits();
    // whole lies after the sign, so "-01" is refused like "01", while "0" and "0.5" pass. A lone
    // "-" has no digits and fails too.
    if (count == 0 || (count > 1 && text_[whole] == '0')) return Fail("a malformed number");
    if (at_ < text_.size() && text_[at_] == '.') {
        ++at_;
        if (digits() == 0) return Fail("a malformed number");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
        ++at_;
        if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
        if (digits() == 0) return Fail("a malformed number");
    }
    // No number the program reads needs more digits than this.
    if (at_ - start > 40) return Fail("a number too long");
    text.assign(text_.substr(start, at_ - start));
    return true;
}

// depth is the number of containers around this value, which bounds the recursion and so the
// stack. Sixty-four nested arrays pass if the innermost is empty; a value inside that one is at
// depth 64 and is refused.
bool Reader::ReadAny(Value& value, int depth) {
    if (depth >= kMostDepth) return Fail("values nested too deeply");
    SkipSpace();
    value = Value{};
    if (at_ >= text_.size()) return Fail("the text ends where a value should be");
    switch (text_[at_]) {
        case 'n':
            value.kind = Value::Kind::Null;
            return ReadWord("null");
        case 't':
            value.kind = Value::Kind::True;
            return ReadWord("true");
        case 'f':
            value.kind = Value::Kind::False;
            return ReadWord("false");
        case '"':
            value.kind = Value::Kind::String;
            return ReadString(value.text);
        case '[': {
            value.kind = Value::Kind::Array;
            ++at_;
            // The empty array is settled before the loop, so inside it a value must follow each
            // comma: "[1,]" fails at the bracket.
            if (Next(']')) return true;
            do {
                // The item is filled in place. Deeper calls add only to the item's own vectors, so
                // the reference from back() stays good.
                value.items.emplace_back();
                if (!ReadAny(value.items.back(), depth + 1)) return false;
            } while (Next(','));
            return Next(']') || Fail("expected ',' or ']'");
        }
        case '{': {
            value.kind = Value::Kind::Object;
            ++at_;
            if (Next('}')) return true;
            std::set<std::string> names;
            do {
                std::string name;
                if (!ReadString(name)) return false;
                if (!names.insert(name).second) return Fail("the name \"" + name + "\" twice");
                if (!Next(':')) return Fail("expected ':'");
                value.members.emplace_back(std::move(name), Value{});
                if (!ReadAny(value.members.back().second, depth + 1)) return false;
            } while (Next(','));
            return Next('}') || Fail("expected ',' or '}'");
        }
        default:
            if (text_[at_] == '-' || (text_[at_] >= '0' && text_[at_] <= '9')) {
                value.kind = Value::Kind::Number;
                return ReadNumber(value.text);
            }
            return Fail("not a JSON value");
    }
}

bool Reader::ReadValue(Value& value) { return ReadAny(value, 0); }

// Holds one item at a time. Items start at depth 1 because the array itself is the level above
// them, however deep the callbacks already are.
bool Reader::ReadArray(const std::function<bool(Value&, std::string_view)>& take) {
    if (!Next('[')) return Fail("expected '['");
    if (Next(']')) return true;
    do {
        Value item;
        SkipSpace();
        // Taken after the space is skipped, and ReadAny stops right behind the value, so the text
        // handed over has no white space around it. It is a view into the reader's text, not a
        // copy.
        const size_t start = at_;
        if (!ReadAny(item, 1) || !take(item, text_.substr(start, at_ - start))) return false;
    } while (Next(','));
    return Next(']') || Fail("expected ',' or ']'");
}

// take must read exactly the member's value, as the loop looks for a comma or the closing brace
// right after it. A repeated name is refused before take sees it.
bool Reader::ReadObject(const std::function<bool(const std::string&)>& take) {
    if (!Next('{')) return Fail("expected '{'");
    if (Next('}')) return true;
    std::set<std::string> names;
    do {
        std::string name;
        if (!ReadString(name)) return false;
        if (!names.insert(name).second) return Fail("the name \"" + name + "\" twice");
        if (!Next(':')) return Fail("expected ':'");
        if (!take(name)) return false;
    } while (Next(','));
    return Next('}') || Fail("expected ',' or '}'");
}

bool Parse(std::string_view text, Value& value, std::string& error) {
    Reader reader(text);
    // Fail returns false, so negating it both records the extra text and makes the condition true.
    // On failure value may be partly filled.
    if (!reader.ReadValue(value) ||
        (!reader.AtEnd() && !reader.Fail("more text after the value"))) {
        error = reader.Error();
        return false;
    }
    return true;
}

}  // namespace marvane::json
