/*
 * Reads settings values from the registry under either root and writes them under the current
 * user's. Reads pass through ReadValue, which returns raw bytes and their type; the caller then
 * accepts only the types it can convert, so a value of another type counts as absent. Writes pass
 * through WriteValue, which opens the key without creating it, so EnsureUserStore has to succeed
 * once before the first write. No key handle is kept between calls.
 */
#include "win/app/RegistrySettings.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <cstring>
#include <vector>

#include "win/app/Wide.h"

namespace marvane::win {
namespace {

HKEY RootOf(dialog::SettingsSource::Scope scope) {
    return scope == dialog::SettingsSource::Scope::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// A value's type and bytes; false when the key or the value is not there.
bool ReadValue(HKEY root, const std::wstring& key, const char* name, DWORD& type,
               std::vector<BYTE>& bytes) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    const std::wstring valueName = Wide(name);
    DWORD size = 0;
    LONG status = RegQueryValueExW(opened, valueName.c_str(), nullptr, &type, nullptr, &size);
    // The value may grow between the two calls: ask again with the new size.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        bytes.resize(size);
        status = RegQueryValueExW(opened, valueName.c_str(), nullptr, &type, bytes.data(), &size);
        if (status == ERROR_SUCCESS) {
            // The size now holds the bytes really stored, which may be fewer if the value shrank
            // in between.
            bytes.resize(size);
            break;
        }
    }
    RegCloseKey(opened);
    return status == ERROR_SUCCESS;
}

bool WriteValue(const std::wstring& key, const char* name, DWORD type, const BYTE* bytes,
                DWORD size) {
    // The key is only opened: it exists from the program's start on (EnsureUserStore).
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    const LONG status = RegSetValueExW(opened, Wide(name).c_str(), 0, type, bytes, size);
    RegCloseKey(opened);
    return status == ERROR_SUCCESS;
}

}  // namespace

RegistrySettings::RegistrySettings(std::wstring key) : m_key(std::move(key)) {}

std::optional<std::string> RegistrySettings::ReadText(Scope scope, const char* name) const {
    DWORD type = 0;
    std::vector<BYTE> bytes;
    if (!ReadValue(RootOf(scope), m_key, name, type, bytes)) return std::nullopt;
    // A REG_EXPAND_SZ text is returned as stored, its %variables% unexpanded.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    // Whole characters only: 7 bytes give 3 characters, and the odd byte is dropped.
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    // Stored with its terminating zero, or without.
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return Utf8(text);
}

std::optional<uint32_t> RegistrySettings::ReadNumber(Scope scope, const char* name) const {
    DWORD type = 0;
    std::vector<BYTE> bytes;
    if (!ReadValue(RootOf(scope), m_key, name, type, bytes)) return std::nullopt;
    if (type != REG_DWORD || bytes.size() != sizeof(DWORD)) return std::nullopt;
    DWORD value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

bool RegistrySettings::WriteText(const char* name, const std::string& text) {
    // Kept in a local so that the pointer into it stays valid during the write.
    const std::wstring wide = Wide(text);
    // The size is in bytes and counts the terminator: "ab" is stored as (2 + 1) * 2 = 6 bytes.
    return WriteValue(m_key, name, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                      static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

bool RegistrySettings::WriteNumber(const char* name, uint32_t value) {
    const DWORD stored = value;
    return WriteValue(m_key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&stored),
                      sizeof stored);
}

bool RegistrySettings::EnsureUserStore() {
    HKEY created = nullptr;
    // Opens the key if it is already there, so calling this at each start keeps the stored values.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &created, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(created);
    return true;
}

}  // namespace marvane::win
