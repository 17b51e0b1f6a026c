// The dialog's review of a run: the report beside the log, the end-of-run notice when the
// content guard kept page content, and its button opening the report.
#include <QPushButton>
#include <QSignalSpy>

#include "app/ReviewRun.h"
#include "app/tests/DialogTestSupport.h"
#include "app/tests/SettingsTestFolder.h"
#include "tools/SampleGen.h"

using namespace marvane;
namespace ids = marvane::res;

namespace {

class FakeViewer : public ReportViewer {
public:
    explicit FakeViewer(QStringList& opened) : m_opened(opened) {}
    void Open(const QString& indexPath) override { m_opened.append(indexPath); }

private:
    QStringList& m_opened;
};

QPushButton* OpenButton(QMessageBox& box) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == QStringLiteral("Open report"))
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

}  // namespace

class ReviewRunTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        m_folder = std::make_unique<SettingsTestFolder>();
        m_messages.clear();
        m_opened.clear();
        QVERIFY(QDir().mkpath(m_folder->Path(QStringLiteral("in"))));
    }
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
        QCOMPARE(json.count(QStringLiteral("\"input\"")), 2);
        QVERIFY(json.contains(QStringLiteral("\"guarded\": [\"top\", \"bottom\"]")));

        QMessageBox* notice = dialog->GuardNotice();
        QVERIFY(notice);
        QVERIFY2(notice->text().startsWith(QStringLiteral("On 1 page ")),
                 qPrintable(notice->text()));
        QPushButton* open = OpenButton(*notice);
        QVERIFY(open);
        open->click();
        QCOMPARE(m_opened, QStringList{index});
    }

    // Without a log there is no report: the notice still counts the pages, with no button.
    void withoutALogTheNoticeHasNoReport() {
        WriteSample("no-border.tif");
        auto dialog = MakeDialog(m_messages);
        Run(*dialog, QString());
        QMessageBox* notice = dialog->GuardNotice();
        QVERIFY(notice);
        QVERIFY(!OpenButton(*notice));
        QVERIFY(notice->text().contains(QStringLiteral("Set a log file")));
        QVERIFY(m_opened.isEmpty());
    }

    // A run on which the guard kept nothing says nothing more, and still leaves its report.
    void fullBorderRunHasNoNotice() {
        WriteSample("full-frame.tif");
        const QString log = m_folder->Path(QStringLiteral("run.txt"));
        auto dialog = MakeDialog(m_messages);
        Run(*dialog, log);
        QVERIFY(!dialog->GuardNotice());
        QVERIFY(ReadAll(log + QStringLiteral(".review/report.json"))
                    .contains(QStringLiteral("\"guarded\": []")));
    }

private:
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
    static QString ReadAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void Run(CMarvaneDlg& dialog, const QString& log) {
        dialog.SetReportViewer(std::make_unique<FakeViewer>(m_opened));
        Field(dialog, ids::kIdInputSpec)->setText(m_folder->Path(QStringLiteral("in/*.tif")));
        Field(dialog, ids::kIdOutputFolder)->setText(m_folder->Path(QStringLiteral("out")));
        Field(dialog, ids::kIdLogFile)->setText(log);
        QSignalSpy finished(&dialog, &CMarvaneDlg::runFinished);
        dialog.OnOK();
        QVERIFY(finished.wait(300000));
    }

    std::unique_ptr<SettingsTestFolder> m_folder;
    std::vector<RecordedMessage> m_messages;
    QStringList m_opened;
};

QTEST_MAIN(ReviewRunTest)
#include "ReviewRunTest.moc"
