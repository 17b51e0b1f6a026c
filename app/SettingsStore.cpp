/*
 * Keeps the dialog's settings in a store picked at compile time: the registry on Windows, Qt's
 * native settings files elsewhere. A read tries the user's scope, then the machine's, and takes
 * the first value that passes a test for its kind, so an unusable user value is passed over just
 * like a missing one. Load fills in the remaining defaults. Writes go to the user's scope, with
 * texts cut to the length that the reading side accepts, so that whatever is stored can be read
 * back.
 */
#include "app/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace marvane {
namespace {

#ifdef Q_OS_WIN
const QString kUserKey = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Marvane");
const QString kMachineKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Marvane");

class RegistryBackend final : public SettingsBackend {
public:
    QVariant Read(Scope scope, const QString& name) const override {
        QSettings key(scope == Scope::User ? kUserKey : kMachineKey, QSettings::NativeFormat);
        key.setFallbacksEnabled(false);
        return key.value(name);
    }
    bool Write(const QString& name, const QVariant& value) override {
        QSettings key(kUserKey, QSettings::NativeFormat);
        key.setFallbacksEnabled(false);
        key.setValue(name, value);
        key.sync();
        return key.status() == QSettings::NoError;
    }
    bool EnsureUserStore() override {
        // Opening the key for writing creates it.
        QSettings key(kUserKey, QSettings::NativeFormat);
        key.sync();
        return key.status() == QSettings::NoError;
    }
};
#else
const QString kOrganisation = QStringLiteral("Marvane");
const QString kApplication = QStringLiteral("Marvane");

class XdgBackend final : public SettingsBackend {
public:
    QVariant Read(Scope scope, const QString& name) const override {
        if (scope == Scope::User) {
            QSettings user(QSettings::NativeFormat, QSettings::UserScope, kOrganisation,
                           kApplication);
            // Fallbacks are on by default; a value from the system-wide files would then pass for
            // one the user had saved.
            user.setFallbacksEnabled(false);
            return user.value(name);
        }
        // System scope with fallbacks searches every folder of XDG_CONFIG_DIRS in order and
        // never the user's own file.
        QSettings machine(QSettings::NativeFormat, QSettings::SystemScope, kOrganisation,
                          kApplication);
        return machine.value(name);
    }
    bool Write(const QString& name, const QVariant& value) override {
        QSettings user(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication);
        user.setFallbacksEnabled(false);
        user.setValue(name, value);
        // setValue only records the change; without this sync the status below would be taken
        // before the file is written, and a failed write would look like a success.
        user.sync();
        return user.status() == QSettings::NoError;
    }
    bool EnsureUserStore() override {
        QSettings user(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication);
        // Makes the folder only, and succeeds when it is there already; the file itself comes with
        // the first write.
        return QDir().mkpath(QFileInfo(user.fileName()).absolutePath());
    }
};
#endif

// Measures the text as TextOf will return it: 299 characters pass, 300 make the whole value
// unusable. An empty text is usable, which lets a stored empty log path win over the default.
bool UsableText(const QVariant& value) {
    if (!value.isValid()) return false;
    QString text;
    // An unquoted text with commas, typed into the file by hand, reads as a list.
    if (value.userType() == QMetaType::QStringList)
        text = value.toStringList().join(QLatin1Char(','));
    else
        text = value.toString();
    return text.size() <= kMaxSettingTextLength;
}

// Must join lists the way UsableText does, or the length checked there would not be that of the
// text returned.
QString TextOf(const QVariant& value) {
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// Tries the signed reading first because WriteDwordSetting stores a signed 32-bit number:
// 4294967287 is stored as -9, and the cast brings back 4294967287. Only the low 32 bits of a
// larger number are kept. With out null it only tests the value.
bool ToDword(const QVariant& value, uint32_t* out) {
    if (!value.isValid()) return false;
    bool ok = false;
    const qlonglong signedValue = value.toLongLong(&ok);
    if (ok) {
        if (out) *out = static_cast<uint32_t>(signedValue);
        return true;
    }
    // Reached when the signed conversion fails, as for digits beyond the signed 64-bit range; text
    // that is no number fails here too.
    const qulonglong unsignedValue = value.toULongLong(&ok);
    if (ok && out) *out = static_cast<uint32_t>(unsignedValue);
    return ok;
}

bool UsableDword(const QVariant& value) { return ToDword(value, nullptr); }

}  // namespace

std::unique_ptr<SettingsBackend> MakeNativeSettingsBackend() {
#ifdef Q_OS_WIN
    return std::make_unique<RegistryBackend>();
#else
    return std::make_unique<XdgBackend>();
#endif
}

QString DefaultLogFilePath() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Marvane.txt");
#else
    return QDir::homePath() + QStringLiteral("/Marvane.txt");
#endif
}

