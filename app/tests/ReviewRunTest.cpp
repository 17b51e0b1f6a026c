// The dialog's review of a run: the report beside the log, the notice when the content guard
// kept page content, and the lasting button that opens the report.
#include <tiffio.h>

#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <chrono>
#include <csignal>
#include <thread>

#include "app/ReviewRun.h"
#include "app/StopSignals.h"
#include "app/tests/DialogTestSupport.h"
#include "app/tests/SettingsTestFolder.h"
#include "tools/SampleGen.h"

using namespace marvane;
namespace ids = marvane::res;

namespace {

// Stands in for the browser: it records the path it is asked to show and gives the answer fixed
// when it was built.
class FakeViewer : public ReportViewer {
public:
    FakeViewer(QStringList& opened, bool opens) : m_opened(opened), m_opens(opens) {}
    // The path is recorded even when the answer is false, so a test can count the attempts whether
    // or not they succeed.
    bool Open(const QString& indexPath) override {
        m_opened.append(indexPath);
        return m_opens;
    }

private:
    // A reference to the test object's list, so the list must outlive the dialog that owns this
    // viewer.
    QStringList& m_opened;
    bool m_opens;
};

QPushButton* OpenButton(QWidget& dialog) { return Named<QPushButton>(dialog, "openReport"); }

}  // namespace

