#include "app/MarvaneDlg.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <exception>

#include "app/AboutDlg.h"
#include "app/FieldRules.h"
#include "app/SystemMenu.h"
#include "batch/log/LogFile.h"
#include "batch/plan/FileList.h"
#include "batch/text/RunSummary.h"
#include "controls/RolloverButton.h"
#include "res/Artwork.h"
#include "res/DialogTemplates.h"

namespace {

namespace res = marvane::res;

std::string ToPath(const QString& text) { return QFile::encodeName(text).toStdString(); }

// Leaves a field that already shows text alone, so that a selection in it survives the
// snapshots that do not change it.
void ShowText(QLineEdit* field, const QString& text) {
    if (field->text() != text) field->setText(text);
}

QString ChooseFolder(QWidget* owner, const QString& title, const QString& startFolder) {
    const QString folder = QFileDialog::getExistingDirectory(
        owner, title.isEmpty() ? QStringLiteral("Select a folder") : title, startFolder);
    return QDir::toNativeSeparators(folder);
}

QString FromPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The folder a folder chooser starts in: the one the field names, when it is there.
QString ExistingFolder(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

// A notice of the run's summary as a sentence of its own.
QString Sentence(const std::string& words) {
    QString text = FromPath(words);
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text + QLatin1Char('.');
}

QString SummaryText(const marvane::RunResult& result, const marvane::RunOptions& options,
                    size_t problems) {
    QStringList lines;
    for (const std::string& notice : marvane::EndNotices(result)) lines << Sentence(notice);
    if (result.listed == 0)
        lines << Sentence(marvane::NothingMatchedNotice(options.inputSpec, options.recurse));
    QString summary = Sentence(marvane::SummaryLine(result, options.logFilePath));
    if (problems > 0) {
        summary += problems == 1 ? QStringLiteral(" 1 problem, listed below.")
                                 : QStringLiteral(" %1 problems, listed below.").arg(problems);
    }
    lines << summary;
    return lines.join(QLatin1Char('\n'));
}

// "1:05" or "2:03:09".
QString Duration(qint64 milliseconds) {
    const qint64 seconds = std::max<qint64>(0, milliseconds / 1000);
    const qint64 h = seconds / 3600, m = seconds / 60 % 60, sec = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(sec, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
}

// The bar's steps: fine enough that the pages of one long file move it.
constexpr int kBarSteps = 1000;

// The image strip with a greyed copy of the image at rest as its disabled image, so that a
// locked button shows it is locked. Pixels of the key colour stay as they are.
QPixmap WithDisabledImage(const QImage& strip, int width, int height, const QColor& key) {
    QImage full(3 * width, height, QImage::Format_RGB32);
    full.fill(key);
    for (int y = 0; y < height && y < strip.height(); ++y) {
        for (int x = 0; x < 2 * width && x < strip.width(); ++x) {
            const QRgb pixel = strip.pixel(x, y);
            full.setPixel(x, y, pixel);
            if (x < width && QColor(pixel).rgb() != key.rgb()) {
                const int grey = 128 + qGray(pixel) / 2;
                full.setPixel(2 * width + x, y, qRgb(grey, grey, grey));
            }
        }
    }
    return QPixmap::fromImage(full);
}

}  // namespace

CMarvaneDlg::CMarvaneDlg(QWidget* parent)
    : QDialog(parent),
      m_hIcon(res::AppIcon()),
      m_chooseFolder(ChooseFolder),
      m_runBatch([](const marvane::RunPlan& plan, marvane::RunListener& listener) {
          return plan.Run(listener);
      }) {
    // Fixed in size: a title with its menu, minimise and close, and nothing to maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    m_items = marvane::BuildDialog(*this, res::MainDialogTemplate(), m_hIcon);
    m_exitButton = m_items.Item<CRolloverButton>(res::kIdExit);
    m_startButton = m_items.Item<CRolloverButton>(res::kIdStart);
    m_exitButton->setAccessibleName(QStringLiteral("Exit"));
    m_startButton->setAccessibleName(QStringLiteral("Start"));

    connect(m_startButton, &QPushButton::clicked, this, &CMarvaneDlg::OnOK);
    connect(m_exitButton, &QPushButton::clicked, this, &CMarvaneDlg::OnExit);
    connect(m_items.Item<QPushButton>(res::kIdBrowseInput), &QPushButton::clicked, this,
            &CMarvaneDlg::OnBrowseInput);
    connect(m_items.Item<QPushButton>(res::kIdBrowseOutput), &QPushButton::clicked, this,
            &CMarvaneDlg::OnBrowseOutput);
    // Where the window manager owns the system menu, F1 and the context menu are the ways in.
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
            &CMarvaneDlg::OnAbout);

    connect(&m_runProgress, &CRunProgress::updated, this, &CMarvaneDlg::OnProgress,
            Qt::QueuedConnection);
    connect(&m_runProgress, &CRunProgress::problem, this, &CMarvaneDlg::OnProblem,
            Qt::QueuedConnection);

    OnInitDialog();
}

CMarvaneDlg::~CMarvaneDlg() {
    if (m_worker.joinable()) {
        m_runProgress.RequestCancel();
        m_worker.join();
    }
    SaveSettings();
}

void CMarvaneDlg::OnInitDialog() {
    marvane::AddAboutToSystemMenu(*this);
    setWindowIcon(m_hIcon);

    m_inputSpec = m_items.Item<QLineEdit>(res::kIdInputSpec);
    m_outputFolder = m_items.Item<QLineEdit>(res::kIdOutputFolder);
    m_logFile = m_items.Item<QLineEdit>(res::kIdLogFile);
    m_currentFile = m_items.Item<QLineEdit>(res::kIdCurrentFile);
    m_filesProcessed = m_items.Item<QLineEdit>(res::kIdFilesProcessed);
    m_inputFiles = m_items.Item<QLineEdit>(res::kIdInputFiles);
    m_progress = m_items.Item<QProgressBar>(res::kIdProgress);
    m_overwrite = m_items.Item<QCheckBox>(res::kIdOverwrite);
    m_recurse = m_items.Item<QCheckBox>(res::kIdRecurse);
    m_createSubFolders = m_items.Item<QCheckBox>(res::kIdCreateSubFolders);

    ExtendLayout();

    const marvane::DialogSettings settings = m_settings.Load();
    m_inputSpec->setText(settings.inputFiles);
    m_outputFolder->setText(settings.outputFiles);
    m_logFile->setText(settings.logFile);
    m_storedLog = settings.logFile;
    m_overwrite->setChecked(settings.optionFlags & marvane::kOverwriteFlag);
    m_recurse->setChecked(settings.optionFlags & marvane::kRecurseFlag);
    m_createSubFolders->setChecked(settings.optionFlags & marvane::kCreateSubFoldersFlag);
    m_keepGoing->setChecked(settings.optionFlags & marvane::kKeepGoingFlag);

    const QColor key = res::StripKeyColour();
    m_startButton->SetImageStrip(WithDisabledImage(res::PaintStartStrip(), res::kButtonImageWidth,
                                                   res::kButtonImageHeight, key),
                                 res::kButtonImageWidth, res::kButtonImageHeight, key);
    m_exitButton->SetImageStrip(QPixmap::fromImage(res::PaintExitStrip()), res::kButtonImageWidth,
                                res::kButtonImageHeight, key);
    m_startButton->SetHelpText(QStringLiteral("Help"), QStringLiteral("Start running"));
    m_exitButton->SetHelpText(QStringLiteral("Help"), QStringLiteral("Exit program"));

    m_borderSettings = marvane::BorderSettings{};
    ArrangeForKeyboard();
    m_inputSpec->setFocus();
}

void CMarvaneDlg::ExtendLayout() {
    // The template's items from the progress down move to make room for a line under the
    // bar, a fourth option and, under the buttons, the end of the run: the summary, the
    // review report's notice and button, and the problems list. The options widen for the
    // fourth one's text.
    const marvane::DialogUnits units = m_items.Units();
    const auto place = [&](QWidget* widget, int x, int y, int cx, int cy) {
        widget->setGeometry(marvane::ToPixels(x, y, cx, cy, units));
    };
    for (const auto& [item, widget] : m_items.All()) {
        int x = item->x, y = item->y, cx = item->cx, cy = item->cy;
        if (item->kind == res::ItemKind::GroupBox && y == 96) cy += 12;  // "Progress"
        if (item->kind == res::ItemKind::GroupBox && y == 178) {         // "Options"
            x = 130;
            cx = 160;
            cy += 12;
        }
        if (item->kind == res::ItemKind::CheckBox) {
            x = 140;
            cx = 145;
        }
        if (y >= 170) y += 12;
        if (y >= 240) y += 12;  // below the options
        place(widget, x, y, cx, cy);
    }

    m_keepGoing = new QCheckBox(QStringLiteral("Go on past files that cannot be opened"), this);
    m_keepGoing->setObjectName(QStringLiteral("keepGoing"));
    place(m_keepGoing, 140, 239, 145, 10);

    m_progressDetail = new QLabel(this);
    m_progressDetail->setObjectName(QStringLiteral("progressDetail"));
    m_progressDetail->setTextFormat(Qt::PlainText);
    place(m_progressDetail, 105, 165, 220, 9);

    const auto makeLabel = [&](const char* name, int y, int cx, int cy) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        place(label, 16, y, cx, cy);
        return label;
    };
    m_summary = makeLabel("runSummary", 296, 367, 34);
    // The report's folder with the button that opens it, lasting until the next run.
    m_reportFolder = makeLabel("reportFolder", 332, 295, 13);
    m_reportFolder->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_openReport = new QPushButton(QStringLiteral("Open report"), this);
    m_openReport->setObjectName(QStringLiteral("openReport"));
    m_openReport->setAutoDefault(false);
    m_openReport->setEnabled(false);
    place(m_openReport, 316, 331, 67, 14);
    connect(m_openReport, &QPushButton::clicked, this, &CMarvaneDlg::OnOpenReport);
    // The guard's notice sits in the window, so that it covers nothing.
    m_guardNotice = makeLabel("guardNotice", 347, 367, 26);

