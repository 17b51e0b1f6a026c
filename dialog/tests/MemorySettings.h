// The dialog's settings kept in memory, with a user's and a machine's scope, for the tests of
// both dialogs.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "dialog/Settings.h"

namespace marvane::testing {

// Keeps settings in two public maps that a test can fill and inspect directly. A read looks in the
// one scope it is given and never falls back to the other, while writes go to the user's scope
// alone.
class MemorySettings : public dialog::SettingsSource {
public:
    // A name stored here is not found by ReadNumber, which looks only in numbers.
    std::map<std::pair<Scope, std::string>, std::string> texts;
    std::map<std::pair<Scope, std::string>, uint32_t> numbers;

    std::optional<std::string> ReadText(Scope scope, const char* name) const override {
        const auto found = texts.find({scope, name});
        // An absent entry stays distinct from a stored empty text.
        if (found == texts.end()) return std::nullopt;
        return found->second;
    }
    std::optional<uint32_t> ReadNumber(Scope scope, const char* name) const override {
        const auto found = numbers.find({scope, name});
        if (found == numbers.end()) return std::nullopt;
        return found->second;
    }
    bool WriteText(const char* name, const std::string& text) override {
        // Replaces an earlier user value; a machine entry of the same name stays.
        texts[{Scope::User, name}] = text;
        return true;
    }
    bool WriteNumber(const char* name, uint32_t value) override {
        numbers[{Scope::User, name}] = value;
        return true;
    }
    bool EnsureUserStore() override { return true; }
};

}  // namespace marvane::testing
