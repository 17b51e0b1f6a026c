// The dialog's four settings, kept between program starts in the user's settings store with
// a machine-wide store as a fallback for values the user has never saved.
#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>

#include "dialog/Settings.h"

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

inline const QString kInputFilesValue = QString::fromLatin1(dialog::kInputFilesSetting);
inline const QString kOutputFilesValue = QString::fromLatin1(dialog::kOutputFilesSetting);
inline const QString kLogFileValue = QString::fromLatin1(dialog::kLogFileSetting);
inline const QString kOptionFlagsValue = QString::fromLatin1(dialog::kOptionFlagsSetting);

// The value names, option bits and defaults are the dialog's own, on every system.
inline constexpr int kMaxSettingTextLength = int(dialog::kMaxSettingTextLength);
using dialog::kAllOptionFlags;
using dialog::kCreateSubFoldersFlag;
using dialog::kDefaultOptionFlags;
using dialog::kKeepGoingFlag;
using dialog::kOverwriteFlag;
using dialog::kRecurseFlag;

/// "C:\Marvane.txt" on Windows; Marvane.txt in the user's home folder elsewhere.
QString DefaultLogFilePath();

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
    ~SettingsStore();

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
    class Source;

    std::unique_ptr<SettingsBackend> m_backend;
    std::unique_ptr<Source> m_source;  ///< the backend as the dialog's rules read it
};

}  // namespace marvane
