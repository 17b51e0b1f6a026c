// Whole runs from the dialog through the real batch layer on generated scans.
#include <QDateTime>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <fstream>

#include "app/tests/DialogTestSupport.h"
#include "app/tests/SettingsTestFolder.h"
#include "batch/plan/RunPlan.h"
#include "tools/SampleGen.h"

using namespace marvane;
namespace ids = marvane::res;

namespace {

// Writes a TIFF of the given number of generated pages. The seed is 7 plus the page index, so a
// three-page scan uses seeds 7, 8 and 9 and comes out the same on each run. A failed write is
// recorded as a test failure, but QVERIFY2 returns only from this helper.
void WriteScan(const QString& path, int pages, samples::SampleFormat format) {
    std::vector<PageRaster> rasters;
    for (int i = 0; i < pages; ++i) {
        samples::PageSpec spec;
        spec.width = 420;
        spec.height = 560;
        spec.seed = uint32_t(7 + i);
        rasters.push_back(samples::GeneratePage(spec));
    }
    std::string error;
    QVERIFY2(samples::WriteTiff(path.toStdString(), rasters, format, &error), error.c_str());
}

// Holds the run at its second page until the test lets it go on.
class PauseAtSecondPage : public RunListener {
public:
    Gate reached, release;
    void PageDone(const PageRecord&) override {
        if (reached.IsOpen() || ++pages_ < 2) return;
        reached.Open();
        release.Wait();
    }

private:
    int pages_ = 0;
};

// A file that cannot be opened gives a null string, so a missing log or report fails the caller's
// contains() check instead of needing a check of its own.
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

class RealRunTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function. The folder has to come first, because the
    // input path is built from it and the settings paths are redirected in its constructor.
    void init() {
        m_folder = std::make_unique<SettingsTestFolder>();
        m_messages.clear();
        QVERIFY(QDir().mkpath(m_folder->Path(QStringLiteral("in"))));
    }
    void cleanup() { m_folder.reset(); }

    void runFillsCountersAndWritesOutputs() {
        WriteScan(In("a.tif"), 1, samples::SampleFormat::Rgb8);
        WriteScan(In("b.tif"), 2, samples::SampleFormat::BilevelG4MinIsWhite);
        WriteScan(In("c.tif"), 1, samples::SampleFormat::Grey8);
        const QString log = m_folder->Path(QStringLiteral("logs/run.txt"));

        auto dialog = MakeDialog(m_messages);
        // A leftover count that the run has to replace: the field must read 3 afterwards, neither
        // 99 nor 102.
        Field(*dialog, ids::kIdFilesProcessed)->setText(QStringLiteral("99"));
        Run(*dialog, log);

        QVERIFY(m_messages.empty());
        QCOMPARE(Field(*dialog, ids::kIdInputFiles)->text(), QStringLiteral("3"));
        QCOMPARE(Field(*dialog, ids::kIdFilesProcessed)->text(), QStringLiteral("3"));
        QCOMPARE(Field(*dialog, ids::kIdCurrentFile)->text(), QStringLiteral("(Finished)"));
        auto* bar = Item<QProgressBar>(*dialog, ids::kIdProgress);
        QCOMPARE(bar->value(), bar->maximum());
        // Only the text before the first comma is compared, which leaves out whatever follows the
        // page count. The total is 1 + 2 + 1 = 4 pages from three files.
        QCOMPARE(Named<QLabel>(*dialog, "progressDetail")->text().section(QLatin1Char(','), 0, 0),
                 QStringLiteral("4 of 4 pages"));
        for (const char* name : {"a.tif", "b.tif", "c.tif"})
            QVERIFY2(QFile::exists(Out(name)), name);
        // The log counts pages as images, so the two-page b.tif is reported with 2.
        QVERIFY(ReadText(log).contains(QStringLiteral("Processed 2 images in ") + In("b.tif")));
    }

    // Without going on past failures a file that is no TIFF stops the run there; its reason is
    // listed, and no box waits for a click.
    void unreadableInputIsListedAndStops() {
        std::ofstream(In("a.tif").toStdString()) << "this is not a TIFF file";
        WriteScan(In("b.tif"), 1, samples::SampleFormat::Rgb8);

        auto dialog = MakeDialog(m_messages);
        KeepGoingBox(*dialog)->setChecked(false);
        Run(*dialog, QString());

        QVERIFY(m_messages.empty());
        QCOMPARE(Field(*dialog, ids::kIdInputFiles)->text(), QStringLiteral("2"));
        QCOMPARE(Field(*dialog, ids::kIdFilesProcessed)->text(), QStringLiteral("0"));
        QCOMPARE(Field(*dialog, ids::kIdCurrentFile)->text(), QStringLiteral("(Finished)"));
        QVERIFY(!QFile::exists(Out("b.tif")));  // the run stopped at the first file
        QCOMPARE(dialog->Problems().size(), size_t(1));
        const RunProblem& problem = dialog->Problems()[0];
        QCOMPARE(QString::fromStdString(problem.file), In("a.tif"));
        QCOMPARE(problem.reason,
                 std::string("could not be opened: not a TIFF file that can be read"));
        QVERIFY2(!problem.detail.empty(), problem.detail.c_str());
    }