QString CutText(const QString& text, int maxLength) {
    if (text.size() <= maxLength) return text;
    int length = maxLength;
    // With maxLength 3 and a surrogate pair at indexes 2 and 3, index 2 holds the first half, so
    // the cut moves down to 2 and drops the pair whole.
    if (length > 0 && text.at(length - 1).isHighSurrogate()) --length;
    return text.left(length);
}

SettingsStore::SettingsStore() : SettingsStore(MakeNativeSettingsBackend()) {}

SettingsStore::SettingsStore(std::unique_ptr<SettingsBackend> backend)
    : m_backend(std::move(backend)) {}

// The test is applied to each scope in turn, so an overlong text of the user's gives way to a
// usable one of the machine's. An invalid QVariant means that neither scope had one.
QVariant SettingsStore::ReadEither(const QString& name, bool (*usable)(const QVariant&)) const {
    for (auto scope : {SettingsBackend::Scope::User, SettingsBackend::Scope::Machine}) {
        QVariant value = m_backend->Read(scope, name);
        if (usable(value)) return value;
    }
    return {};
}

bool SettingsStore::ReadStringSetting(const QString& name, QString& destination) const {
    // Load relies on this for the input and output fields, which have no other default than empty.
    destination.clear();
    const QVariant value = ReadEither(name, UsableText);
    if (!value.isValid()) return false;
    destination = TextOf(value);
    return true;
}

// Leaves destination untouched when no usable number is found.
bool SettingsStore::ReadDwordSetting(const QString& name, uint32_t& destination) const {
    const QVariant value = ReadEither(name, UsableDword);
    return value.isValid() && ToDword(value, &destination);
}

bool SettingsStore::WriteStringSetting(const QString& name, const QString& text) {
    return m_backend->Write(name, CutText(text, kMaxSettingTextLength));
}

bool SettingsStore::WriteDwordSetting(const QString& name, uint32_t value) {
    // A 32-bit int is what the registry backend stores as REG_DWORD.
    return m_backend->Write(name, static_cast<qint32>(value));
}

bool SettingsStore::EnsureSettingsKey() { return m_backend->EnsureUserStore(); }

DialogSettings SettingsStore::Load() const {
    DialogSettings settings;
    ReadStringSetting(kInputFilesValue, settings.inputFiles);
    ReadStringSetting(kOutputFilesValue, settings.outputFiles);
    if (!ReadStringSetting(kLogFileValue, settings.logFile))
        settings.logFile = DefaultLogFilePath();
    if (!ReadDwordSetting(kOptionFlagsValue, settings.optionFlags))
        settings.optionFlags = kDefaultOptionFlags;
    return settings;
}

bool SettingsStore::Save(const DialogSettings& settings) {
    WriteStringSetting(kInputFilesValue, settings.inputFiles);
    WriteStringSetting(kOutputFilesValue, settings.outputFiles);
    WriteStringSetting(kLogFileValue, settings.logFile);
    // The mask drops the unused high bits of the defaults: 4294967287 is written as 7.
    return WriteDwordSetting(kOptionFlagsValue, settings.optionFlags & kAllOptionFlags);
}

}  // namespace marvane
