// Whole runs from the dialog through the real batch layer on generated scans.
#include <QProgressBar>
#include <QSignalSpy>
#include <fstream>

#include "app/tests/DialogTestSupport.h"
#include "app/tests/SettingsTestFolder.h"
#include "tools/SampleGen.h"

using namespace marvane;
namespace ids = marvane::res;

namespace {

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

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

class RealRunTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        Field(*dialog, ids::kIdFilesProcessed)->setText(QStringLiteral("99"));
        Run(*dialog, log);

        QVERIFY(m_messages.empty());
        QCOMPARE(Field(*dialog, ids::kIdInputFiles)->text(), QStringLiteral("3"));
        QCOMPARE(Field(*dialog, ids::kIdFilesProcessed)->text(), QStringLiteral("3"));
        QCOMPARE(Field(*dialog, ids::kIdCurrentFile)->text(), QStringLiteral("(Finished)"));
        auto* bar = Item<QProgressBar>(*dialog, ids::kIdProgress);
        QCOMPARE(bar->maximum(), 3);
        QCOMPARE(bar->value(), 3);
        for (const char* name : {"a.tif", "b.tif", "c.tif"})
            QVERIFY2(QFile::exists(Out(name)), name);
        QVERIFY(ReadText(log).contains(QStringLiteral("Processed 2 images in ") + In("b.tif")));
    }

    void unreadableInputShowsLibtiffReportAndStops() {
        std::ofstream(In("a.tif").toStdString()) << "this is not a TIFF file";
        WriteScan(In("b.tif"), 1, samples::SampleFormat::Rgb8);

        auto dialog = MakeDialog(m_messages);
        Run(*dialog, QString());

        QVERIFY(!m_messages.empty());
        QCOMPARE(m_messages[0].icon, QMessageBox::Warning);
        QVERIFY2(m_messages[0].caption.endsWith(QStringLiteral(" Error")),
                 qPrintable(m_messages[0].caption));
        QCOMPARE(Field(*dialog, ids::kIdInputFiles)->text(), QStringLiteral("2"));
        QCOMPARE(Field(*dialog, ids::kIdFilesProcessed)->text(), QStringLiteral("0"));
        QCOMPARE(Field(*dialog, ids::kIdCurrentFile)->text(), QStringLiteral("(Finished)"));
        QVERIFY(!QFile::exists(Out("b.tif")));  // the run stopped at the first file
    }

private:
    QString In(const char* name) const {
        return m_folder->Path(QStringLiteral("in/") + QLatin1String(name));
    }
    QString Out(const char* name) const {
        return m_folder->Path(QStringLiteral("out/") + QLatin1String(name));
    }
    void Run(CMarvaneDlg& dialog, const QString& log) {
        Field(dialog, ids::kIdInputSpec)->setText(In("*.tif"));
        Field(dialog, ids::kIdOutputFolder)->setText(m_folder->Path(QStringLiteral("out")));
        Field(dialog, ids::kIdLogFile)->setText(log);
        Box(dialog, ids::kIdRecurse)->setChecked(false);
        QSignalSpy finished(&dialog, &CMarvaneDlg::runFinished);
        dialog.OnOK();
        QVERIFY(finished.wait(300000));
    }

    std::unique_ptr<SettingsTestFolder> m_folder;
    std::vector<RecordedMessage> m_messages;
};

QTEST_MAIN(RealRunTest)
#include "RealRunTest.moc"