// One object runs all the test slots, so its fields carry over from one to the next unless init
// resets them. QtTest calls init before and cleanup after each test.
class ReviewRunTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_folder = std::make_unique<SettingsTestFolder>();
        m_messages.clear();
        m_opened.clear();
        // One test sets this to false; without the reset its choice would leak into the tests
        // after it.
        m_opens = true;
        QVERIFY(QDir().mkpath(m_folder->Path(QStringLiteral("in"))));
    }
    // The dialog is a local of each test and is gone by now, so the folder is removed after its
    // user.
    void cleanup() { m_folder.reset(); }

    // A page without a dark border at its top and bottom, where the measured cut would take
    // away text, and one with a full border.
    void guardedRunOffersTheReportBesideTheLog() {
        WriteSample("no-border.tif");
        WriteSample("full-frame.tif");
        const QString log = m_folder->Path(QStringLiteral("logs/run.txt"));
        auto dialog = MakeDialog(m_messages);
        Run(*dialog, log);

        QVERIFY(m_messages.empty());
        const QString index = log + QStringLiteral(".review/index.html");
        QVERIFY(QFile::exists(index));
        const QString json = ReadAll(log + QStringLiteral(".review/report.json"));
        // The report has one "input" entry per page. Two files of one page each give 2.
        QCOMPARE(json.count(QStringLiteral("\"input\"")), 2);
        QVERIFY(json.contains(QStringLiteral("\"guarded\": [\"top\", \"bottom\"]")));

        const QString notice = dialog->GuardNotice();
        QVERIFY2(notice.startsWith(QStringLiteral("On 1 page ")), qPrintable(notice));
        // The notice names file and page, counting pages from 1, unlike the corrections file
        // further down, which counts from 0.
        QVERIFY2(notice.contains(QStringLiteral("kept: no-border.tif page 1.")),
                 qPrintable(notice));
        // The notice is part of the window, clear of every other control.
        auto* label = Named<QLabel>(*dialog, "guardNotice");
        // isVisibleTo asks whether a control would show if the dialog did. This test never shows
        // the dialog itself, so isVisible could pass over the controls and leave nothing compared.
        // Group boxes are left out because they may enclose other controls.
        for (QWidget* other : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != label && other->isVisibleTo(dialog.get()) &&
                !qobject_cast<QGroupBox*>(other))
                QVERIFY2(!other->geometry().intersects(label->geometry()),
                         qPrintable(other->objectName()));
        }
        // The label gives the absolute folder that holds the report, not the path of index.html.
        QVERIFY2(Named<QLabel>(*dialog, "reportFolder")
                     ->text()
                     .contains(QFileInfo(index).absolutePath()),
                 qPrintable(Named<QLabel>(*dialog, "reportFolder")->text()));

        // The summary says how many pages to check, in the command line's words.
        const QString summary = Named<QLabel>(*dialog, "runSummary")->text();
        // A page the guard acted on is not by itself a page to check: one was guarded here, yet
        // the summary says there is none. endsWith leaves the text before this sentence free to
        // vary.
        QVERIFY2(summary.endsWith(QStringLiteral("Report of 2 pages in %1: no page to check.")
                                      .arg(log + QStringLiteral(".review/index.html"))),
                 qPrintable(summary));

        // The button lasts: it opens the report as often as asked.
        QVERIFY(OpenButton(*dialog)->isEnabled());
        OpenButton(*dialog)->click();
        OpenButton(*dialog)->click();
        QCOMPARE(m_opened, QStringList({index, index}));
    }

    // When nothing starts to show the report, the dialog says so and where the report is.
    void aBrowserThatDoesNotStartIsTold() {
        WriteSample("full-frame.tif");
        const QString log = m_folder->Path(QStringLiteral("run.txt"));
        auto dialog = MakeDialog(m_messages);
        // Must come before Run, which copies the value into the viewer.
        m_opens = false;
        Run(*dialog, log);
        OpenButton(*dialog)->click();
        const QString said = Named<QLabel>(*dialog, "reportFolder")->text();
        QVERIFY2(said.startsWith(QStringLiteral("No browser could be started")) &&
                     said.contains(log + QStringLiteral(".review/index.html")),
                 qPrintable(said));
        // The failure is told in the window's label only; no message box may come up for it.
        QVERIFY(m_messages.empty());
    }

    // Without a log the report goes beside the output folder, and the button opens it.
    void withoutALogTheReportGoesBesideTheOutputFolder() {
        WriteSample("no-border.tif");
        auto dialog = MakeDialog(m_messages);
        Run(*dialog, QString());
        const QString index = m_folder->Path(QStringLiteral("out.review/index.html"));
        QVERIFY(QFile::exists(index));
        QVERIFY2(dialog->GuardNotice().contains(QStringLiteral("The review report shows")),
                 qPrintable(dialog->GuardNotice()));
        QVERIFY(OpenButton(*dialog)->isEnabled());
        OpenButton(*dialog)->click();
        QCOMPARE(m_opened, QStringList{index});
        // The trailing slash is dropped first: "/a/out/" gives "/a/out.review" beside the folder,
        // not a ".review" inside it.
        QCOMPARE(ReviewFolderFor(QString(), QStringLiteral("/a/out/")),
                 QStringLiteral("/a/out.review"));
        // When both are given, the log decides where the report goes.
        QCOMPARE(ReviewFolderFor(QStringLiteral("/l/run.txt"), QStringLiteral("/a/out/")),
                 QStringLiteral("/l/run.txt.review"));
    }

    // A run on which the guard kept nothing says nothing more, and still leaves its report.
    void fullBorderRunHasNoNotice() {
        WriteSample("full-frame.tif");
        const QString log = m_folder->Path(QStringLiteral("run.txt"));
        auto dialog = MakeDialog(m_messages);
        Run(*dialog, log);
        // A null and an empty QString compare equal, so this accepts either.
        QCOMPARE(dialog->GuardNotice(), QString());
        QVERIFY(OpenButton(*dialog)->isEnabled());
        QVERIFY(ReadAll(log + QStringLiteral(".review/report.json"))
                    .contains(QStringLiteral("\"guarded\": []")));
    }

    // "Apply corrections…" writes again the files whose pages the chosen file corrects, and
    // refuses one it cannot apply, before anything is written.
    void applyCorrectionsWritesTheCorrectedPagesAgain() {
        // Different seeds, 1 and 2, are given so that the two scans are generated separately; only
        // a.tif is corrected below.
        WritePages("a.tif", 1, 1);
        WritePages("b.tif", 2, 1);
        const QString log = m_folder->Path(QStringLiteral("run.txt"));
        auto dialog = MakeDialog(m_messages);
        Run(*dialog, log);
        QVERIFY(m_messages.empty());
        // Kept to show later that the correction run left the output of the other file alone, byte
        // for byte.
        const QByteArray untouched = ReadBytes(m_folder->Path(QStringLiteral("out/b.tif")));
        const QString fix = m_folder->Path(QStringLiteral("fix.json"));
        const QString input = m_folder->Path(QStringLiteral("in/a.tif"));
        QString chosen;
        // Replaces the file choice. The lambda reads chosen by reference, so setting that variable
        // decides what the next call picks.
        dialog->SetCorrectionsChooser(
            [&](QWidget*, const QString&, const QString&) { return chosen; });
        QSignalSpy finished(dialog.get(), &CMarvaneDlg::runFinished);

        // The lower edge, 2000, is beyond the 1100 rows of the generated page, so the whole file
        // must be refused.
        WriteFile(fix, "{\"corrections\": [{\"input\": \"" + input.toStdString() +
                           "\", \"page\": 0, \"written\": [10, 20, 500, 2000]}]}");
        chosen = fix;
        dialog->OnApplyCorrections();
        // The refusal is complete when the call returns, with no waiting: one message and, as the
        // spy shows, no run finished.
        QCOMPARE(m_messages.size(), size_t(1));
        QCOMPARE(m_messages[0].caption, QStringLiteral("Corrections"));
        QVERIFY2(m_messages[0].text.contains(QStringLiteral("lies outside the page")),
                 qPrintable(m_messages[0].text));
        QCOMPARE(finished.count(), 0);
        // Cleared so that the empty check after the second attempt speaks for that attempt alone.
        m_messages.clear();

        // The four numbers are left, top, right and bottom, with the far edges exclusive: 500 - 10
        // gives a width of 490 and 600 - 20 a height of 580, as checked below.
        WriteFile(fix, "{\"corrections\": [{\"input\": \"" + input.toStdString() +
                           "\", \"page\": 0, \"written\": [10, 20, 500, 600]}]}");
        Named<QPushButton>(*dialog, "applyCorrections")->click();
        QVERIFY(finished.wait(300000));
        QVERIFY(m_messages.empty());
        TIFF* tif =
            TIFFOpen(m_folder->Path(QStringLiteral("out/a.tif")).toStdString().c_str(), "r");
        QVERIFY(tif);
        uint32_t width = 0, height = 0;
        // libtiff stores these two tags through a pointer to a 32-bit unsigned value, so the
        // variables must have exactly that type.
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFClose(tif);
        QCOMPARE(width, 490u);
        QCOMPARE(height, 580u);
        QCOMPARE(ReadBytes(m_folder->Path(QStringLiteral("out/b.tif"))), untouched);
        const QString json = ReadAll(log + QStringLiteral(".review/report.json"));
        // The report still covers both pages after the partial run, and just one of them is marked
        // as corrected.
        QCOMPARE(json.count(QStringLiteral("\"input\"")), 2);
        QCOMPARE(json.count(QStringLiteral("\"corrected\": true")), 1);
    }

    // SIGTERM during a run: the run stops after its file in hand, the review of what was done
    // is written whole, and the dialog closes.
    void sigtermWritesTheReviewOfWhatWasDone() {
        // Enough files that work remains when the signal comes after the first; the size check
        // below fails if the run got through them all.
        constexpr int kFiles = 24;
        for (int i = 0; i < kFiles; ++i) {
            // The zero padding makes name order match number order, p00 to p23.
            WritePages((i < 10 ? "p0" : "p") + std::to_string(i) + ".tif",
                       static_cast<uint32_t>(100 + i), 1);
        }
        const QString log = m_folder->Path(QStringLiteral("run.txt"));
        auto dialog = MakeDialog(m_messages);
        // Set up before the run starts, since a SIGTERM that nobody handles ends the process.
        CallOnStopSignals(dialog.get(), [&] { dialog->OnStopRequest(); });
        // The signal comes once the first file is done, and the run waits a little for the
        // dialog to hear it.
        struct SignalAfterFirstFile : RunListener {
            bool sent = false;
            void Update(const RunSnapshot& snapshot) override {
                // Updates keep coming after the first file, so the flag makes sure the signal is
                // raised once.
                if (sent || snapshot.filesProcessed < 1) return;
                sent = true;
                std::raise(SIGTERM);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        };
        // The dialog's own listener stays in the chain, or the dialog would hear nothing of the
        // run. The signal listener and the chain are locals, which live until plan.Run returns.
        dialog->SetBatchRunner([](const RunPlan& plan, RunListener& listener) {
            SignalAfterFirstFile signal;
            RunListeners both;
            both.Add(&listener);
            both.Add(&signal);
            return plan.Run(both);
        });
        // The dialog must be on screen first, or finding it not visible at the end would not show
        // that it closed.
        dialog->show();
        Field(*dialog, ids::kIdInputSpec)->setText(m_folder->Path(QStringLiteral("in/*.tif")));
        Field(*dialog, ids::kIdOutputFolder)->setText(m_folder->Path(QStringLiteral("out")));
        Field(*dialog, ids::kIdLogFile)->setText(log);
        QSignalSpy finished(dialog.get(), &CMarvaneDlg::runFinished);
        dialog->OnOK();
        QVERIFY(finished.wait(300000));
        QVERIFY(!dialog->isVisible());
        // Hidden files are listed too, so that a temporary file left in the output folder is found
        // by the check on leading dots.
        const QStringList written =
            QDir(m_folder->Path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(written.size() < kFiles, "the run ended before the signal");
        for (const QString& name : written)
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
        const QString review = log + QStringLiteral(".review/");
        // Each input has one page, so the number of report entries must equal the number of
        // outputs written.
        QCOMPARE(ReadAll(review + QStringLiteral("report.json")).count(QStringLiteral("\"input\"")),
                 written.size());
        QVERIFY(QFile::exists(review + QStringLiteral("index.html")));
        // The same check for leftovers in the review folder, including its subfolders.
        QDirIterator files(review, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString name = QFileInfo(files.next()).fileName();
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
        }
    }

private:
    // Writes a bilevel scan of 850 by 1100 pages with a full border. Page i uses seed + i, so the
    // pages of one file get different seeds.
    void WritePages(const std::string& name, uint32_t seed, int pages) {
        std::vector<PageRaster> rasters;
        for (int i = 0; i < pages; ++i) {
            rasters.push_back(samples::GeneratePage(
                {850, 1100, samples::BorderShape::FullFrame, seed + static_cast<uint32_t>(i)}));
        }
        QVERIFY(samples::WriteTiff(m_folder->Path(QStringLiteral("in/")).toStdString() + name,
                                   rasters, samples::SampleFormat::BilevelG4MinIsWhite));
    }
    // Truncating lets a test write the same path twice with new content. The file closes when f
    // goes out of scope, so the text is on disk before the dialog reads it.
    static void WriteFile(const QString& path, const std::string& text) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
    static QByteArray ReadBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes the sample whose path equals the name exactly, in that sample's own format. An
    // unknown name ends in QFAIL instead of leaving the input folder empty.
    void WriteSample(const std::string& name) {
        for (const samples::SampleFile& file : samples::SampleSet()) {
            if (file.path != name) continue;
            std::vector<PageRaster> pages;
            for (const samples::PageSpec& spec : file.pages)
                pages.push_back(samples::GeneratePage(spec));
            std::string error;
            QVERIFY2(samples::WriteTiff(m_folder->Path(QStringLiteral("in/")).toStdString() + name,
                                        pages, file.format, &error),
                     error.c_str());
            return;
        }
        QFAIL("no such sample");
    }
    // An unreadable file gives an empty string, so a search for expected text then fails in the
    // test's own check.
    static QString ReadAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Fills in the dialog, starts a run and waits for its end. A failed QVERIFY leaves only this
    // helper: the test is marked as failed, but the caller goes on.
    void Run(CMarvaneDlg& dialog, const QString& log) {
        // Each run gets a new viewer, which writes to the shared list but keeps its own copy of
        // m_opens.
        dialog.SetReportViewer(std::make_unique<FakeViewer>(m_opened, m_opens));
        Field(dialog, ids::kIdInputSpec)->setText(m_folder->Path(QStringLiteral("in/*.tif")));
        Field(dialog, ids::kIdOutputFolder)->setText(m_folder->Path(QStringLiteral("out")));
        Field(dialog, ids::kIdLogFile)->setText(log);
        QSignalSpy finished(&dialog, &CMarvaneDlg::runFinished);
        dialog.OnOK();
        // The spy's wait counts only a signal that arrives while it waits, so runFinished has to
        // come through the event loop after OnOK returns. The limit is in milliseconds: 300000 is
        // five minutes.
        QVERIFY(finished.wait(300000));
    }

    // Held by pointer so that cleanup can delete the folder and init can make a fresh one for each
    // test.
    std::unique_ptr<SettingsTestFolder> m_folder;
    std::vector<RecordedMessage> m_messages;
    QStringList m_opened;
    bool m_opens = true;
};

// Supplies main with the application object that widgets need. The moc file is included because
// the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(ReviewRunTest)
#include "ReviewRunTest.moc"
