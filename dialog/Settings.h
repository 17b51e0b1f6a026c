// The dialog's four settings, kept between program starts: the value names, the option bits,
// the defaults, and how a value the user's store lacks falls back to the machine-wide one.
// Where the values live is the front end's (the registry on Windows, XDG files elsewhere).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marvane::dialog {

inline constexpr char kInputFilesSetting[] = "InputFiles";
inline constexpr char kOutputFilesSetting[] = "OutputFiles";
inline constexpr char kLogFileSetting[] = "LogFile";
inline constexpr char kOptionFlagsSetting[] = "OptionFlags";

/// Stored texts are cut to this many UTF-16 units; longer stored texts count as absent.
inline constexpr size_t kMaxSettingTextLength = 299;

/// The log file where nothing is stored, on Windows.
inline constexpr char kWindowsDefaultLogFile[] = "C:\\Marvane.txt";

/// Bits of "OptionFlags"; higher bits are written as 0 and ignored when read.
inline constexpr uint32_t kOverwriteFlag = 1;         ///< "Overwrite existing output files"
inline constexpr uint32_t kRecurseFlag = 2;           ///< "Process files in sub-folders"
inline constexpr uint32_t kCreateSubFoldersFlag = 4;  ///< "Create sub-folders for output files"
/// "Go on past files that cannot be opened"; settings saved before it existed have it clear.
inline constexpr uint32_t kKeepGoingFlag = 8;
/// Where nothing is stored: every option ticked, going on past failures too, so that a run left
/// alone overnight does not stop at the first damaged file. Stored flags keep what they hold.
inline constexpr uint32_t kDefaultOptionFlags = ~0u;
inline constexpr uint32_t kAllOptionFlags =
    kOverwriteFlag | kRecurseFlag | kCreateSubFoldersFlag | kKeepGoingFlag;

/// The four options as the check boxes show them.
struct Options {
    bool overwrite = true;
    bool recurse = true;
    bool createSubFolders = true;
    bool keepGoing = true;
    bool operator==(const Options&) const = default;
};
Options OptionsOf(uint32_t flags);
uint32_t FlagsOf(const Options& options);

/// The four values, texts in UTF-8.
struct Settings {
    std::string inputFiles;
    std::string outputFiles;
    std::string logFile;
    uint32_t optionFlags = kDefaultOptionFlags;
    bool operator==(const Settings&) const = default;
};

/// Where a front end keeps the values.
class SettingsSource {
public:
    enum class Scope { User, Machine };
    virtual ~SettingsSource() = default;
    /// The text stored under name, in UTF-8; none when the scope holds no text there.
    virtual std::optional<std::string> ReadText(Scope scope, const char* name) const = 0;
    /// The number stored under name; none when the scope holds no number there.
    virtual std::optional<uint32_t> ReadNumber(Scope scope, const char* name) const = 0;
    /// Writes go to the user's store only.
    virtual bool WriteText(const char* name, const std::string& text) = 0;
    virtual bool WriteNumber(const char* name, uint32_t value) = 0;
    /// Makes sure the user's store exists and can take values.
    virtual bool EnsureUserStore() = 0;
};

/// The user's text, else the machine's; a text too long to have been written by the program
/// counts as absent. Failures are silent: a missing setting only means a default.
std::optional<std::string> ReadTextSetting(const SettingsSource& source, const char* name);
std::optional<uint32_t> ReadNumberSetting(const SettingsSource& source, const char* name);

/// The four values with the defaults applied; a stored empty "LogFile" stays empty.
Settings LoadSettings(const SettingsSource& source, const std::string& defaultLogFile);
/// Writes all four, texts cut and the flags' unknown bits cleared; the result is that of the
/// last write.
bool SaveSettings(SettingsSource& source, const Settings& settings);

}  // namespace marvane::dialog
