// A per-test settings folder: the user's and the system-wide settings files of the test live
// in a temporary folder, so tests never see or touch real settings.
#pragma once

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class SettingsTestFolder {
public:
    SettingsTestFolder() {
        QVERIFY(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, UserDir());
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, SystemDir());
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString UserDir() const { return m_dir.filePath(QStringLiteral("user")); }
    QString SystemDir() const { return m_dir.filePath(QStringLiteral("system")); }

    /// The file the program's user store writes to.
    QString UserFile() const { return UserDir() + QStringLiteral("/Marvane/Marvane.conf"); }

    /// Direct access to the stores, the way an administrator or an old version would write.
    static QSettings User() {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Marvane"),
                         QStringLiteral("Marvane"));
    }
    static void PutUser(const QString& name, const QVariant& value) {
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Marvane"),
                    QStringLiteral("Marvane"));
        s.setValue(name, value);
        s.sync();
    }
    static void PutMachine(const QString& name, const QVariant& value) {
        QSettings s(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Marvane"),
                    QStringLiteral("Marvane"));
        s.setValue(name, value);
        s.sync();
    }
    static QVariant UserValue(const QString& name) {
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Marvane"),
                    QStringLiteral("Marvane"));
        s.setFallbacksEnabled(false);
        return s.value(name);
    }

private:
    QTemporaryDir m_dir;
};
