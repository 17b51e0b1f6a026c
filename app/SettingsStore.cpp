#include "app/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include "dialog/Text.h"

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

// Must join lists the way UsableText does, or the length checked there would not be that of the
// text returned.
QString TextOf(const QVariant& value) {
    // An unquoted text with commas, typed into the file by hand, reads as a list.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

std::optional<uint32_t> ToDword(const QVariant& value) {
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    const qlonglong signedValue = value.toLongLong(&ok);
    if (ok) return static_cast<uint32_t>(signedValue);
    const qulonglong unsignedValue = value.toULongLong(&ok);
    if (ok) return static_cast<uint32_t>(unsignedValue);
    return std::nullopt;
}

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

// The backend's values as UTF-8 texts and numbers.
class SettingsStore::Source final : public dialog::SettingsSource {
public:
    explicit Source(SettingsBackend& backend) : backend_(backend) {}

    std::optional<std::string> ReadText(Scope scope, const char* name) const override {
        const QVariant value = backend_.Read(Convert(scope), QString::fromLatin1(name));
        if (!value.isValid()) return std::nullopt;
        return TextOf(value).toStdString();
    }
    std::optional<uint32_t> ReadNumber(Scope scope, const char* name) const override {
        return ToDword(backend_.Read(Convert(scope), QString::fromLatin1(name)));
    }
    bool WriteText(const char* name, const std::string& text) override {
        return backend_.Write(QString::fromLatin1(name), QString::fromStdString(text));
    }
    bool WriteNumber(const char* name, uint32_t value) override {
        // A 32-bit int is what the registry backend stores as REG_DWORD.
        return backend_.Write(QString::fromLatin1(name), static_cast<qint32>(value));
    }
    bool EnsureUserStore() override { return backend_.EnsureUserStore(); }

private:
    static SettingsBackend::Scope Convert(Scope scope) {
        return scope == Scope::User ? SettingsBackend::Scope::User
                                    : SettingsBackend::Scope::Machine;
    }
    SettingsBackend& backend_;
};

SettingsStore::SettingsStore() : SettingsStore(MakeNativeSettingsBackend()) {}

SettingsStore::SettingsStore(std::unique_ptr<SettingsBackend> backend)
    : m_backend(std::move(backend)), m_source(std::make_unique<Source>(*m_backend)) {}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::ReadStringSetting(const QString& name, QString& destination) const {
    destination.clear();
    const std::optional<std::string> text =
        dialog::ReadTextSetting(*m_source, name.toLatin1().constData());
    if (!text) return false;
    destination = QString::fromStdString(*text);
    return true;
}

bool SettingsStore::ReadDwordSetting(const QString& name, uint32_t& destination) const {
    const std::optional<uint32_t> value =
        dialog::ReadNumberSetting(*m_source, name.toLatin1().constData());
    if (value) destination = *value;
    return value.has_value();
}

bool SettingsStore::WriteStringSetting(const QString& name, const QString& text) {
    return m_source->WriteText(
        name.toLatin1().constData(),
        dialog::CutToUtf16(text.toStdString(), dialog::kMaxSettingTextLength));
}

bool SettingsStore::WriteDwordSetting(const QString& name, uint32_t value) {
    return m_source->WriteNumber(name.toLatin1().constData(), value);
}

bool SettingsStore::EnsureSettingsKey() { return m_backend->EnsureUserStore(); }

DialogSettings SettingsStore::Load() const {
    const dialog::Settings loaded =
        dialog::LoadSettings(*m_source, DefaultLogFilePath().toStdString());
    DialogSettings settings;
    settings.inputFiles = QString::fromStdString(loaded.inputFiles);
    settings.outputFiles = QString::fromStdString(loaded.outputFiles);
    settings.logFile = QString::fromStdString(loaded.logFile);
    settings.optionFlags = loaded.optionFlags;
    return settings;
}

bool SettingsStore::Save(const DialogSettings& settings) {
    return dialog::SaveSettings(
        *m_source, {settings.inputFiles.toStdString(), settings.outputFiles.toStdString(),
                    settings.logFile.toStdString(), settings.optionFlags});
}

}  // namespace marvane
