/*
 * Checks how the settings store reads, falls back, trims and saves the dialog's settings. Qt Test
 * calls init before and cleanup after every test function and data row, so each run starts with
 * empty user and system stores in a fresh temporary folder. Tests plant raw values through
 * SettingsTestFolder, go through SettingsStore, then compare the loaded settings or the raw stored
 * value. The folder has to exist before a store is opened, because its constructor redirects the
 * QSettings paths.
 */
#include <QTest>
#include <memory>

#include "app/SettingsStore.h"
#include "app/tests/SettingsTestFolder.h"

using namespace marvane;

class SettingsStoreTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_folder = std::make_unique<SettingsTestFolder>(); }
    void cleanup() { m_folder.reset(); }

    void firstStartGivesDefaults() {
        const DialogSettings s = SettingsStore().Load();
        QCOMPARE(s.inputFiles, QString());
        QCOMPARE(s.outputFiles, QString());
        QCOMPARE(s.logFile, QDir::homePath() + QStringLiteral("/Marvane.txt"));
        QCOMPARE(s.optionFlags, kDefaultOptionFlags);
    }

    void ensureSettingsKeyMakesUserStoreWritable() {
        SettingsStore store;
        QVERIFY(store.EnsureSettingsKey());
        // The folder must be there before anything is written; the file is checked only after the
        // first write, while the store is still open.
        QVERIFY(QDir(m_folder->UserDir() + QStringLiteral("/Marvane")).exists());
        QVERIFY(store.WriteDwordSetting(kOptionFlagsValue, 2));
        QVERIFY(QFile::exists(m_folder->UserFile()));
    }

    void machineValuesServeUntilUserSaves() {
        SettingsTestFolder::PutMachine(kOptionFlagsValue, 2);
        SettingsTestFolder::PutMachine(kInputFilesValue, QStringLiteral("/archive/*.tif"));
        // The user store gets the output files alone, so flags and input files can only come from
        // the machine store.
        SettingsTestFolder::PutUser(kOutputFilesValue, QStringLiteral("/clean"));

        SettingsStore store;
        DialogSettings s = store.Load();
        QCOMPARE(s.optionFlags, 2u);
        QCOMPARE(s.inputFiles, QStringLiteral("/archive/*.tif"));
        QCOMPARE(s.outputFiles, QStringLiteral("/clean"));  // each value falls back alone

        // These two flags make 1 + 4 = 5, which differs from the machine's 2, so the reload shows
        // whether the user's value wins.
        s.optionFlags = kOverwriteFlag | kCreateSubFoldersFlag;
        s.inputFiles = QStringLiteral("/mine/*.tif");
        QVERIFY(store.Save(s));
        const DialogSettings again = SettingsStore().Load();
        QCOMPARE(again.optionFlags, 5u);
        QCOMPARE(again.inputFiles, QStringLiteral("/mine/*.tif"));
        // The machine-wide store is only ever read.
        QSettings machine(QSettings::NativeFormat, QSettings::SystemScope,
                          QStringLiteral("Marvane"), QStringLiteral("Marvane"));
        QCOMPARE(machine.value(kOptionFlagsValue).toInt(), 2);
    }

    void storedEmptyLogFileStaysEmpty() {
        SettingsTestFolder::PutMachine(kLogFileValue, QStringLiteral("/var/log/marvane.txt"));
        // An empty text that is stored differs from a missing one: neither the machine's path nor
        // the default log path may replace it.
        SettingsTestFolder::PutUser(kLogFileValue, QString());
        QCOMPARE(SettingsStore().Load().logFile, QString());
    }

    // Qt Test builds the rows before init runs, while m_folder is null, so rows may only hold
    // plain data and not touch a store.
    void textRoundTrip_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        const QString awkward = QStringLiteral(" /a, b;\"c\" \\d @e =f #g ü€ ");
        QString exact = awkward.repeated(20).left(kMaxSettingTextLength);
        QTest::newRow("plain") << QStringLiteral("/scans/*.tif") << QStringLiteral("/scans/*.tif");
        QTest::newRow("awkward characters, blanks kept") << awkward << awkward;
        QTest::newRow("exactly 299") << exact << exact;
        QTest::newRow("longer is cut to 299") << exact + QStringLiteral("xyz") << exact;
        // Cutting between the halves of a surrogate pair would store a broken character.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x84");
        // 298 letters plus a two-unit emoji make 300 units. A plain cut at 299 would keep half the
        // pair, so the whole emoji goes and 298 remain.
        const QString pairAtEnd = QString(kMaxSettingTextLength - 1, QLatin1Char('x')) + emoji;
        QTest::newRow("pair on the limit")
            << pairAtEnd << pairAtEnd.left(kMaxSettingTextLength - 1);
        QTest::newRow("empty") << QString() << QString();
    }
    void textRoundTrip() {
        QFETCH(QString, written);
        QFETCH(QString, read);
        SettingsStore store;
        QVERIFY(store.WriteStringSetting(kInputFilesValue, written));
        // The stale text makes the empty row meaningful: a read that left its argument alone would
        // fail here.
        QString back = QStringLiteral("stale");
        QVERIFY(SettingsStore().ReadStringSetting(kInputFilesValue, back));
        QCOMPARE(back, read);
    }

    void overlongStoredTextCountsAsAbsent() {
        // 300 characters, one over the limit. The input files then fall back to the machine's
        // value, and the log file, which has none there, to the default.
        const QString tooLong(kMaxSettingTextLength + 1, QLatin1Char('a'));
        SettingsTestFolder::PutUser(kInputFilesValue, tooLong);
        SettingsTestFolder::PutUser(kLogFileValue, tooLong);
        SettingsTestFolder::PutMachine(kInputFilesValue, QStringLiteral("/machine/*.tif"));
        const DialogSettings s = SettingsStore().Load();
        QCOMPARE(s.inputFiles, QStringLiteral("/machine/*.tif"));
        QCOMPARE(s.logFile, DefaultLogFilePath());
    }

    void optionFlagsAsStored_data() {
        QTest::addColumn<QVariant>("stored");
        // Row values must have exactly the column's type, hence the u suffixes.
        QTest::addColumn<uint>("loaded");
        QTest::newRow("2") << QVariant(2) << 2u;
        // Loading keeps unknown bits: -1 comes back as all 32 bits. Only saving masks them.
        QTest::newRow("all bits") << QVariant(-1) << 0xFFFFFFFFu;
        // Saved before "Go on past files that cannot be opened" existed: that option is off.
        QTest::newRow("three options of older settings") << QVariant(7) << 7u;
        QTest::newRow("keep going alone") << QVariant(8) << kKeepGoingFlag;
        QTest::newRow("zero") << QVariant(0) << 0u;
        QTest::newRow("not a number") << QVariant(QStringLiteral("lots")) << kDefaultOptionFlags;
    }
    void optionFlagsAsStored() {
        QFETCH(QVariant, stored);
        QFETCH(uint, loaded);
        SettingsTestFolder::PutUser(kOptionFlagsValue, stored);
        QCOMPARE(SettingsStore().Load().optionFlags, loaded);
    }

    void saveWritesOnlyTheFourOptionBits_data() {
        QTest::addColumn<uint>("flags");
        QTest::addColumn<int>("stored");
        QTest::newRow("defaults: every option on") << kDefaultOptionFlags << 15;
        QTest::newRow("every bit") << 0xFFFFFFFFu << 15;
        // 8 + 2 = 10, so bits that are off stay off in the stored number.
        QTest::newRow("keep going and recurse") << (kKeepGoingFlag | kRecurseFlag) << 10;
    }
    void saveWritesOnlyTheFourOptionBits() {
        QFETCH(uint, flags);
        QFETCH(int, stored);
        DialogSettings s;
        s.optionFlags = flags;
        QVERIFY(SettingsStore().Save(s));
        // Read with fallbacks disabled, so the number can only come from the user's own file.
        QCOMPARE(SettingsTestFolder::UserValue(kOptionFlagsValue).toInt(), stored);
    }

private:
    std::unique_ptr<SettingsTestFolder> m_folder;
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "SettingsStoreTest.moc"
