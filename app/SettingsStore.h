// The dialog's four settings, kept between program starts in the user's settings store with
// a machine-wide store as a fallback for values the user has never saved.
#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>

namespace marvane {

/// Where the values live on this platform: the registry key "SOFTWARE\Marvane" under the
/// current user and under the local machine on Windows; Marvane/Marvane.conf in the user's
/// XDG configuration folder and in the system-wide XDG folders elsewhere.
class SettingsBackend {
public:
    enum class Scope { User, Machine };
    virtual ~SettingsBackend() = default;
    /// The stored value, or an invalid QVariant when the scope does not hold it.
    virtual QVariant Read(Scope scope, const QString& name) const = 0;
    /// Writes to the user's store only.
    virtual bool Write(const QString& name, const QVariant& value) = 0;
    /// Makes sure the user's store exists and can take values.
    virtual bool EnsureUserStore() = 0;
};

std::unique_ptr<SettingsBackend> MakeNativeSettingsBackend();

inline const QString kInputFilesValue = QStringLiteral("InputFiles");
inline const QString kOutputFilesValue = QStringLiteral("OutputFiles");
inline const QString kLogFileValue = QStringLiteral("LogFile");
inline const QString kOptionFlagsValue = QStringLiteral("OptionFlags");

/// Stored texts are cut to this many characters; longer stored texts count as absent.
inline constexpr int kMaxSettingTextLength = 299;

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

/// "C:\Marvane.txt" on Windows; Marvane.txt in the user's home folder elsewhere.
QString DefaultLogFilePath();

/// text cut to at most maxLength UTF-16 units, never inside a surrogate pair.
QString CutText(const QString& text, int maxLength);

struct DialogSettings {
    QString inputFiles;
    QString outputFiles;
    QString logFile;
    uint32_t optionFlags = kDefaultOptionFlags;
};

/// Reads fall back value by value from the user's store to the machine-wide one and then to
/// the defaults; failures are silent, because a missing setting only means a default.
class SettingsStore {
public:
    SettingsStore();  ///< the native backend
    explicit SettingsStore(std::unique_ptr<SettingsBackend> backend);

    /// destination is emptied first; true when a store supplied the text.
    bool ReadStringSetting(const QString& name, QString& destination) const;
    /// true when a store supplied the value; destination is then set.
    bool ReadDwordSetting(const QString& name, uint32_t& destination) const;
    bool WriteStringSetting(const QString& name, const QString& text);
    bool WriteDwordSetting(const QString& name, uint32_t value);
    bool EnsureSettingsKey();

    /// The four values with the defaults applied; a stored empty "LogFile" stays empty.
    DialogSettings Load() const;
    /// Writes all four; the result is that of the last write.
    bool Save(const DialogSettings& settings);

private:
    QVariant ReadEither(const QString& name, bool (*usable)(const QVariant&)) const;

    std::unique_ptr<SettingsBackend> m_backend;
};

}  // namespace marvane
