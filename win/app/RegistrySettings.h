// The dialog's settings in the registry: the key "SOFTWARE\Marvane" under the current user,
// written there, and read there first and then under the local machine.
#pragma once

#include <string>

#include "dialog/Settings.h"

namespace marvane::win {

class RegistrySettings final : public dialog::SettingsSource {
public:
    /// key: under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE (another in tests).
    explicit RegistrySettings(std::wstring key = L"SOFTWARE\\Marvane");

    std::optional<std::string> ReadText(Scope scope, const char* name) const override;
    std::optional<uint32_t> ReadNumber(Scope scope, const char* name) const override;
    bool WriteText(const char* name, const std::string& text) override;
    bool WriteNumber(const char* name, uint32_t value) override;
    bool EnsureUserStore() override;

private:
    std::wstring m_key;
};

}  // namespace marvane::win
