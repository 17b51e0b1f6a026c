// A small, strict JSON reader for the files the program reads back: its own review report and a
// person's corrections. Such a file may come from anywhere, so nothing in it is trusted: the
// whole of JSON's grammar is checked (RFC 8259: no comments, no trailing commas, no bytes that
// are not UTF-8, no names given twice in one object), nesting is bounded, and a long list is
// read one item at a time rather than held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marvane::json {

/// One value, with everything below it.
struct Value {
    enum class Kind { Null, False, True, Number, String, Array, Object };
    Kind kind = Kind::Null;
    std::string text;                                    ///< a string's, or a number as written
    std::vector<Value> items;                            ///< an array's
    std::vector<std::pair<std::string, Value>> members;  ///< an object's, in their order

    /// The member called name of an object; null when there is none (or this is no object).
    const Value* Member(std::string_view name) const;
    /// A whole number written without fraction or exponent that fits in [least, most].
    bool Integer(int64_t least, int64_t most, int64_t& value) const;
};

/// Reads JSON text from its start, with a position for messages ("line 3, column 14").
class Reader {
public:
    /// Values nested deeper than this (an array in an array ... this many times) are refused.
    static constexpr int kMostDepth = 64;

    explicit Reader(std::string_view text) : text_(text) {}

    /// Reads one whole value at the reader's place.
    bool ReadValue(Value& value);
    /// Reads an array at the reader's place, handing each item to take as soon as it is read,
    /// with the item's text as written; take returns false (with Fail called) to stop.
    bool ReadArray(const std::function<bool(Value&, std::string_view)>& take);
    /// Reads an object's opening brace, then for each member its name, calling take with the
    /// name so that it reads the member's value itself (ReadValue, ReadArray); then the brace
    /// that closes it. Names given twice are refused.
    bool ReadObject(const std::function<bool(const std::string&)>& take);
    /// True when nothing but white space is left.
    bool AtEnd();

    /// Records why the text is refused, at the reader's place; always false.
    bool Fail(const std::string& why);
    /// What was wrong, with its place: "line 3, column 14: expected ',' or ']'".
    const std::string& Error() const { return error_; }

private:
    bool ReadAny(Value& value, int depth);
    bool ReadString(std::string& text);
    bool ReadNumber(std::string& text);
    bool ReadWord(std::string_view word);
    bool ReadUtf8(std::string& text);
    void SkipSpace();
    bool Next(char c);

    std::string_view text_;
    size_t at_ = 0;
    std::string error_;
};

/// Reads text as one whole JSON value; false with error set when it is not.
bool Parse(std::string_view text, Value& value, std::string& error);

}  // namespace marvane::json