    m_problemsHeading = makeLabel("problemsHeading", 375, 367, 9);
    m_problemsList = new QTreeWidget(this);
    m_problemsList->setObjectName(QStringLiteral("problems"));
    m_problemsList->setRootIsDecorated(false);
    m_problemsList->setUniformRowHeights(true);
    m_problemsList->setAlternatingRowColors(true);
    m_problemsList->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Page"),
                                     QStringLiteral("Reason"), QStringLiteral("Library's words")});
    place(m_problemsList, 16, 385, 367, 48);
    const int columnWidth = m_problemsList->width() / 16;
    m_problemsList->setColumnWidth(0, 5 * columnWidth);
    m_problemsList->setColumnWidth(1, columnWidth);
    m_problemsList->setColumnWidth(2, 7 * columnWidth);
    ShowProblemCount();

    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &CMarvaneDlg::ShowProgressDetail);

    m_inputSpec->setPlaceholderText(marvane::InputSpecHint());
    m_inputSpec->setToolTip(marvane::InputSpecHint());
    setFixedSize(width(), marvane::ToPixels(0, 0, 0, 439, units).height());
}

void CMarvaneDlg::ArrangeForKeyboard() {
    // Reading order: the file specifications top down, each field before its Browse button,
    // then the options top down, then Start and Exit. Read-only fields take the focus only
    // from a click, to select and copy their text.
    const QList<QWidget*> order = {m_inputSpec,        m_items.Item(res::kIdBrowseInput),
                                   m_outputFolder,     m_items.Item(res::kIdBrowseOutput),
                                   m_logFile,          m_recurse,
                                   m_createSubFolders, m_overwrite,
                                   m_keepGoing,        m_startButton,
                                   m_exitButton,       m_openReport,
                                   m_problemsList};
    QWidget* previous = nullptr;
    for (QWidget* widget : order) {
        widget->setFocusPolicy(Qt::StrongFocus);
        if (previous) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    for (QLineEdit* field : {m_currentFile, m_filesProcessed, m_inputFiles})
        field->setFocusPolicy(Qt::ClickFocus);
    // A right click on these buttons shows their help balloon, and nothing else.
    m_startButton->setContextMenuPolicy(Qt::PreventContextMenu);
    m_exitButton->setContextMenuPolicy(Qt::PreventContextMenu);
    // Enter starts a run and nothing else: pressed on Exit it goes to Start, which is locked
    // during a run, so Enter alone never closes the dialog.
    m_exitButton->setAutoDefault(false);
}

void CMarvaneDlg::LockWhileRunning(bool running) {
    for (const int id : {res::kIdInputSpec, res::kIdBrowseInput, res::kIdOutputFolder,
                         res::kIdBrowseOutput, res::kIdLogFile, res::kIdRecurse,
                         res::kIdCreateSubFolders, res::kIdOverwrite, res::kIdStart})
        m_items.Item(id)->setEnabled(!running);
    m_keepGoing->setEnabled(!running);
}

void CMarvaneDlg::SetMessageBoxFunction(MessageBoxFunction show) {
    m_showMessage = std::move(show);
}
void CMarvaneDlg::SetFolderChooser(FolderChooser choose) { m_chooseFolder = std::move(choose); }
void CMarvaneDlg::SetBatchRunner(BatchRunner run) { m_runBatch = std::move(run); }
void CMarvaneDlg::SetQuestionFunction(QuestionFunction ask) { m_ask = std::move(ask); }
void CMarvaneDlg::SetReportViewer(std::unique_ptr<marvane::ReportViewer> viewer) {
    m_reportViewer = std::move(viewer);
}

bool CMarvaneDlg::SaveSettings() {
    marvane::DialogSettings settings;
    settings.inputFiles = m_inputSpec->text();
    settings.outputFiles = m_outputFolder->text();
    settings.logFile = m_logFile->text();
    if (!m_refusedLog.isNull() && settings.logFile == m_refusedLog) settings.logFile = m_storedLog;
    settings.optionFlags = (m_overwrite->isChecked() ? marvane::kOverwriteFlag : 0) |
                           (m_recurse->isChecked() ? marvane::kRecurseFlag : 0) |
                           (m_createSubFolders->isChecked() ? marvane::kCreateSubFoldersFlag : 0) |
                           (m_keepGoing->isChecked() ? marvane::kKeepGoingFlag : 0);
    m_storedLog = settings.logFile;
    return m_settings.Save(settings);
}

void CMarvaneDlg::ShowMessage(QMessageBox::Icon icon, const QString& text, const QString& caption) {
    if (m_showMessage) {
        m_showMessage(icon, text, caption);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
    box.exec();
}

bool CMarvaneDlg::Ask(const QString& text, const QString& caption) {
    if (m_ask) return m_ask(text, caption);
    return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

bool CMarvaneDlg::MayStart(const marvane::RunPlan& plan) {
    if (!plan.InputProblem().empty()) {
        ShowMessage(QMessageBox::Critical, Sentence(plan.InputProblem()),
                    QStringLiteral("Input files"));
        return false;
    }
    return !plan.ReplacesInputs() ||
           Ask(QStringLiteral("The output folder is the input folder and Overwrite is ticked: "
                              "every scan will be replaced by its cleaned page. Continue?"),
               QStringLiteral("Replace the scans?"));
}

void CMarvaneDlg::OnOK() {
    // Fields, buttons and Enter stay live during a run; a second run must not start inside it.
    if (m_running) return;

    QString input = marvane::TrimTrailingSpaces(
        marvane::CutText(m_inputSpec->text(), marvane::kMaxFieldLength));
    QString output = marvane::TrimTrailingSpaces(
        marvane::CutText(m_outputFolder->text(), marvane::kMaxFieldLength));
    if (input.isEmpty() || output.isEmpty()) {
        const QString empty =
            input.isEmpty() && output.isEmpty()
                ? QStringLiteral("the input file specification and the output directory are")
            : input.isEmpty() ? QStringLiteral("the input file specification is")
                              : QStringLiteral("the output directory is");
        ShowMessage(QMessageBox::Critical,
                    QStringLiteral("You must specify input and output file specifications: %1 "
                                   "empty.")
                        .arg(empty),
                    QStringLiteral("Missing information"));
        (input.isEmpty() ? m_inputSpec : m_outputFolder)->setFocus();
        return;
    }

    m_refusedLog = QString();
    const QString logStoredBefore = m_storedLog;
    SaveSettings();
    input = marvane::InputSpecForTyped(input);
    output = marvane::WithTrailingSeparator(output);
    const QString logFilePath = marvane::TrimTrailingControls(
        marvane::CutText(m_logFile->text(), marvane::kMaxLogPathLength));

    marvane::RunOptions options;
    options.inputSpec = ToPath(input);
    options.outputFolder = ToPath(output);
    options.logFilePath = ToPath(logFilePath);
    options.recurse = m_recurse->isChecked();
    options.createSubFolders = m_createSubFolders->isChecked();
    options.overwrite = m_overwrite->isChecked();
    options.keepGoing = m_keepGoing->isChecked();
    options.jobs = 0;
    options.settings = m_borderSettings;
    options.pageProgress = true;
    options.exact = false;  // the dialog always uses the border model and keeps page content
    // Every question before the run is answered from the plan's one listing of the input tree.
    auto plan = std::make_shared<marvane::RunPlan>(options);
    if (!MayStart(*plan)) return;

    m_logFilePath = logFilePath;
    const std::string logProblem = plan->LogProblem(
        logFilePath.isEmpty() ? std::string() : ToPath(marvane::ReviewFolderFor(logFilePath)));
    if (!logProblem.empty()) {
        RefuseLog(logStoredBefore);
        ShowMessage(QMessageBox::Critical,
                    QStringLiteral("The log file %1 cannot be used: %2.")
                        .arg(m_logFilePath, QString::fromStdString(logProblem)),
                    QStringLiteral("Log file problem"));
        return;
    }
    if (!m_logFilePath.isEmpty() && !marvane::PrepareLogFile(options.logFilePath)) {
        RefuseLog(logStoredBefore);
        ShowMessage(QMessageBox::Critical, QStringLiteral("Unable to create log file"),
                    QStringLiteral("Log file problem"));
        return;
    }
    m_review.Begin(m_logFilePath, *plan);
    StartRun(std::move(plan));
}

void CMarvaneDlg::StartRun(std::shared_ptr<const marvane::RunPlan> plan) {
    m_running = true;
    // Start is locked while the run goes; the focus waits on Exit.
    m_exitButton->setFocus();
    LockWhileRunning(true);
    m_summary->clear();
    m_guardNotice->clear();
    m_guardNotice->setToolTip(QString());
    m_reportFolder->clear();
    m_openReport->setEnabled(false);
    m_reportIndex.clear();
    m_problems.clear();
    m_problemsList->clear();
    ShowProblemCount();
    m_runProgress.Reset();
    m_shown = marvane::RunSnapshot{};
    m_fileShown.clear();
    m_pagesAtFileStart = 0;
    m_progress->setRange(0, kBarSteps);
    m_progress->setValue(0);
    m_clock.start();
    m_tick->start();
    ShowProgressDetail();
    // The run shows its counts only once its list is made, which takes a while in a large
    // tree; until then this field would still show the last run's count.
    m_filesProcessed->setText(QStringLiteral("0"));

    BatchRunner run = m_runBatch;
    m_worker = std::thread([this, run, plan] {
        const marvane::RunOptions& options = plan->Options();
        QString failure;
        marvane::RunResult result;
        bool logFailed = false;
        try {
            // The problems list and progress hear the run first, then the review of its pages.
            marvane::RunListeners listeners;
            listeners.Add(&m_runProgress);
            listeners.Add(&m_review);
            result = run(*plan, listeners);
            failure = QString::fromLocal8Bit(result.error.c_str());
            logFailed = result.logFailed;
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        } catch (...) {
            failure = QStringLiteral("an unexpected error");
        }
        if (logFailed) {
            // Told once, after the run; the run itself went on.
            const QString notice = Sentence(marvane::LogNotWrittenNotice(options.logFilePath));
            QMetaObject::invokeMethod(
                this,
                [this, notice] {
                    ShowMessage(QMessageBox::Warning, notice, QStringLiteral("Log file problem"));
                },
                Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            this, [this, failure, result, options] { OnRunEnded(failure, result, options); },
            Qt::QueuedConnection);
    });
    Q_EMIT runStarted();
}

void CMarvaneDlg::OnRunEnded(const QString& failure, const marvane::RunResult& result,
                             const marvane::RunOptions& options) {
    if (m_worker.joinable()) m_worker.join();
    m_running = false;
    m_tick->stop();
    LockWhileRunning(false);
    std::vector<std::string> endNotices;
    if (!failure.isEmpty()) {
        m_currentFile->setText(QStringLiteral("(Finished)"));
        const QString text = QStringLiteral("The run stopped early: %1").arg(failure);
        m_summary->setText(text);
        endNotices.push_back(text.toStdString());
        ShowMessage(QMessageBox::Critical, text, QStringLiteral("Marvane"));
    } else {
        m_summary->setText(SummaryText(result, options, m_problems.size()));
        for (const std::string& notice : marvane::EndNotices(result))
            endNotices.push_back(Sentence(notice).toStdString());
    }
    ShowProgressDetail();
    ShowReport(m_review.Finish(std::move(endNotices), m_problems));
    if (m_closeWhenStopped) {
        m_closeWhenStopped = false;
        unsetCursor();
        done(0);
    } else {
        // Enter after a run starts the next one; it never lands on Exit.
        m_startButton->setFocus();
    }
    Q_EMIT runFinished();
}

void CMarvaneDlg::ShowReport(const QString& reportPath) {
    m_reportIndex = reportPath;
    if (m_review.Guarded() > 0) {
        m_guardNotice->setText(marvane::GuardNoticeText(m_review.Guarded(), m_review.FirstGuarded(),
                                                        reportPath, !m_logFilePath.isEmpty()));
        m_guardNotice->setToolTip(m_guardNotice->text());
    }
    m_openReport->setEnabled(!reportPath.isEmpty());
    if (!reportPath.isEmpty()) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(reportPath).absolutePath());
        m_reportFolder->setText(QStringLiteral("Review report in %1").arg(folder));
        m_openReport->setToolTip(QDir::toNativeSeparators(reportPath));
    }
}

QString CMarvaneDlg::GuardNotice() const { return m_guardNotice->text(); }

void CMarvaneDlg::OnOpenReport() {
    if (m_reportIndex.isEmpty()) return;
    if (!m_reportViewer) m_reportViewer = std::make_unique<marvane::DesktopReportViewer>();
    if (m_reportViewer->Open(m_reportIndex)) return;
    m_reportFolder->setText(QStringLiteral("No browser could be started to show the report; "
                                           "open %1 in one.")
                                .arg(QDir::toNativeSeparators(m_reportIndex)));
}

void CMarvaneDlg::OnProgress(const marvane::RunSnapshot& snapshot) {
    ShowText(m_inputFiles, QString::number(snapshot.inputFileCount));
    // Between files the field goes on showing the file begun last.
    if (snapshot.finished)
        ShowText(m_currentFile, QStringLiteral("(Finished)"));
    else if (!snapshot.currentFile.empty())
        ShowText(m_currentFile, QFile::decodeName(QByteArray::fromStdString(snapshot.currentFile)));
    ShowText(m_filesProcessed, QString::number(snapshot.filesProcessed));
    if (!snapshot.currentFile.empty() && snapshot.currentFile != m_fileShown) {
        m_fileShown = snapshot.currentFile;
        m_pagesAtFileStart = snapshot.pagesDone;
    }
    m_shown = snapshot;
    ShowProgressDetail();
}

void CMarvaneDlg::ShowProgressDetail() {
    const marvane::RunSnapshot& shown = m_shown;
    // The share done: by pages once every file's pages are counted; until then by files, with
    // the file in hand counted by its pages, so that the bar moves from the first file on.
    double done = 0;
    QString count;
    if (shown.pagesKnown && shown.pagesListed > 0) {
        done = double(shown.pagesDone) / shown.pagesListed;
        count = QStringLiteral("%1 of %2 pages").arg(shown.pagesDone).arg(shown.pagesListed);
    } else if (shown.inputFileCount > 0) {
        double inFile = 0;
        if (!shown.currentFile.empty() && shown.currentFilePages > 0) {
            inFile = double(shown.pagesDone - m_pagesAtFileStart) / shown.currentFilePages;
        }
        done = (shown.progressPosition + std::clamp(inFile, 0.0, 1.0)) / shown.inputFileCount;
        count =
            QStringLiteral("%1 of %2 files").arg(shown.progressPosition).arg(shown.inputFileCount);
    }
    done = std::clamp(done, 0.0, 1.0);
    m_progress->setRange(0, kBarSteps);
    m_progress->setValue(int(std::lround(done * kBarSteps)));

    if (!m_clock.isValid()) return;
    const qint64 elapsed = m_clock.elapsed();
    QStringList parts;
    if (!count.isEmpty()) parts << count;
    parts << Duration(elapsed) + QStringLiteral(" elapsed");
    if (m_running && done > 0 && done < 1)
        parts << QStringLiteral("about %1 left").arg(Duration(qint64(elapsed * (1 - done) / done)));
    m_progressDetail->setText(parts.join(QStringLiteral(", ")));
}

void CMarvaneDlg::OnProblem(const marvane::RunProblem& problem) {
    m_problems.push_back(problem);
    const QString file = QFile::decodeName(QByteArray::fromStdString(problem.file));
    auto* row = new QTreeWidgetItem(
        m_problemsList,
        {QFileInfo(file).fileName(),
         problem.page < 0 ? QString() : QString::number(problem.page + 1),
         QString::fromStdString(problem.reason),
         QString::fromStdString(problem.detail).replace(QLatin1Char('\n'), QStringLiteral(" / "))});
    row->setToolTip(0, file);
    row->setToolTip(2, QString::fromStdString(problem.reason));
    row->setToolTip(3, QString::fromStdString(problem.detail));
    ShowProblemCount();
}

void CMarvaneDlg::ShowProblemCount() {
    m_problemsHeading->setText(
        m_problems.empty() ? QStringLiteral("Problems: none")
                           : QStringLiteral("Problems: %1 (file, page, reason, and the library's "
                                            "own words; hover for the whole text)")
                                 .arg(m_problems.size()));
}

void CMarvaneDlg::OnBrowseInput() {
    const QString typed = FromPath(marvane::SplitSpec(ToPath(m_inputSpec->text())).folder);
    const QString folder = m_chooseFolder(this, QStringLiteral("Select input file base folder"),
                                          ExistingFolder(typed));
    if (folder.isEmpty()) return;
    m_inputSpec->setText(marvane::InputSpecForFolder(folder));
}

void CMarvaneDlg::OnBrowseOutput() {
    const QString folder =
        m_chooseFolder(this, QStringLiteral("Select output file base folder"),
                       ExistingFolder(marvane::TrimTrailingSpaces(m_outputFolder->text())));
    if (folder.isEmpty()) return;
    m_outputFolder->setText(folder);
}

void CMarvaneDlg::OnExit() {
    if (m_running && !m_closeWhenStopped &&
        !Ask(QStringLiteral("A run is under way. Stop it after the current file and "
                            "close?"),
             QStringLiteral("Exit"))) {
        return;
    }
    SaveSettings();
    if (m_running) {
        // The run stops after its current file, so no output is left half-written; the
        // dialog closes when the worker has ended.
        m_runProgress.RequestCancel();
        m_closeWhenStopped = true;
        setCursor(Qt::BusyCursor);
        return;
    }
    done(0);
}

void CMarvaneDlg::reject() { OnExit(); }

void CMarvaneDlg::RefuseLog(const QString& storedBefore) {
    m_storedLog = storedBefore;
    m_refusedLog = m_logFile->text();
    SaveSettings();
}

void CMarvaneDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CMarvaneDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QString::fromUtf8(res::kAboutMenuText), this, &CMarvaneDlg::OnAbout);
    menu.exec(event->globalPos());
}

bool CMarvaneDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (marvane::IsAboutSystemCommand(message)) {
        OnAbout();
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}
