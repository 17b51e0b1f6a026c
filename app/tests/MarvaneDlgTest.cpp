/*
 * Drives the real dialog through its own controls, while the work behind it is replaced by small
 * fake runs. A test usually makes a dialog with MakeDialog, gives it a runner with SetBatchRunner,
 * fills the fields, starts with OnOK, a click or a key, and waits for runFinished. The runner
 * works on another thread, so Gates and atomics carry the timing and results between it and the
 * test, and progress reaches the window only when the test's event loop turns. The settings
 * folder, the recorded messages and the recorded runs are members shared by the helpers and made
 * new or emptied before each data row.
 */
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <fstream>

#include "app/AboutDlg.h"
#include "app/tests/DialogTestSupport.h"
#include "app/tests/SettingsTestFolder.h"
#include "controls/RolloverButton.h"
#include "marvane/Version.h"

using namespace marvane;
namespace ids = marvane::res;

namespace {

// An upper limit in milliseconds, not a delay: the waits that use it return as soon as the signal
// arrives. It equals the minute a Gate waits at most, so a run that hangs ends as a failed check.
constexpr int kRunTimeoutMs = 60000;

// The shortest run the tests use: one update with an empty snapshot, one with finished set, then a
// result whose counts, flags and error text keep their defaults. Tests that need a particular
// result call this for the two updates, drop what it returns or change it, and return their own.
RunResult FinishAtOnce(RunListener& progress) {
    RunSnapshot shown;
    progress.Update(shown);
    shown.finished = true;
    progress.Update(shown);
    return {};
}

}  // namespace

