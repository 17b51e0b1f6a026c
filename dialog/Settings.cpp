#include "dialog/Settings.h"

#include "dialog/Text.h"

namespace marvane::dialog {

Options OptionsOf(uint32_t flags) {
    return {(flags & kOverwriteFlag) != 0, (flags & kRecurseFlag) != 0,
            (flags & kCreateSubFoldersFlag) != 0, (flags & kKeepGoingFlag) != 0};
}

uint32_t FlagsOf(const Options& options) {
    return (options.overwrite ? kOverwriteFlag : 0) | (options.recurse ? kRecurseFlag : 0) |
           (options.createSubFolders ? kCreateSubFoldersFlag : 0) |
           (options.keepGoing ? kKeepGoingFlag : 0);
}

std::optional<std::string> ReadTextSetting(const SettingsSource& source, const char* name) {
    for (auto scope : {SettingsSource::Scope::User, SettingsSource::Scope::Machine}) {
        std::optional<std::string> text = source.ReadText(scope, name);
        if (text && Utf16Length(*text) <= kMaxSettingTextLength) return text;
    }
    return std::nullopt;
}

std::optional<uint32_t> ReadNumberSetting(const SettingsSource& source, const char* name) {
    for (auto scope : {SettingsSource::Scope::User, SettingsSource::Scope::Machine}) {
        if (std::optional<uint32_t> value = source.ReadNumber(scope, name)) return value;
    }
    return std::nullopt;
}

Settings LoadSettings(const SettingsSource& source, const std::string& defaultLogFile) {
    Settings settings;
    settings.inputFiles = ReadTextSetting(source, kInputFilesSetting).value_or("");
    settings.outputFiles = ReadTextSetting(source, kOutputFilesSetting).value_or("");
    settings.logFile = ReadTextSetting(source, kLogFileSetting).value_or(defaultLogFile);
    settings.optionFlags =
        ReadNumberSetting(source, kOptionFlagsSetting).value_or(kDefaultOptionFlags);
    return settings;
}

bool SaveSettings(SettingsSource& source, const Settings& settings) {
    source.WriteText(kInputFilesSetting, CutToUtf16(settings.inputFiles, kMaxSettingTextLength));
    source.WriteText(kOutputFilesSetting, CutToUtf16(settings.outputFiles, kMaxSettingTextLength));
    source.WriteText(kLogFileSetting, CutToUtf16(settings.logFile, kMaxSettingTextLength));
    return source.WriteNumber(kOptionFlagsSetting, settings.optionFlags & kAllOptionFlags);
}

}  // namespace marvane::dialog