    // A damaged scan and a file that is no TIFF among good ones, going on past failures: the
    // problems list fills while the run goes on, every good file is processed, the summary
    // counts the problems and the review report lists them.
    void damagedFilesFillTheProblemsListWhileTheRunGoesOn() {
        WriteScan(In("a.tif"), 1, samples::SampleFormat::Rgb8);
        WriteScan(In("b.tif"), 3, samples::SampleFormat::Grey8);
        QFile damaged(In("b.tif"));
        QVERIFY(damaged.resize(damaged.size() * 2 / 3));
        std::ofstream(In("c.tif").toStdString()) << "this is not a TIFF file";
        WriteScan(In("d.tif"), 2, samples::SampleFormat::BilevelG4MinIsWhite);
        const QString log = m_folder->Path(QStringLiteral("run.txt"));

        auto dialog = MakeDialog(m_messages);
        KeepGoingBox(*dialog)->setChecked(true);
        int listedWhileRunning = 0;
        auto* list = Named<QTreeWidget>(*dialog, "problems");
        connect(list->model(), &QAbstractItemModel::rowsInserted, this, [&] {
            if (dialog->IsRunning()) ++listedWhileRunning;
        });
        Run(*dialog, log);

        QVERIFY(m_messages.empty());
        QVERIFY(QFile::exists(Out("a.tif")));
        QVERIFY(QFile::exists(Out("d.tif")));
        QVERIFY(!QFile::exists(Out("c.tif")));
        QStringList files;
        for (const RunProblem& problem : dialog->Problems())
            files << QString::fromStdString(problem.file);
        QVERIFY2(files.contains(In("b.tif")) && files.contains(In("c.tif")),
                 qPrintable(files.join(QLatin1Char(' '))));
        QVERIFY(!files.contains(In("a.tif")) && !files.contains(In("d.tif")));
        QCOMPARE(listedWhileRunning, int(dialog->Problems().size()));
        QCOMPARE(list->topLevelItemCount(), int(dialog->Problems().size()));
        QVERIFY2(SummaryShown(*dialog).contains(
                     QStringLiteral("%1 problems, listed below.").arg(dialog->Problems().size())),
                 qPrintable(SummaryShown(*dialog)));
        const QString report = ReadText(log + QStringLiteral(".review/index.html"));
        QVERIFY(report.contains(
            QStringLiteral("<h2>Problems (%1)</h2>").arg(dialog->Problems().size())));
        QVERIFY(report.contains(QStringLiteral("could not be opened: not a TIFF file")));

        // Pages were counted ahead: the progress ends on pages, not files.
        QVERIFY2(
            Named<QLabel>(*dialog, "progressDetail")->text().contains(QStringLiteral(" pages, ")),
            qPrintable(Named<QLabel>(*dialog, "progressDetail")->text()));
    }