// Qt Test calls each private slot as a test, apart from init, cleanup and the ones ending in
// _data. A slot named X_data fills the table for X, and X then runs once per row, with init before
// and cleanup after each row. The helpers at the end sit in an ordinary private section, so they
// are not taken for tests.
class MarvaneDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One test object serves all tests, so whatever a row leaves in the members would be seen by
    // the next. Clearing the two vectors is what lets a test demand an exact number of messages or
    // runs.
    void init() {
        m_folder = std::make_unique<SettingsTestFolder>();
        m_messages.clear();
        m_runs.clear();
    }
    // Runs after the test function has returned, when its local dialog is already gone. That order
    // matters, because a dialog stores its settings once more when it is destroyed and needs the
    // test's settings folder until then.
    void cleanup() { m_folder.reset(); }

    // An invalid QVariant in the first two columns means that nothing is stored, so the defaults
    // must show. The rows together pin the option bits: overwrite is 1, recurse 2, create
    // sub-folders 4 and keep going 8.
    void loadsSettingsIntoFields_data() {
        QTest::addColumn<QVariant>("storedFlags");
        QTest::addColumn<QVariant>("storedLog");
        QTest::addColumn<QString>("log");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("recurse");
        QTest::addColumn<bool>("createSubFolders");
        QTest::addColumn<bool>("keepGoing");
        const QString home = QDir::homePath() + QStringLiteral("/Marvane.txt");
        // New settings go on past files that cannot be opened; stored ones keep their choice.
        QTest::newRow("first start")
            << QVariant() << QVariant() << home << true << true << true << true;
        // Only the bit of value 2 is set, so recurse alone is ticked. Keep going stays off
        // although new settings have it on: a stored number is taken as a whole and not mixed with
        // the defaults.
        QTest::newRow("flags 2") << QVariant(2) << QVariant() << home << false << true << false
                                 << false;
        // 5 is 1 + 4: overwrite and create sub-folders are ticked, recurse and keep going are not.
        QTest::newRow("flags 5, own log")
            << QVariant(5) << QVariant(QStringLiteral("/l.txt")) << QStringLiteral("/l.txt") << true
            << false << true << false;
        // QVariant(QString()) is a valid variant holding an empty text, unlike QVariant(). It is
        // therefore written to the store, and the field must stay empty instead of showing the
        // default path.
        QTest::newRow("stored empty log")
            << QVariant() << QVariant(QString()) << QString() << true << true << true << true;
        // 7 is 1 + 2 + 4. The missing 8 counts as "not ticked", so someone with older settings
        // does not find the new option switched on.
        QTest::newRow("flags 7, stored before keep going existed")
            << QVariant(7) << QVariant() << home << true << true << true << false;
        QTest::newRow("flags 8: keep going alone")
            << QVariant(8) << QVariant() << home << false << false << false << true;
    }
    // Stores the row's values, opens a dialog and compares each control with the row. Input and
    // output are never stored here, so both fields must be empty.
    void loadsSettingsIntoFields() {
        QFETCH(QVariant, storedFlags);
        QFETCH(QVariant, storedLog);
        // The store has to be filled before MakeDialog, since the fields are checked right after
        // the dialog is made, with no further call that could load them.
        if (storedFlags.isValid()) SettingsTestFolder::PutUser(kOptionFlagsValue, storedFlags);
        if (storedLog.isValid()) SettingsTestFolder::PutUser(kLogFileValue, storedLog);

        auto dialog = MakeDialog(m_messages);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("TIFF File Border Remover"));
        QCOMPARE(Field(*dialog, ids::kIdInputSpec)->text(), QString());
        QCOMPARE(Field(*dialog, ids::kIdOutputFolder)->text(), QString());
        QTEST(Field(*dialog, ids::kIdLogFile)->text(), "log");
        QTEST(Box(*dialog, ids::kIdOverwrite)->isChecked(), "overwrite");
        QTEST(Box(*dialog, ids::kIdRecurse)->isChecked(), "recurse");
        QTEST(Box(*dialog, ids::kIdCreateSubFolders)->isChecked(), "createSubFolders");
        QTEST(KeepGoingBox(*dialog)->isChecked(), "keepGoing");
        // The dialog is not shown here. QWidget::focusWidget() still names the child that was last
        // given the focus, so the starting field can be checked without an active window.
        QCOMPARE(dialog->focusWidget(), Field(*dialog, ids::kIdInputSpec));
    }

    // The fourth option reaches the run and the settings as a bit of its own, beside the three.
    void keepGoingReachesRunAndSettings_data() {
        QTest::addColumn<bool>("keepGoing");
        QTest::addColumn<int>("storedFlags");
        // 10 is 2 for recurse plus 8 for keep going; without the tick only the 2 is left. The
        // other two options are unticked by the test.
        QTest::newRow("ticked") << true << 10;
        QTest::newRow("not ticked") << false << 2;
    }
    // Follows one check box along its whole way: into the options of the run, into the stored
    // number, and back into the box of a second dialog.
    void keepGoingReachesRunAndSettings() {
        QFETCH(bool, keepGoing);
        QFETCH(int, storedFlags);
        auto dialog = MakeDialog(m_messages);
        RecordRuns(*dialog);
        FillRunnableFields(*dialog);
        // The three older options are set by hand, so the stored number depends on the row alone
        // and not on the defaults, which have all four on.
        Box(*dialog, ids::kIdOverwrite)->setChecked(false);
        Box(*dialog, ids::kIdRecurse)->setChecked(true);
        Box(*dialog, ids::kIdCreateSubFolders)->setChecked(false);
        KeepGoingBox(*dialog)->setChecked(keepGoing);
        RunToEnd(*dialog);
        QCOMPARE(m_runs.size(), size_t(1));
        QCOMPARE(m_runs[0].keepGoing, keepGoing);
        QCOMPARE(SettingsTestFolder::UserValue(kOptionFlagsValue).toInt(), storedFlags);
        // The first dialog has to go before the second is made: it stores its settings once more
        // on the way out, and the second one must read what is left after that.
        dialog.reset();
        auto reopened = MakeDialog(m_messages);
        QCOMPARE(KeepGoingBox(*reopened)->isChecked(), keepGoing);
    }

    // Fields holding only blanks count as empty. With both empty, one message names both and the
    // focus goes to the input field, the first of the two to fill in.
    void missingFieldsRefuseToStart_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("names");
        QTest::addColumn<int>("focused");
        QTest::newRow("output blanks only")
            << QStringLiteral("/in/*.tif") << QStringLiteral("   ")
            << QStringLiteral("the output directory is empty") << int(ids::kIdOutputFolder);
        QTest::newRow("input empty")
            << QString() << QStringLiteral("/out")
            << QStringLiteral("the input file specification is empty") << int(ids::kIdInputSpec);
        QTest::newRow("input blanks only")
            << QStringLiteral("  ") << QStringLiteral("/out")
            << QStringLiteral("the input file specification is empty") << int(ids::kIdInputSpec);
        QTest::newRow("both empty")
            << QString() << QString()
            << QStringLiteral("the input file specification and the output directory are empty")
            << int(ids::kIdInputSpec);
    }
    // A refused start must leave nothing behind: no run, no stored input value, and the fields as
    // they were typed. Only the message and the focus change.
    void missingFieldsRefuseToStart() {
        QFETCH(QString, input);
        QFETCH(QString, output);
        auto dialog = MakeDialog(m_messages);
        RecordRuns(*dialog);
        Field(*dialog, ids::kIdInputSpec)->setText(input);
        Field(*dialog, ids::kIdOutputFolder)->setText(output);
        // The message function records and returns at once, so the refusal is complete when OnOK
        // returns and can be checked without turning the event loop.
        dialog->OnOK();

        QCOMPARE(m_messages.size(), size_t(1));
        QCOMPARE(m_messages[0].icon, QMessageBox::Critical);
        QFETCH(QString, names);
        QCOMPARE(m_messages[0].text,
                 QStringLiteral("You must specify input and output file specifications: ") + names +
                     QLatin1Char('.'));
        QCOMPARE(m_messages[0].caption, QStringLiteral("Missing information"));
        QFETCH(int, focused);
        QCOMPARE(dialog->focusWidget(), Field(*dialog, focused));
        QVERIFY(!dialog->IsRunning());
        QVERIFY(m_runs.empty());
        // An invalid value means the name was never written. The check for missing fields
        // therefore has to come before the settings are stored.
        QVERIFY(!SettingsTestFolder::UserValue(kInputFilesValue).isValid());
        // The row with three blanks gets them back: trimming is done on the value used for the
        // check and does not change the field.
        QCOMPARE(Field(*dialog, ids::kIdOutputFolder)->text(), output);
    }

    // The third row shows the order of the two steps. "/o ut  " first loses its trailing blanks
    // and then gains the separator, giving "/o ut/"; the other way round the blanks would end up
    // inside the path. The blank in the middle stays.
    void startTrimsFieldsAndAddsSeparator_data() {
        QTest::addColumn<QString>("typedOutput");
        QTest::addColumn<QString>("runOutput");
        QTest::newRow("no separator") << QStringLiteral("/out") << QStringLiteral("/out/");
        QTest::newRow("separator kept") << QStringLiteral("/out/") << QStringLiteral("/out/");
        QTest::newRow("blanks, then separator")
            << QStringLiteral("/o ut  ") << QStringLiteral("/o ut/");
    }
    // Compares three forms of the same fields: what was typed, what the run is given (trailing
    // blanks cut, separator added) and what is stored (as typed). It also checks that the options
    // reach the run one by one.
    void startTrimsFieldsAndAddsSeparator() {
        QFETCH(QString, typedOutput);
        QFETCH(QString, runOutput);
        auto dialog = MakeDialog(m_messages);
        RecordRuns(*dialog);
        // Leading blanks stay: the folder is "  in/" in the current folder.
        const QDir here = QDir::current();
        // The input is a relative path, so the current folder is moved into the test's own. The
        // folder "  in" is then made there, because a start with an input folder that does not
        // exist is refused.
        QVERIFY(QDir::setCurrent(m_folder->Path(QString())));
        QVERIFY(QDir().mkpath(QStringLiteral("  in")));
        const QString typedInput = QStringLiteral("  in/*.tif   ");
        Field(*dialog, ids::kIdInputSpec)->setText(typedInput);
        Field(*dialog, ids::kIdOutputFolder)->setText(typedOutput);
        Field(*dialog, ids::kIdLogFile)->clear();
        Box(*dialog, ids::kIdOverwrite)->setChecked(false);
        Box(*dialog, ids::kIdRecurse)->setChecked(true);
        Box(*dialog, ids::kIdCreateSubFolders)->setChecked(false);
        RunToEnd(*dialog);

        QVERIFY(m_messages.empty());
        QCOMPARE(m_runs.size(), size_t(1));
        const RunOptions& run = m_runs[0];
        // The current folder belongs to the whole process, so it is set back for the tests that
        // follow. The checks below compare recorded texts and do not depend on it.
        QDir::setCurrent(here.path());
        QCOMPARE(QString::fromStdString(run.inputSpec), QStringLiteral("  in/*.tif"));
        QCOMPARE(QString::fromStdString(run.outputFolder), runOutput);
        QCOMPARE(run.logFilePath, std::string());  // an empty log field runs without a log
        QVERIFY(!run.overwrite);
        QVERIFY(run.recurse);
        QVERIFY(!run.createSubFolders);
        QCOMPARE(run.jobs, 0);
        QVERIFY(run.keepGoing);  // on in new settings
        QVERIFY(run.pageProgress);
        // The settings keep the fields as typed.
        QCOMPARE(SettingsTestFolder::UserValue(kInputFilesValue).toString(), typedInput);
        QCOMPARE(SettingsTestFolder::UserValue(kOutputFilesValue).toString(), typedOutput);
        // 2 is recurse and 8 is keep going, which this test never touches and which is on because
        // nothing was stored before. The sum is 10.
        QCOMPARE(SettingsTestFolder::UserValue(kOptionFlagsValue).toInt(), 2 | 8);
    }

    // A folder typed without a pattern means its .tif files, as the field's hint says.
    void folderAloneMeansItsTifFiles_data() {
        // The first two rows differ only in the separator and must give the same specification,
        // with one separator and not two. The third shows that a pattern already there is kept,
        // with its case.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("runs");
        QTest::newRow("folder that exists") << QStringLiteral("in") << QStringLiteral("in/*.tif");
        QTest::newRow("with a separator") << QStringLiteral("in/") << QStringLiteral("in/*.tif");
        QTest::newRow("with a pattern")
            << QStringLiteral("in/*.TIFF") << QStringLiteral("in/*.TIFF");
    }
    void folderAloneMeansItsTifFiles() {
        QFETCH(QString, typed);
        QFETCH(QString, runs);
        auto dialog = MakeDialog(m_messages);
        RecordRuns(*dialog);
        // Called first because it creates the folder "in" by way of InputSpec. Without that, the
        // first row would name something that does not exist, and could not be taken for a folder.
        FillRunnableFields(*dialog);
        Field(*dialog, ids::kIdInputSpec)->setText(m_folder->Path(typed));
        RunToEnd(*dialog);
        QVERIFY(m_messages.empty());
        QCOMPARE(m_runs.size(), size_t(1));
        QCOMPARE(QString::fromStdString(m_runs[0].inputSpec), m_folder->Path(runs));
        // The field and the settings keep what was typed.
        QCOMPARE(Field(*dialog, ids::kIdInputSpec)->text(), m_folder->Path(typed));

        Field(*dialog, ids::kIdInputSpec)->clear();
        // The hint in the empty field makes the promise that the rows above check, so its wording
        // is held to what the dialog does.
        QVERIFY2(Field(*dialog, ids::kIdInputSpec)
                     ->placeholderText()
                     .contains(QStringLiteral("a folder alone means its *.tif files")),
                 qPrintable(Field(*dialog, ids::kIdInputSpec)->placeholderText()));
    }

    void logPreparedBeforeRun_data() {
        QTest::addColumn<bool>("oldLogExists");
        QTest::newRow("folders do not exist yet") << false;
        QTest::newRow("log of an earlier run") << true;
    }
    // Checks what OnOK does to the log path before the runner is called. The fake run looks at the
    // disk itself, since only from inside it can be told what was there when the work began.
    void logPreparedBeforeRun() {
        QFETCH(bool, oldLogExists);
        const QString log = m_folder->Path(QStringLiteral("logs/2024/run.txt"));
        if (oldLogExists) {
            QDir().mkpath(QFileInfo(log).absolutePath());
            std::ofstream(log.toStdString()) << "Starting file: old.tif\n";
        }
        auto dialog = MakeDialog(m_messages);
        std::atomic<bool> logAbsentDuringRun{false};
        std::atomic<bool> folderThere{false};
        // Runs on the worker thread, which is why the two findings are atomics. They are read
        // after RunToEnd, when the run is over.
        dialog->SetBatchRunner([&](const RunPlan& plan, RunListener& progress) {
            const RunOptions& options = plan.Options();
            m_runs.push_back(options);
            logAbsentDuringRun = !QFile::exists(log);
            folderThere = QDir(QFileInfo(log).absolutePath()).exists();
            return FinishAtOnce(progress);
        });
        Field(*dialog, ids::kIdInputSpec)->setText(InputSpec());
        Field(*dialog, ids::kIdOutputFolder)->setText(QStringLiteral("/out"));
        // The path is typed with a trailing blank, tab and blank, and the run must get it without
        // them; a tab counts as blank space too.
        Field(*dialog, ids::kIdLogFile)->setText(log + QStringLiteral(" \t "));
        RunToEnd(*dialog);

        QVERIFY(m_messages.empty());
        QCOMPARE(m_runs.size(), size_t(1));
        QCOMPARE(QString::fromStdString(m_runs[0].logFilePath), log);
        // No folder "logs/2024" exists in the first row until the start makes it, both levels at
        // once. The fake run creates nothing, so a folder it finds comes from the dialog.
        QVERIFY(folderThere);
        // An earlier log stays until the run's first line; this run wrote none, so it stays.
        QCOMPARE(bool(logAbsentDuringRun), !oldLogExists);
        QCOMPARE(QFile::exists(log), oldLogExists);
    }

    // A log path that cannot be used stops the start and is not kept in the settings, then or
    // on leaving; the other fields are.
    void unusableLogStopsStartAndIsNotStored_data() {
        QTest::addColumn<bool>("harmful");
        QTest::newRow("cannot be created") << false;
        QTest::newRow("would replace an input") << true;
    }
    // A start refused because of the log differs from one refused for empty fields: here the other
    // fields are stored, and only the log value keeps what it had before.
    void unusableLogStopsStartAndIsNotStored() {
        QFETCH(bool, harmful);
        const QString blocker = m_folder->Path(QStringLiteral("plainfile"));
        std::ofstream(blocker.toStdString()) << "x";
        QDir().mkpath(m_folder->Path(QStringLiteral("in")));
        std::ofstream(m_folder->Path(QStringLiteral("in/a.tif")).toStdString()) << "input";
        // The harmful path is the input file itself. The other lies below a plain file, where no
        // folder can be made, so creating the log fails on every attempt.
        const QString log = harmful ? m_folder->Path(QStringLiteral("in/a.tif"))
                                    : blocker + QStringLiteral("/run.txt");
        // A value known to work is stored beforehand. Without it, the test could not tell "the bad
        // path was not stored" from "nothing is stored at all".
        const QString earlier = m_folder->Path(QStringLiteral("earlier.txt"));
        SettingsTestFolder::PutUser(kLogFileValue, earlier);
        auto dialog = MakeDialog(m_messages);
        RecordRuns(*dialog);
        Field(*dialog, ids::kIdInputSpec)->setText(m_folder->Path(QStringLiteral("in/*.tif")));
        Field(*dialog, ids::kIdOutputFolder)->setText(QStringLiteral("/out"));
        Field(*dialog, ids::kIdLogFile)->setText(log);
        dialog->OnOK();

        QCOMPARE(m_messages.size(), size_t(1));
        QCOMPARE(m_messages[0].icon, QMessageBox::Critical);
        // The message names the path and the reason.
        if (!harmful)
            QCOMPARE(m_messages[0].text,
                     QStringLiteral("Unable to create log file %1: not a directory.").arg(log));
        QCOMPARE(m_messages[0].caption, QStringLiteral("Log file problem"));
        QVERIFY(!dialog->IsRunning());
        QVERIFY(m_runs.empty());
        // The output folder was stored although the start was refused, so storing happened. That
        // gives weight to the next check, where the log still has its earlier value.
        QCOMPARE(SettingsTestFolder::UserValue(kOutputFilesValue).toString(),
                 QStringLiteral("/out"));
        QCOMPARE(SettingsTestFolder::UserValue(kLogFileValue).toString(), earlier);
        dialog.reset();  // leaving stores the settings once more
        QCOMPARE(SettingsTestFolder::UserValue(kLogFileValue).toString(), earlier);
    }

    // A log path that would destroy a file of the run, or something that is no file, is
    // refused with the reason before anything is touched.
    void logThatWouldHarmAFileIsRefusedWithTheReason_data() {
        // The "output" row names a file that does not exist, in a folder that has not been made.
        // It is what in/a.tif would become, so the refusal has to be worked out from the planned
        // names and not from files found on disk.
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("reason");
        QTest::newRow("input") << QStringLiteral("in/a.tif") << QStringLiteral("input files");
        QTest::newRow("output") << QStringLiteral("out/a.tif") << QStringLiteral("output file");
        QTest::newRow("folder") << QStringLiteral("in") << QStringLiteral("folder");
    }
    void logThatWouldHarmAFileIsRefusedWithTheReason() {
        QFETCH(QString, log);
        QFETCH(QString, reason);
        QDir().mkpath(m_folder->Path(QStringLiteral("in")));
        std::ofstream(m_folder->Path(QStringLiteral("in/a.tif")).toStdString()) << "input";
        auto dialog = MakeDialog(m_messages);
        RecordRuns(*dialog);
        Field(*dialog, ids::kIdInputSpec)->setText(m_folder->Path(QStringLiteral("in/*.tif")));
        Field(*dialog, ids::kIdOutputFolder)->setText(m_folder->Path(QStringLiteral("out")));
        Field(*dialog, ids::kIdLogFile)->setText(m_folder->Path(log));
        dialog->OnOK();

        QCOMPARE(m_messages.size(), size_t(1));
        QCOMPARE(m_messages[0].caption, QStringLiteral("Log file problem"));
        QVERIFY2(m_messages[0].text.contains(reason), qPrintable(m_messages[0].text));
        QVERIFY(m_runs.empty());
        // Opening the log for writing would empty the file, so reading the five letters back shows
        // that the refusal came first. This matters most in the row where the log is the input.
        QFile input(m_folder->Path(QStringLiteral("in/a.tif")));
        QVERIFY(input.open(QIODevice::ReadOnly));
        QCOMPARE(input.readAll(), QByteArray("input"));
    }

    // How a run ends badly reaches the user: a log that lost lines once, in a box of its own; an
    // unexpected error (thrown or reported) as the end of the run, with what it was.
    void runThatEndsBadlyIsTold_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("words");
        QTest::newRow("log lost lines")
            << 0 << QStringLiteral("Log file problem") << QStringLiteral("could not be written");
        QTest::newRow("error reported")
            << 1 << QStringLiteral("Marvane") << QStringLiteral("disk on fire");
        QTest::newRow("anything thrown")
            << 2 << QStringLiteral("Marvane") << QStringLiteral("an unexpected error");
    }
    // The kind column picks one of three endings, and each must give exactly one message.
    // FinishAtOnce has already reported the end by then, so the trouble is known only from the
    // result or the exception.
    void runThatEndsBadlyIsTold() {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QString, words);
        auto dialog = MakeDialog(m_messages);
        dialog->SetBatchRunner([kind](const RunPlan&, RunListener& progress) {
            RunResult result = FinishAtOnce(progress);
            if (kind == 0) result.logFailed = true;
            if (kind == 1) result.error = "disk on fire";
            // An int is thrown on purpose: it is not derived from std::exception, so only a
            // handler that takes everything can keep it from ending the program. It carries no
            // text, hence the general words expected for this row.
            if (kind == 2) throw 42;
            return result;
        });
        FillRunnableFields(*dialog);
        Field(*dialog, ids::kIdLogFile)->setText(m_folder->Path(QStringLiteral("run.txt")));
        RunToEnd(*dialog);

        QCOMPARE(m_messages.size(), size_t(1));
        QCOMPARE(m_messages[0].caption, caption);
        QVERIFY2(m_messages[0].text.contains(words), qPrintable(m_messages[0].text));
        // The field shows the end of the run even after an error or an exception, so that the
        // window does not look as if it were still working.
        QCOMPARE(Field(*dialog, ids::kIdCurrentFile)->text(), QStringLiteral("(Finished)"));
    }

    void browseFillsFields_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("folder") << QStringLiteral("/data/scans")
                                << QStringLiteral("/data/scans/*.tif")
                                << QStringLiteral("/data/scans");
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/*.tif")
                              << QStringLiteral("/");
        QTest::newRow("cancelled")
            << QString() << QStringLiteral("keep/*.tif") << QStringLiteral("keep");
    }
    // Covers both directions of the two Browse buttons: what a choice puts into the field, and
    // which folder the chooser is told to start in.
    void browseFillsFields() {
        QFETCH(QString, chosen);
        auto dialog = MakeDialog(m_messages);
        QStringList titles, starts;
        // The chooser notes what it is asked and answers from the row. If it is called with
        // another owner than the dialog, it returns a path that no row expects, so the mistake
        // shows up in the field checks below.
        dialog->SetFolderChooser([&](QWidget* owner, const QString& title, const QString& start) {
            titles << title;
            starts << start;
            return owner == dialog.get() ? chosen : QStringLiteral("/wrong owner");
        });
        Field(*dialog, ids::kIdInputSpec)->setText(QStringLiteral("keep/*.tif"));
        Field(*dialog, ids::kIdOutputFolder)->setText(QStringLiteral("keep"));
        QTest::mouseClick(Item<QPushButton>(*dialog, ids::kIdBrowseInput), Qt::LeftButton);
        QTest::mouseClick(Item<QPushButton>(*dialog, ids::kIdBrowseOutput), Qt::LeftButton);

        QCOMPARE(titles, QStringList({QStringLiteral("Select input file base folder"),
                                      QStringLiteral("Select output file base folder")}));
        QTEST(Field(*dialog, ids::kIdInputSpec)->text(), "input");
        QTEST(Field(*dialog, ids::kIdOutputFolder)->text(), "output");
        QCOMPARE(starts, QStringList({QString(), QString()}));  // "keep" does not exist

        // Folders typed that exist are where the chooser starts.
        const QString scans = m_folder->Path(QStringLiteral("scans"));
        QVERIFY(QDir().mkpath(scans));
        starts.clear();
        // The pattern is cut off to find the starting folder, leaving the separator, while the
        // output field loses its trailing blanks. That is why the expected starts are "scans/" for
        // one and "scans" for the other.
        Field(*dialog, ids::kIdInputSpec)->setText(scans + QStringLiteral("/*.tif"));
        Field(*dialog, ids::kIdOutputFolder)->setText(scans + QStringLiteral("  "));
        QTest::mouseClick(Item<QPushButton>(*dialog, ids::kIdBrowseInput), Qt::LeftButton);
        QTest::mouseClick(Item<QPushButton>(*dialog, ids::kIdBrowseOutput), Qt::LeftButton);
        QCOMPARE(starts, QStringList({scans + QStringLiteral("/"), scans}));
        // A folder typed alone opens in itself, not in the folder above it.
        starts.clear();
        Field(*dialog, ids::kIdInputSpec)->setText(scans);
        QTest::mouseClick(Item<QPushButton>(*dialog, ids::kIdBrowseInput), Qt::LeftButton);
        QCOMPARE(starts, QStringList({scans + QStringLiteral("/")}));
    }

    // The way column chooses the ending: 0 ran through, 1 stopped at a failure, 2 matched nothing,
    // 3 was interrupted. The texts are pieces that must appear somewhere in the summary, so a row
    // need not give the whole of it.
    void summaryAfterRun_data() {
        QTest::addColumn<int>("way");
        QTest::addColumn<QStringList>("says");
        // The numbers come from the result built below: 4 listed are 2 processed, 1 skipped and 1
        // failed. "no log" appears because FillRunnableFields empties the log field, and the
        // failed file counts as passed over because stoppedOnFailure is false.
        QTest::newRow("done") << 0
                              << QStringList{
                                     "4 files listed: 2 processed, 1 done before (output "
                                     "there already), 1 failed; 7 pages written, 2 with "
                                     "problems, 3 kept whole by the content guard; 1.5 s; "
                                     "no log.",
                                     "1 file failed and passed over, the first /in/c.tif: "
                                     "could not be opened: permission denied."};
        QTest::newRow("stopped") << 1
                                 << QStringList{
                                        "Stopped at /in/c.tif: could not be opened: "
                                        "permission denied; the files after it were not "
                                        "processed.",
                                        "4 files listed: 2 processed"};
        QTest::newRow("nothing matched")
            << 2 << QStringList{"No file in /", "matches *.tif.", "0 files listed"};
        QTest::newRow("interrupted")
            << 3
            << QStringList{
                   "Interrupted after /in/b.tif; the files after it were not "
                   "processed."};
    }
    void summaryAfterRun() {
        QFETCH(int, way);
        QFETCH(QStringList, says);
        auto dialog = MakeDialog(m_messages);
        dialog->SetBatchRunner([&](const RunPlan&, RunListener& progress) {
            FinishAtOnce(progress);
            RunResult result;
            // Returns before any count is set, so everything is zero. The dialog then names the
            // folder and the pattern that found nothing.
            if (way == 2) return result;
            result.listed = 4;
            result.filesProcessed = 2;
            result.filesSkipped = 1;
            result.filesFailed = way == 3 ? 0 : 1;
            result.pagesWritten = 7;
            result.pagesWithProblems = 2;
            result.pagesGuarded = 3;
            result.seconds = 1.5;
            result.failedInput = "/in/c.tif";
            result.failureReason = "permission denied";
            // Ways 0 and 1 have the same counts and the same failed file. This flag alone turns
            // "failed and passed over" into "Stopped at".
            result.stoppedOnFailure = way == 1;
            result.lastFile = "/in/b.tif";
            result.cancelled = way == 3;
            return result;
        });
        FillRunnableFields(*dialog);
        RunToEnd(*dialog);
        const QString shown = SummaryShown(*dialog);
        for (const QString& words : says) QVERIFY2(shown.contains(words), qPrintable(shown));
        QVERIFY(m_messages.empty());  // nothing to close before the next run

        // The next run starts with the line cleared.
        Gate release;
        // This runner waits at the gate, so the run is certainly still going when the summary is
        // read. An empty line then means that the start cleared it, not that a new summary
        // happened to be empty.
        dialog->SetBatchRunner([&](const RunPlan&, RunListener& progress) {
            release.Wait();
            return FinishAtOnce(progress);
        });
        QSignalSpy finished(dialog.get(), &CMarvaneDlg::runFinished);
        dialog->OnOK();
        QCOMPARE(SummaryShown(*dialog), QString());
        release.Open();
        QVERIFY(finished.wait(kRunTimeoutMs));
    }

    // The input folder is looked for before anything is done about the log: the start is refused,
    // with the folder named in the message, and the log of an earlier run is still there.
    void missingInputFolderRefusedAndOldLogKept() {
        const QString log = m_folder->Path(QStringLiteral("run.txt"));
        std::ofstream(log.toStdString()) << "Starting file: old.tif\n";
        auto dialog = MakeDialog(m_messages);
        RecordRuns(*dialog);
        Field(*dialog, ids::kIdInputSpec)->setText(m_folder->Path(QStringLiteral("nope/*.tif")));
        Field(*dialog, ids::kIdOutputFolder)->setText(m_folder->Path(QStringLiteral("out")));
        Field(*dialog, ids::kIdLogFile)->setText(log);
        dialog->OnOK();
        QCOMPARE(m_messages.size(), size_t(1));
        QCOMPARE(m_messages[0].icon, QMessageBox::Critical);
        QVERIFY2(m_messages[0].text.contains(QStringLiteral("nope/ does not exist")),
                 qPrintable(m_messages[0].text));
        QVERIFY(m_runs.empty());
        QVERIFY(QFile::exists(log));
    }

    // In the last row the answer is "no" and the run still goes ahead. A question asked by mistake
    // would stop that run, so the row fails in two ways if one is asked.
    void replacingTheInputsIsAskedOnce_data() {
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("runs");
        QTest::newRow("overwrite, yes") << true << true << true << true;
        QTest::newRow("overwrite, no") << true << false << true << false;
        QTest::newRow("no overwrite: nothing to ask") << false << false << false << true;
    }
    void replacingTheInputsIsAskedOnce() {
        QFETCH(bool, overwrite);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, runs);
        const QString scans = m_folder->Path(QStringLiteral("scans"));
        QVERIFY(QDir().mkpath(scans));
        const QString log = m_folder->Path(QStringLiteral("run.txt"));
        std::ofstream(log.toStdString()) << "Starting file: old.tif\n";
        Questions questions;
        questions.answer = answer;
        auto dialog = MakeDialog(m_messages, &questions);
        RecordRuns(*dialog);
        Field(*dialog, ids::kIdInputSpec)->setText(scans + QStringLiteral("/*.tif"));
        // Input and output are the same folder, so each output has the name of its own input. With
        // Overwrite that replaces the scans; without it, existing outputs are skipped and there is
        // nothing to confirm.
        Field(*dialog, ids::kIdOutputFolder)->setText(scans);
        Field(*dialog, ids::kIdLogFile)->setText(log);
        Box(*dialog, ids::kIdOverwrite)->setChecked(overwrite);
        QSignalSpy finished(dialog.get(), &CMarvaneDlg::runFinished);
        dialog->OnOK();
        // A refused start gives no runFinished, so waiting for it would use up the whole timeout.
        // Only rows with a run wait.
        if (runs) QVERIFY(finished.wait(kRunTimeoutMs));

        QCOMPARE(questions.asked,
                 asked ? QStringList{"The output folder is the input folder and Overwrite is "
                                     "ticked: every scan will be replaced by its cleaned page. "
                                     "Continue?"}
                       : QStringList{});
        QCOMPARE(m_runs.size(), size_t(runs ? 1 : 0));
        // A refused run leaves the old log alone, and so does one that writes no line.
        QVERIFY(QFile::exists(log));
        QVERIFY(m_messages.empty());
    }

    // One gate tells the test that the run has begun, the other keeps it from ending, so the
    // controls are looked at in the middle of a run and not by luck of timing.
    void controlsLockedDuringRun() {
        auto dialog = MakeDialog(m_messages);
        Gate started, release;
        dialog->SetBatchRunner([&](const RunPlan&, RunListener& progress) {
            started.Open();
            release.Wait();
            return FinishAtOnce(progress);
        });
        FillRunnableFields(*dialog);
        dialog->show();
        QSignalSpy finished(dialog.get(), &CMarvaneDlg::runFinished);
        const QList<int> locked = {
            ids::kIdInputSpec,        ids::kIdBrowseInput, ids::kIdOutputFolder,
            ids::kIdBrowseOutput,     ids::kIdLogFile,     ids::kIdRecurse,
            ids::kIdCreateSubFolders, ids::kIdOverwrite,   ids::kIdStart};
        auto* start = Item<CRolloverButton>(*dialog, ids::kIdStart);
        QCOMPARE(start->ImageCount(), 3);  // it has a disabled image, so it looks locked
        dialog->OnOK();
        // Waiting at a gate does not turn the event loop. What the next lines find disabled was
        // therefore disabled when OnOK returned, which leaves no moment in which a second click
        // could get through.
        QVERIFY(started.Wait());
        for (int id : locked)
            QVERIFY2(!Item<QWidget>(*dialog, id)->isEnabled(), qPrintable(QString::number(id)));
        QVERIFY(Item<QWidget>(*dialog, ids::kIdExit)->isEnabled());
        QVERIFY(Item<QWidget>(*dialog, ids::kIdCurrentFile)->isEnabled());
        release.Open();
        QVERIFY(finished.wait(kRunTimeoutMs));
        for (int id : locked) QVERIFY(Item<QWidget>(*dialog, id)->isEnabled());
    }

    // Tries both answers to the question in one run: "no" by the Exit button leaves window and run
    // alone, "yes" by Escape asks for the stop. The window stays until the file in hand is
    // finished and then closes by itself.
    void exitDuringRunAsksFirst() {
        Questions questions;
        questions.answer = false;
        auto dialog = MakeDialog(m_messages, &questions);
        Gate started, release;
        dialog->SetBatchRunner([&](const RunPlan&, RunListener& progress) {
            started.Open();
            release.Wait();
            RunResult result;
            // Read only after the gate has opened, so it tells whether the "yes" really reached
            // the run as a request to stop. The summary's "Interrupted" rests on this answer and
            // not on a fixed value.
            result.cancelled = progress.CancelRequested();
            result.lastFile = "/in/a.tif";
            FinishAtOnce(progress);
            return result;
        });
        FillRunnableFields(*dialog);
        const QString log = m_folder->Path(QStringLiteral("run.txt"));
        Field(*dialog, ids::kIdLogFile)->setText(log);
        dialog->show();
        QSignalSpy finished(dialog.get(), &CMarvaneDlg::runFinished);
        dialog->OnOK();
        QVERIFY(started.Wait());
        QTest::mouseClick(Item<QPushButton>(*dialog, ids::kIdExit), Qt::LeftButton);
        QCOMPARE(questions.asked,
                 QStringList{"A run is under way. Stop it after the current file and close?"});
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->IsRunning());

        // The first "no" must not be remembered: Escape asks again, which the count of two
        // questions shows.
        questions.answer = true;
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QCOMPARE(questions.asked.size(), 2);
        release.Open();
        QVERIFY(finished.wait(kRunTimeoutMs));
        // The window closes as a consequence of the run's end, which may take another turn of the
        // event loop after the signal; the check is therefore repeated for a while instead of made
        // once.
        QTRY_VERIFY(!dialog->isVisible());
        QVERIFY2(SummaryShown(*dialog).contains(QStringLiteral("Interrupted after /in/a.tif")),
                 qPrintable(SummaryShown(*dialog)));
        // The review report beside the log says so too; the log itself has no line for it.
        QFile report(log + QStringLiteral(".review/index.html"));
        // The report is written even though no log file was made by the fake run; its place
        // follows from the log's path, with ".review" added.
        QVERIFY(report.open(QIODevice::ReadOnly));
        QVERIFY(
            report.readAll().contains("Interrupted after /in/a.tif; the files after it were "
                                      "not processed."));
    }

    void rightClickOnButtonsShowsNoMenu() {
        auto dialog = MakeDialog(m_messages);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        int menus = 0;
        QTimer watch;
        // The timer finds and closes a menu from inside the event loop. This also works while an
        // open menu runs a loop of its own, when the test function itself could not go on.
        connect(&watch, &QTimer::timeout, this, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                ++menus;
                menu->close();
            }
        });
        watch.start(20);
        // Clicked through the window, as the window system delivers them, so that the
        // context menu request comes as it does from a real mouse.
        QWindow* window = dialog->windowHandle();
        // The 100 ms are about five turns of the 20 ms timer, long enough for a menu to be opened,
        // counted and closed before the next click.
        const auto rightClick = [&](QPoint at) {
            QTest::mouseClick(window, Qt::RightButton, {}, at);
            QTest::qWait(100);
        };
        for (int id : {ids::kIdStart, ids::kIdExit})
            rightClick(Item<QWidget>(*dialog, id)->geometry().center());
        QCOMPARE(menus, 0);
        // Elsewhere in the window the menu is still there.
        rightClick(QPoint(5, 5));
        // This click is the counter-check: it shows that the clicks and the counting work, without
        // which the zero above would prove nothing.
        QTRY_COMPARE(menus, 1);
    }

    // The second row has no files at all. The counts must show 0 and the bar must stay empty
    // without a division by zero.
    void progressReachesFields_data() {
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("done");
        QTest::newRow("stopped at the second of three") << 3 << 1;
        QTest::newRow("nothing listed") << 0 << 0;
    }
    void progressReachesFields() {
        QFETCH(int, listed);
        QFETCH(int, done);
        auto dialog = MakeDialog(m_messages);
        // A number left over in the field. It must be replaced by the run's own count, also in the
        // row where that count is 0 and no file ever finishes.
        Field(*dialog, ids::kIdFilesProcessed)->setText(QStringLiteral("41"));
        dialog->SetBatchRunner([&](const RunPlan&, RunListener& progress) {
            RunSnapshot shown;
            shown.inputFileCount = listed;
            shown.progressUpper = listed;
            progress.Update(shown);
            // Each file gives two updates: one with its name while it is in hand, one with the
            // name cleared and both counters moved on by one.
            for (int i = 0; i < done; ++i) {
                shown.currentFile = "/in/page" + std::to_string(i) + ".tif";
                progress.Update(shown);
                shown.currentFile.clear();
                shown.filesProcessed = shown.progressPosition = i + 1;
                progress.Update(shown);
            }
            shown.finished = true;
            progress.Update(shown);
            return RunResult{};
        });
        FillRunnableFields(*dialog);
        RunToEnd(*dialog);

        QCOMPARE(Field(*dialog, ids::kIdInputFiles)->text(), QString::number(listed));
        QCOMPARE(Field(*dialog, ids::kIdCurrentFile)->text(), QStringLiteral("(Finished)"));
        QCOMPARE(Field(*dialog, ids::kIdFilesProcessed)->text(), QString::number(done));
        auto* bar = Item<QProgressBar>(*dialog, ids::kIdProgress);
        QVERIFY(bar->maximum() > bar->minimum());  // an empty list shows an empty bar, not busy
        // With 1 of 3 files done the bar stands at a third of its maximum, rounded down by the
        // integer division. The multiplication comes first, since 1 / 3 alone would give 0.
        QCOMPARE(bar->value(), listed > 0 ? bar->maximum() * done / listed : 0);
        const QString detail = Named<QLabel>(*dialog, "progressDetail")->text();
        if (listed > 0) {
            QVERIFY2(detail.startsWith(QStringLiteral("%1 of %2 files, ").arg(done).arg(listed)),
                     qPrintable(detail));
        }
        // Once the run is over, the time it took is still shown, but no time left.
        QVERIFY2(
            detail.contains(QStringLiteral(" elapsed")) && !detail.contains(QLatin1String("left")),
            qPrintable(detail));
    }

    // A long run shows pages once they are counted, files until then; the bar moves with the
    // pages of the first file, and the time gone and the time left are shown.
    void progressShowsPagesAndTimeLeft() {
        // The fake run has two phases, held apart by gates: first only the first file's pages are
        // known, then the pages of all files. The test checks text and bar in each phase before
        // letting the run go on.
        auto dialog = MakeDialog(m_messages);
        Gate firstFile, counted, release;
        dialog->SetBatchRunner([&](const RunPlan& plan, RunListener& progress) {
            const RunOptions& options = plan.Options();
            RunSnapshot shown;
            shown.inputFileCount = shown.progressUpper = 2;
            shown.currentFile = "/in/long.tif";
            shown.currentFilePages = 4;
            shown.pagesListed = 4;  // the second file's pages are not counted yet
            progress.Update(shown);
            // One of the 4 pages of the first file is done. With the total still unknown each file
            // counts the same, so the bar stands at 1/4 of 1/2, which is 1/8.
            shown.pagesDone = 1;
            progress.Update(shown);
            firstFile.Open();
            counted.Wait();
            shown.pagesListed = 8;
            // From here the total of 8 is complete and the bar follows pages alone: 2 of 8 is 1/4.
            // Before this flag is set, pagesListed is only a part of the total and the text must
            // keep counting files.
            shown.pagesKnown = true;
            shown.pagesDone = 2;
            progress.Update(shown);
            release.Wait();
            (void)options;
            return FinishAtOnce(progress);
        });
        FillRunnableFields(*dialog);
        QSignalSpy finished(dialog.get(), &CMarvaneDlg::runFinished);
        dialog->OnOK();
        auto* bar = Item<QProgressBar>(*dialog, ids::kIdProgress);
        auto* detail = Named<QLabel>(*dialog, "progressDetail");
        QVERIFY(firstFile.Wait());
        // The update is sent from the worker and shown by the window's thread. The check has to
        // turn the event loop until the text arrives; only then is the bar compared.
        QTRY_VERIFY2(detail->text().startsWith(QStringLiteral("0 of 2 files, ")),
                     qPrintable(detail->text()));
        QCOMPARE(bar->value(), bar->maximum() / 8);  // a quarter of the first of two files
        counted.Open();
        QTRY_VERIFY2(detail->text().startsWith(QStringLiteral("2 of 8 pages, ")),
                     qPrintable(detail->text()));
        QCOMPARE(bar->value(), bar->maximum() / 4);
        // No time left yet: a few seconds into a run the pace is not steady enough to tell.
        QVERIFY2(QRegularExpression(QStringLiteral("pages, \\d+:\\d\\d elapsed$"))
                     .match(detail->text())
                     .hasMatch(),
                 qPrintable(detail->text()));
        release.Open();
        QVERIFY(finished.wait(kRunTimeoutMs));
    }

    // Tries to start again by mouse and by keyboard while a run is held at the gate, and counts
    // how often the runner is called. The refusal has to be silent, without a message.
    void secondStartIgnoredDuringRun() {
        auto dialog = MakeDialog(m_messages);
        Gate release;
        std::atomic<int> runs{0};
        dialog->SetBatchRunner([&](const RunPlan&, RunListener& progress) {
            ++runs;
            release.Wait();
            return FinishAtOnce(progress);
        });
        FillRunnableFields(*dialog);
        QSignalSpy finished(dialog.get(), &CMarvaneDlg::runFinished);
        dialog->show();
        auto* start = Item<QPushButton>(*dialog, ids::kIdStart);
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_COMPARE(runs.load(), 1);
        QTest::mouseClick(start, Qt::LeftButton);
        QTest::keyClick(Field(*dialog, ids::kIdInputSpec), Qt::Key_Return);
        // Gives a wrongly accepted second start time to show itself before the checks; without the
        // wait it might still be on its way.
        QTest::qWait(50);
        QVERIFY(dialog->IsRunning());
        release.Open();
        QVERIFY(finished.wait(kRunTimeoutMs));
        QCOMPARE(runs.load(), 1);
        QVERIFY(m_messages.empty());

        // The gate stays open once opened, so this second run passes it without stopping. The same
        // spy is used again, as each wait() looks for a new signal.
        QTest::mouseClick(start, Qt::LeftButton);  // idle again: a new run starts
        QVERIFY(finished.wait(kRunTimeoutMs));
        QCOMPARE(runs.load(), 2);
    }

    // Three ways to leave, each tried with and without a run, make six rows. All of them must
    // store the settings and close the window with the same result.
    void exitStoresSettingsAndCloses_data() {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("duringRun");
        for (bool running : {false, true}) {
            const char* when = running ? "during a run" : "idle";
            QTest::addRow("exit button, %s", when) << 0 << running;
            QTest::addRow("Escape, %s", when) << 1 << running;
            QTest::addRow("close box, %s", when) << 2 << running;
        }
    }
    // Leaving stores what the fields hold at that moment, not what the run was started with. That
    // is why two controls are changed after the start, from code, which also works while they are
    // disabled.
    void exitStoresSettingsAndCloses() {
        QFETCH(int, way);
        QFETCH(bool, duringRun);
        auto dialog = MakeDialog(m_messages);
        Gate inSecondFile, release;
        std::atomic<int> filesDone{0};
        dialog->SetBatchRunner([&](const RunPlan&, RunListener& progress) {
            RunSnapshot shown;
            shown.inputFileCount = 5;
            progress.Update(shown);
            // The request to stop is looked at only between files. The test leaves while the file
            // with i = 1 is held, so that file is still finished, filesDone becomes 2, and the
            // loop ends before i = 2.
            for (int i = 0; i < 5 && !progress.CancelRequested(); ++i) {
                shown.currentFile = "file" + std::to_string(i);
                progress.Update(shown);
                if (i == 1) {
                    inSecondFile.Open();
                    release.Wait();
                }
                shown.currentFile.clear();
                shown.filesProcessed = ++filesDone;
                progress.Update(shown);
            }
            shown.finished = true;
            progress.Update(shown);
            return RunResult{};
        });
        FillRunnableFields(*dialog);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QSignalSpy finished(dialog.get(), &CMarvaneDlg::runFinished);
        if (duringRun) {
            dialog->OnOK();
            // Polls the gate instead of waiting at it, because polling turns the event loop and
            // keeps the shown window alive until the second file is reached.
            QTRY_VERIFY(inSecondFile.IsOpen());
        }
        Field(*dialog, ids::kIdOutputFolder)->setText(QStringLiteral("/changed"));
        Box(*dialog, ids::kIdOverwrite)->setChecked(false);

        if (way == 0)
            QTest::mouseClick(Item<QPushButton>(*dialog, ids::kIdExit), Qt::LeftButton);
        else if (way == 1)
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else
            dialog->close();

        // In the rows with a run, the gate is still closed here. The settings must therefore be
        // stored when leaving is asked for and not only when the run has ended.
        QCOMPARE(SettingsTestFolder::UserValue(kOutputFilesValue).toString(),
                 QStringLiteral("/changed"));
        // 6 is recurse 2 plus create sub-folders 4, and 8 is keep going. All three are on by
        // default; only the 1 for overwrite is gone, because the test unticked it.
        QCOMPARE(SettingsTestFolder::UserValue(kOptionFlagsValue).toInt(), 6 | 8);
        if (duringRun) {
            QVERIFY(dialog->isVisible());  // waits for the file in hand
            release.Open();
            QVERIFY(finished.wait(kRunTimeoutMs));
            QCOMPARE(filesDone.load(), 2);  // stopped after the current file
        }
        QTRY_VERIFY(!dialog->isVisible());
        // 0 is the value of QDialog::Rejected; no way of leaving may count as an accepted dialog.
        QCOMPARE(dialog->result(), 0);
    }

    // libtiff's reports and the run's failures fill the problems list while the run goes on,
    // with nothing to click: each with its file, page, plain reason and the library's words.
    void problemsListedWhileTheRunGoesOn() {
        // The fake run sends reports of three kinds, and five reports end as three rows. What
        // belongs together is decided by the file and page in hand when a report arrives, so the
        // updates between the reports are as important as the reports themselves.
        auto dialog = MakeDialog(m_messages);
        Gate reported, release;
        dialog->SetBatchRunner([&](const RunPlan&, RunListener& progress) {
            RunSnapshot shown;
            shown.inputFileCount = shown.progressUpper = 3;
            shown.currentFile = "/in/a.tif";
            progress.Update(shown);
            // Pages count from 0 inside the program, so 1 is the second page; the list shows it as
            // 2, the number that the message uses as well.
            shown.currentPage = 1;
            progress.Update(shown);
            // This report and the next concern the same page and must become one row: the
            // program's own sentence gives the reason, the library's words go into the detail.
            progress.Report(LibraryReport(true, "TIFFFillStrip", "Read error on strip 3"));
            progress.OwnReport(true, "/in/a.tif",
                               "Page 2 is damaged (Read error on strip 3); it is left out");
            // -1 means that no page is in hand. The two reports that follow thus belong to the
            // file as a whole and share a row with an empty page column.
            shown.currentPage = -1;
            shown.pagesDone = 2;
            progress.Update(shown);
            // Reading the next directory fails: the file's problem of its own.
            progress.Report(
                LibraryReport(false, "TIFFReadDirectory", "Unknown field with tag 33000"));
            progress.Report(
                LibraryReport(true, "TIFFFetchDirectory", "Can not read TIFF directory count"));
            shown.currentFile.clear();
            shown.filesProcessed = shown.progressPosition = 1;
            progress.Update(shown);
            shown.currentFile = "/in/b.tif";
            progress.Update(shown);
            // The library's complaint comes before FileFailed for the same file. Together they
            // make the third row, with the reason from the failure and the detail from the
            // library.
            progress.Report(
                LibraryReport(true, "TIFFOpen", "/in/b.tif: Cannot open: Permission denied"));
            progress.FileFailed("/in/b.tif", "/out/b.tif", FileOutcome::OpenFailed,
                                "permission denied");
            shown.currentFile.clear();
            shown.progressPosition = 2;
            progress.Update(shown);
            reported.Open();
            release.Wait();
            shown.finished = true;
            progress.Update(shown);
            RunResult result;
            result.listed = 3;
            return result;
        });
        FillRunnableFields(*dialog);
        QSignalSpy finished(dialog.get(), &CMarvaneDlg::runFinished);
        dialog->OnOK();
        QVERIFY(reported.Wait());
        // Reports travel from the worker to the window's thread, so the list is polled until it
        // has three entries. The run is still held at the second gate, which shows that problems
        // are listed before the end.
        QTRY_COMPARE(dialog->Problems().size(), size_t(3));
        QVERIFY(dialog->IsRunning());
        QVERIFY(m_messages.empty());  // no box waits for a click

        struct Expected {
            const char* file;
            int page;
            const char* reason;
            const char* detail;
        };
        // What each row should hold, in the order of the reports. In the second entry the two
        // library messages are joined by a line break, in the order in which they came.
        const Expected expected[] = {
            {"/in/a.tif", 1, "Page 2 is damaged (Read error on strip 3); it is left out",
             "TIFFFillStrip: Read error on strip 3"},
            {"/in/a.tif", -1, "a page's directory cannot be read: the file is damaged or cut short",
             "TIFFReadDirectory: Unknown field with tag 33000\n"
             "TIFFFetchDirectory: Can not read TIFF directory count"},
            {"/in/b.tif", -1, "could not be opened: permission denied",
             "TIFFOpen: /in/b.tif: Cannot open: Permission denied"},
        };
        auto* list = Named<QTreeWidget>(*dialog, "problems");
        QCOMPARE(list->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const RunProblem& problem = dialog->Problems()[size_t(i)];
            QCOMPARE(problem.file, std::string(expected[i].file));
            QCOMPARE(problem.page, expected[i].page);
            QCOMPARE(problem.reason, std::string(expected[i].reason));
            QCOMPARE(problem.detail, std::string(expected[i].detail));
            const QTreeWidgetItem* row = list->topLevelItem(i);
            // The row shows the file's name without its folder, while the problem itself keeps the
            // full path.
            QCOMPARE(row->text(0), QFileInfo(QString::fromLatin1(expected[i].file)).fileName());
            QCOMPARE(row->text(1),
                     expected[i].page < 0 ? QString() : QString::number(expected[i].page + 1));
            QCOMPARE(row->text(2), QString::fromLatin1(expected[i].reason));
        }
        // The & marks the letter for the Alt key, here the e, and is part of the label's text. The
        // count after it is the number of rows so far.
        QVERIFY(Named<QLabel>(*dialog, "problemsHeading")
                    ->text()
                    .startsWith(QStringLiteral("Probl&ems: 3")));

        release.Open();
        QVERIFY(finished.wait(kRunTimeoutMs));
        QVERIFY2(SummaryShown(*dialog).contains(QStringLiteral("3 problems, listed below.")),
                 qPrintable(SummaryShown(*dialog)));
        QVERIFY(m_messages.empty());
    }

    // Enter never closes the dialog: during a run the focus waits on Exit and Enter does
    // nothing; after it the focus is back on Start, and Enter starts the next run, also when
    // the user has moved to Exit.
    void focusAndEnterAroundARun() {
        // The answer is "no", so that an Enter that wrongly pressed Exit would leave a trace in
        // the questions without closing the window and upsetting the rest of the test.
        Questions questions;
        questions.answer = false;
        auto dialog = MakeDialog(m_messages, &questions);
        Gate started, release;
        std::atomic<int> runs{0};
        dialog->SetBatchRunner([&](const RunPlan&, RunListener& progress) {
            // Only the first run is held at the gate; the two later ones end at once and are
            // simply counted.
            if (++runs == 1) {
                started.Open();
                release.Wait();
            }
            return FinishAtOnce(progress);
        });
        FillRunnableFields(*dialog);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        QSignalSpy finished(dialog.get(), &CMarvaneDlg::runFinished);
        auto* start = Item<QWidget>(*dialog, ids::kIdStart);
        auto* exit = Item<QWidget>(*dialog, ids::kIdExit);

        // Keys go to whatever has the focus in the active window, so the window had to become
        // active first.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // in the input field
        QVERIFY(started.Wait());
        // The focus must move by the time the run has begun: the input field is locked then and
        // could no longer take keys.
        QCOMPARE(QApplication::focusWidget(), exit);
        QTest::keyClick(exit, Qt::Key_Return);
        // Return and the keypad's Enter are two different keys in Qt, and both have to be ignored
        // here.
        QTest::keyClick(exit, Qt::Key_Enter);
        QVERIFY(questions.asked.isEmpty());
        QVERIFY(dialog->isVisible());
        release.Open();
        QVERIFY(finished.wait(kRunTimeoutMs));
        QCOMPARE(QApplication::focusWidget(), start);

        QTest::keyClick(start, Qt::Key_Return);
        QVERIFY(finished.wait(kRunTimeoutMs));
        QCOMPARE(runs.load(), 2);
        // A push button in a dialog would normally take Enter as its own click. Here the key has
        // to start the third run, and the window must stay open.
        exit->setFocus();
        QTest::keyClick(exit, Qt::Key_Return);
        QVERIFY(finished.wait(kRunTimeoutMs));
        QCOMPARE(runs.load(), 3);
        QVERIFY(dialog->isVisible());
        QVERIFY(questions.asked.isEmpty());
    }

    // The dialog takes any size, with maximise; the about box is a plain box.
    void dialogResizesAboutBoxDoesNot() {
        auto dialog = MakeDialog(m_messages);
        CAboutDlg about;
        // The checks read the window flags that ask the window system for its buttons. The dialog
        // has both minimise and maximise; the about box has neither, only the close button.
        QVERIFY(dialog->windowFlags() & Qt::CustomizeWindowHint);
        QVERIFY(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(dialog->minimumSize() != dialog->maximumSize());
        QVERIFY(about.windowFlags() & Qt::CustomizeWindowHint);
        QVERIFY(
            !(about.windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint)));
        QVERIFY(about.windowFlags() & Qt::WindowCloseButtonHint);
    }

    // Destroys the dialog while its run is going. The runner refers to local variables of this
    // function, so the destructor has to ask for the stop and wait for the worker, or the worker
    // would go on using them after they are gone.
    void destroyedDuringRunStopsTheRun() {
        auto dialog = MakeDialog(m_messages);
        Gate started;
        std::atomic<bool> sawCancel{false};
        dialog->SetBatchRunner([&](const RunPlan&, RunListener& progress) {
            started.Open();
            while (!progress.CancelRequested()) std::this_thread::yield();
            sawCancel = true;
            // A report after the dialog has gone must not hang the worker.
            progress.Report(LibraryReport(true, "late.tif", "late report"));
            return RunResult{};
        });
        FillRunnableFields(*dialog);
        dialog->OnOK();
        QVERIFY(started.Wait());
        dialog.reset();
        // Read straight after reset() with no waiting in between, so it is true only if the worker
        // had already seen the request when the destructor returned.
        QVERIFY(sawCancel);
        QVERIFY(m_messages.empty());
        QCOMPARE(SettingsTestFolder::UserValue(kInputFilesValue).toString(), InputSpec());
    }

    void aboutBoxFromF1AndContextMenu() {
        auto dialog = MakeDialog(m_messages);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));

        // Collects every text met on the way, in order, so that one comparison covers the menu
        // entry, the title and the labels.
        QStringList seen;
        // Run by a timer while the about box is open. It notes the title and the labels that have
        // text, then closes the box with Return; a label without text, such as one that shows a
        // picture, is left out.
        auto closeAbout = [&] {
            auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
            if (!about) return;
            seen << about->windowTitle();
            for (auto* label : about->findChildren<QLabel*>())
                if (!label->text().isEmpty()) seen << label->text();
            QTest::keyClick(about, Qt::Key_Return);  // OK is the default button
        };
        // The timer has to be set before the key is sent: the about box is modal, and the key
        // click does not return until the box has been closed.
        QTimer::singleShot(100, this, closeAbout);
        QTest::keyClick(dialog.get(), Qt::Key_F1);
        QCOMPARE(seen, QStringList({QStringLiteral("About Marvane"),
                                    QStringLiteral("Marvane Version " MARVANE_VERSION),
                                    QStringLiteral("Free software under the MIT licence"),
                                    LibraryVersionsText()}));
        QVERIFY2(QRegularExpression(QStringLiteral("^Runs with libtiff \\d+\\.\\d+\\.\\d+ "
                                                   "and Qt 6\\.\\d+\\.\\d+$"))
                     .match(LibraryVersionsText())
                     .hasMatch(),
                 qPrintable(LibraryVersionsText()));

        seen.clear();
        // Two steps nested in each other: this timer deals with the open menu, and it sets the
        // next timer before triggering the entry, because the trigger opens the modal box and
        // would not return otherwise.
        QTimer::singleShot(100, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || menu->actions().isEmpty()) return;
            seen << menu->actions().first()->text();
            QTimer::singleShot(100, this, closeAbout);
            menu->actions().first()->trigger();
            menu->close();
        });
        // The event is made by hand and sent directly to the dialog. It needs the same point
        // twice, in the dialog's coordinates and in the screen's, the second being where a menu is
        // opened.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                dialog->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(dialog.get(), &event);
        // Five texts: the menu entry, the title of the about box and its three labels.
        QTRY_COMPARE(seen.size(), 5);
        QCOMPARE(seen.first(), QStringLiteral("&About Marvane..."));
        QVERIFY(dialog->isVisible());
    }

    // The window takes any size: small, everything scrolls and nothing is cut; at 1024 x 700
    // every control and the summary show without scrolling; wider, the problems list widens.
    void windowResizesAndScrollsInsteadOfCutting() {
        auto dialog = MakeDialog(m_messages);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QVERIFY(dialog->minimumWidth() <= 1024 && dialog->minimumHeight() <= 640);
        auto* scroll = Named<QScrollArea>(*dialog, "scroll");
        QWidget* page = Named<QWidget>(*dialog, "page");
        auto* problems = Named<QTreeWidget>(*dialog, "problems");

        // Takes the window through three sizes in turn: one where the controls fit, a larger one
        // where the list has to grow, and the smallest allowed, where both scrollbars are needed.
        dialog->resize(1000, 640);
        QTest::qWait(50);
        const QRect view = scroll->viewport()->rect();
        // Only the direct children are compared, because geometry() is relative to the parent and
        // a deeper widget would be measured from another corner.
        for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w == problems) continue;
            QVERIFY2(view.contains(w->geometry()), qPrintable(w->objectName()));
        }
        // The list is left out of the loop since it may reach below the visible part; it is enough
        // that its top can be seen.
        QVERIFY(problems->geometry().top() < view.bottom());
        const int narrowList = problems->width();

        dialog->resize(1400, 900);
        QTest::qWait(50);
        QVERIFY(problems->width() > narrowList);
        QVERIFY(problems->geometry().bottom() > 700);  // the list takes the height given

        dialog->resize(dialog->minimumSize());
        QTest::qWait(50);
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QVERIFY(scroll->horizontalScrollBar()->maximum() > 0);
        // However small the window is, the page keeps the height its contents need; the view
        // scrolls over it instead of squeezing the list.
        QVERIFY(page->height() >= problems->geometry().bottom());
    }

    // A window just too narrow for the page's margins once the vertical scrollbar shows (as at
    // scale 2 on a 1600 x 1100 screen): the margins give way, and nothing scrolls sideways or
    // is cut at the right.
    void aScrollbarsWidthTakesTheMarginsNotTheRightEdge() {
        auto dialog = MakeDialog(m_messages);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto* scroll = Named<QScrollArea>(*dialog, "scroll");
        QGroupBox* files = nullptr;
        for (auto* box : dialog->findChildren<QGroupBox*>()) {
            if (box->title() == QStringLiteral("File specifications")) files = box;
        }
        QVERIFY(files);
        // The template's controls take 380 dialog units across, the page 388 with its margins.
        const double unit = files->width() / 380.0;
        const int bar = scroll->verticalScrollBar()->sizeHint().width();
        // 384 units lie between the 380 the controls need and the 388 of the page with full
        // margins. With 2 pixels to a unit the view is 768 pixels wide, against 760 and 776. The
        // scrollbar's own width is added since it is taken from the window, and the height of 300
        // forces that bar to appear.
        dialog->resize(int(384 * unit) + bar, 300);
        QTest::qWait(50);
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // A maximum of 0 means there is nothing to scroll to. The lost width has to come out of
        // the margins, and the next checks make sure that it was not cut from the controls.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        const int right = scroll->viewport()->width();
        for (const char* name : {"applyCorrections", "openReport", "problems"})
            QVERIFY2(Named<QWidget>(*dialog, name)->geometry().right() < right, name);
        QVERIFY(files->geometry().left() >= 0 && files->geometry().right() < right);
    }

    // Every field, button and option has its key with Alt; the log file has a Browse button
    // that starts at the file typed; the buttons' help tells what they will do.
    void keysBrowseForTheLogAndHelpThatTells() {
        auto dialog = MakeDialog(m_messages);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        // Pairs each letter with the object name of the control that has to get the focus. The
        // keys of the buttons are not in the table because they would press them.
        const struct {
            char key;
            const char* name;
        } keys[] = {{'i', "item1000"}, {'o', "item1001"}, {'l', "item1011"},  {'p', "item1007"},
                    {'c', "item1008"}, {'v', "item1004"}, {'g', "keepGoing"}, {'e', "problems"}};
        for (const auto& k : keys) {
            // The key is sent to the dialog and not to a field, as a shortcut has to work wherever
            // the focus is.
            QTest::keyClick(dialog.get(), k.key, Qt::AltModifier);
            QVERIFY2(QApplication::focusWidget() &&
                         QApplication::focusWidget()->objectName() == QLatin1String(k.name),
                     k.name);
        }
        QStringList starts;
        // The chooser notes where it is told to start and returns a fixed path, so both directions
        // of the log's Browse button can be checked.
        dialog->SetLogFileChooser([&](QWidget*, const QString&, const QString& start) {
            starts << start;
            return QStringLiteral("/chosen/run.log");
        });
        const QString typed = m_folder->Path(QStringLiteral("logs-here.txt"));
        Field(*dialog, ids::kIdLogFile)->setText(typed);
        QTest::keyClick(dialog.get(), 'w', Qt::AltModifier);  // Bro&wse of the log
        QTRY_COMPARE(starts, QStringList{typed});  // a key press clicks after a short flash
        QCOMPARE(Field(*dialog, ids::kIdLogFile)->text(), QStringLiteral("/chosen/run.log"));

        Field(*dialog, ids::kIdInputSpec)->setText(QStringLiteral("/scans/*.tif"));
        Field(*dialog, ids::kIdOutputFolder)->setText(QStringLiteral("/clean"));
        // Unticked so that the help of Start has to speak of skipped outputs; with the tick it
        // would have to tell something else.
        Box(*dialog, ids::kIdOverwrite)->setChecked(false);
        // Read only after the fields have been set, because the text is expected to name their
        // present contents, including the log path just chosen through Browse.
        const QString start = Item<QWidget>(*dialog, ids::kIdStart)->toolTip();
        for (const char* words :
             {"/scans/*.tif", "/clean", "/chosen/run.log", "skipped as done before"})
            QVERIFY2(start.contains(QLatin1String(words)), qPrintable(start));
        QVERIFY(Named<QWidget>(*dialog, "stopButton")
                    ->toolTip()
                    .contains(QStringLiteral("after the page in hand")));
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            QVERIFY2(!box->toolTip().isEmpty(), qPrintable(box->text()));
    }

    void layoutKeepsTextsWholeAndTabOrder() {
        auto dialog = MakeDialog(m_messages);
        CAboutDlg about;
        // The dialog's controls lie on its page, inside the scroll area.
        QWidget* page = Named<QWidget>(*dialog, "page");
        // The same checks serve the dialog's page and the about box. For the dialog the page is
        // taken, since the controls lie on it and their positions count from its corner.
        for (QWidget* d : {page, static_cast<QWidget*>(&about)}) {
            const QRect inside = d->rect();
            for (QWidget* w : d->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                const QString what = w->metaObject()->className() + QStringLiteral(" ") +
                                     w->property("text").toString() +
                                     w->property("title").toString();
                QVERIFY2(inside.contains(w->geometry()), qPrintable(what));
                // Stays at 0 x 0 for widgets of other kinds, which then only have to lie inside
                // their parent.
                QSize needed(0, 0);
                auto* label = qobject_cast<QLabel*>(w);
                if (label && label->text().isEmpty()) continue;  // takes no room until it has text
                // Each kind has its own measure: labels and check boxes need their full size hint,
                // group boxes only the width of their title, and buttons the width of their text
                // plus 8 pixels and one line of height.
                if (label || qobject_cast<QCheckBox*>(w))
                    needed = w->sizeHint();
                else if (auto* g = qobject_cast<QGroupBox*>(w))
                    needed = {g->minimumSizeHint().width(), 0};
                else if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty())
                    needed = {b->fontMetrics().horizontalAdvance(b->text()) + 8,
                              b->fontMetrics().height()};
                QVERIFY2(w->width() >= needed.width() && w->height() >= needed.height(),
                         qPrintable(what));
            }
        }

        // Tab goes through every editable field and button in reading order, the options top
        // first, and round again; read-only fields are passed over.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        QCOMPARE(QApplication::focusWidget(), Item<QWidget>(*dialog, ids::kIdInputSpec));
        QStringList order;
        // Fourteen stops and one more step: the fifteenth name must be the first again, which
        // shows that Tab goes round. The name is noted before the key is pressed, so the starting
        // field is included.
        for (int i = 0; i < 15; ++i) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // "Open report" is passed over until a run has written a report, Stop until a run goes.
        QCOMPARE(order,
                 QStringList({"item1000", "item1005", "item1001", "item1006", "item1011",
                              "browseLog", "item1007", "item1008", "item1004", "keepGoing", "item1",
                              "item2", "applyCorrections", "problems", "item1000"}));
    }

private:
    // Every .tif file of a folder that exists, with no file in it.
    QString InputSpec() const {
        // Has an effect despite being const: the folder is made on each call, because a start
        // whose input folder does not exist is refused. Making it again when it is there does no
        // harm.
        QDir().mkpath(m_folder->Path(QStringLiteral("in")));
        return m_folder->Path(QStringLiteral("in/*.tif"));
    }
    // Gives the dialog a run that only notes its options. The lambda writes to m_runs on the
    // worker thread, so a test reads m_runs after runFinished, or after a refused start, when no
    // worker was begun.
    void RecordRuns(CMarvaneDlg& dialog) {
        dialog.SetBatchRunner([this](const RunPlan& plan, RunListener& progress) {
            const RunOptions& options = plan.Options();
            m_runs.push_back(options);
            return FinishAtOnce(progress);
        });
    }
    // Sets the least that a start accepts: an existing input folder with a pattern, and an output
    // folder that is named but not made. The log is emptied, so tests that need one set it
    // afterwards; the options are left alone.
    void FillRunnableFields(CMarvaneDlg& dialog) {
        Field(dialog, ids::kIdInputSpec)->setText(InputSpec());
        Field(dialog, ids::kIdOutputFolder)->setText(m_folder->Path(QStringLiteral("out")));
        Field(dialog, ids::kIdLogFile)->clear();
    }
    // Starts a run and returns after its end. The spy is set up before OnOK so that no signal is
    // missed. A QVERIFY that fails in here leaves only this helper: the test is marked as failed,
    // but the caller goes on with its next line.
    void RunToEnd(CMarvaneDlg& dialog) {
        QSignalSpy finished(&dialog, &CMarvaneDlg::runFinished);
        dialog.OnOK();
        // Holds even when the fake run is over at once, because the end is handled by the event
        // loop, which first turns again in the wait below.
        QVERIFY(dialog.IsRunning());
        QVERIFY(finished.wait(kRunTimeoutMs));
        QVERIFY(!dialog.IsRunning());
    }

    std::unique_ptr<SettingsTestFolder> m_folder;
    std::vector<RecordedMessage> m_messages;
    // Holds copies of the options, since the plan they come from is only lent to the runner by
    // reference.
    std::vector<RunOptions> m_runs;
};

// Makes the main function, with a QApplication, that runs all the tests. The include after it
// brings in the code moc generates for the class, needed here because a class with Q_OBJECT is
// defined in a source file and not in a header.
QTEST_MAIN(MarvaneDlgTest)
#include "MarvaneDlgTest.moc"