    // Stop during a run: the run stops after the page in hand, its file gets no output, the
    // window stays and says where it stopped; Start again goes on there, also with Overwrite
    // ticked, counting the files done as done before, and every file has its output.
    void stopThenStartAgainCoversEveryFile() {
        WriteScan(In("a.tif"), 1, samples::SampleFormat::Rgb8);
        WriteScan(In("b.tif"), 3, samples::SampleFormat::Grey8);
        WriteScan(In("c.tif"), 2, samples::SampleFormat::BilevelG4MinIsWhite);
        auto dialog = MakeDialog(m_messages);
        QVERIFY(Box(*dialog, ids::kIdOverwrite)->isChecked());
        PauseAtSecondPage pause;
        bool pausing = true;
        dialog->SetBatchRunner([&](const RunPlan& plan, RunListener& progress) {
            RunListeners both;
            both.Add(&progress);
            if (pausing) both.Add(&pause);
            return plan.Run(both);
        });
        auto* stop = Named<QPushButton>(*dialog, "stopButton");
        QVERIFY(!stop->isEnabled());  // nothing to stop at rest
        dialog->show();
        QSignalSpy finished(dialog.get(), &CMarvaneDlg::runFinished);
        Field(*dialog, ids::kIdInputSpec)->setText(In("*.tif"));
        Field(*dialog, ids::kIdOutputFolder)->setText(m_folder->Path(QStringLiteral("out")));
        Field(*dialog, ids::kIdLogFile)->clear();
        dialog->OnOK();
        QVERIFY(pause.reached.Wait());
        QTRY_VERIFY(stop->isEnabled());
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(!stop->isEnabled());
        pause.release.Open();
        QVERIFY(finished.wait(300000));
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->IsRunning());
        QVERIFY2(SummaryShown(*dialog).contains(QStringLiteral("Stopped after page 1 of ") +
                                                In("b.tif")),
                 qPrintable(SummaryShown(*dialog)));
        QVERIFY2(SummaryShown(*dialog).contains(QStringLiteral("Start again goes on")),
                 qPrintable(SummaryShown(*dialog)));
        // The review, beside the output folder as no log is set, says so too.
        QVERIFY(ReadText(m_folder->Path(QStringLiteral("out.review/index.html")))
                    .contains(QStringLiteral("Stopped after page 1 of ")));
        // b.tif's output was not whole, so it went, with its temporary file.
        QCOMPARE(QDir(m_folder->Path(QStringLiteral("out")))
                     .entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("a.tif")});
        const QDateTime firstOutput = QFileInfo(Out("a.tif")).lastModified();

        pausing = false;
        QTest::qWait(20);
        dialog->OnOK();
        QVERIFY(finished.wait(300000));
        for (const char* name : {"a.tif", "b.tif", "c.tif"})
            QVERIFY2(QFile::exists(Out(name)), name);
        QCOMPARE(QFileInfo(Out("a.tif")).lastModified(), firstOutput);  // left as it was
        QCOMPARE(Field(*dialog, ids::kIdInputFiles)->text(), QStringLiteral("3"));
        QCOMPARE(Field(*dialog, ids::kIdFilesProcessed)->text(), QStringLiteral("2"));
        QVERIFY2(SummaryShown(*dialog).contains(
                     QStringLiteral("3 files listed: 2 processed, 1 done before")),
                 qPrintable(SummaryShown(*dialog)));
        // A third run, with Overwrite off, finds everything done and says so instead of
        // passing as a success.
        Box(*dialog, ids::kIdOverwrite)->setChecked(false);
        dialog->OnOK();
        QVERIFY(finished.wait(300000));
        QVERIFY2(SummaryShown(*dialog).contains(
                     QStringLiteral("Nothing to do: every output exists and Overwrite is off")),
                 qPrintable(SummaryShown(*dialog)));
        QVERIFY2(SummaryShown(*dialog).contains(
                     QStringLiteral("3 files listed: 0 processed, 3 done before")),
                 qPrintable(SummaryShown(*dialog)));
        QCOMPARE(Field(*dialog, ids::kIdFilesProcessed)->text(), QStringLiteral("0"));
        QCOMPARE(Item<QProgressBar>(*dialog, ids::kIdProgress)->value(),
                 Item<QProgressBar>(*dialog, ids::kIdProgress)->maximum());
    }

private:
    // Also used with a wildcard: In("*.tif") gives the input pattern for the dialog.
    QString In(const char* name) const {
        return m_folder->Path(QStringLiteral("in/") + QLatin1String(name));
    }
    // Outputs are looked up under the name of their input, in the folder that Run() sets.
    QString Out(const char* name) const {
        return m_folder->Path(QStringLiteral("out/") + QLatin1String(name));
    }
    // Fills in the dialog, starts the run and waits for its end. Options not set here, such as
    // going on past failures, must be chosen by the test before the call.
    void Run(CMarvaneDlg& dialog, const QString& log) {
        Field(dialog, ids::kIdInputSpec)->setText(In("*.tif"));
        Field(dialog, ids::kIdOutputFolder)->setText(m_folder->Path(QStringLiteral("out")));
        Field(dialog, ids::kIdLogFile)->setText(log);
        Box(dialog, ids::kIdRecurse)->setChecked(false);
        // wait() runs the event loop for up to 300000 ms, five minutes, and accepts only a signal
        // that arrives while it waits. OnOK() therefore has to return before runFinished is
        // emitted.
        QSignalSpy finished(&dialog, &CMarvaneDlg::runFinished);
        dialog.OnOK();
        QVERIFY(finished.wait(300000));
    }

    // Released in cleanup(), after the dialog local to the test has been destroyed, so the folder
    // outlasts the run that uses it.
    std::unique_ptr<SettingsTestFolder> m_folder;
    std::vector<RecordedMessage> m_messages;
};

QTEST_MAIN(RealRunTest)
#include "RealRunTest.moc"
