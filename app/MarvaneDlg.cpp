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
#include <algorithm>
#include <exception>

#include "app/AboutDlg.h"
#include "app/FieldRules.h"
#include "app/SystemMenu.h"
#include "batch/FileList.h"
#include "batch/RunSummary.h"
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

QString SummaryText(const marvane::RunResult& result, const marvane::RunOptions& options) {
    QStringList lines;
    for (const std::string& notice : marvane::EndNotices(result)) lines << Sentence(notice);
    if (result.listed == 0)
        lines << Sentence(marvane::NothingMatchedNotice(options.inputSpec, options.recurse));
    lines << Sentence(marvane::SummaryLine(result, options.logFilePath));
    return lines.join(QLatin1Char('\n'));
}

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
      m_runBatch(marvane::RunBatch),
      m_tiffMessages(this, [this](QMessageBox::Icon icon, const QString& text,
                                  const QString& caption) { ShowMessage(icon, text, caption); }) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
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

    OnInitDialog();
}

CMarvaneDlg::~CMarvaneDlg() {
    if (m_worker.joinable()) {
        m_runProgress.RequestCancel();
        m_tiffMessages.Abandon();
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

    const marvane::DialogSettings settings = m_settings.Load();
    m_inputSpec->setText(settings.inputFiles);
    m_outputFolder->setText(settings.outputFiles);
    m_logFile->setText(settings.logFile);
    m_overwrite->setChecked(settings.optionFlags & marvane::kOverwriteFlag);
    m_recurse->setChecked(settings.optionFlags & marvane::kRecurseFlag);
    m_createSubFolders->setChecked(settings.optionFlags & marvane::kCreateSubFoldersFlag);

    const QColor key = res::StripKeyColour();
    m_startButton->SetImageStrip(WithDisabledImage(res::PaintStartStrip(), res::kButtonImageWidth,
                                                   res::kButtonImageHeight, key),
                                 res::kButtonImageWidth, res::kButtonImageHeight, key);
    m_exitButton->SetImageStrip(QPixmap::fromImage(res::PaintExitStrip()), res::kButtonImageWidth,
                                res::kButtonImageHeight, key);
    m_startButton->SetHelpText(QStringLiteral("Help"), QStringLiteral("Start running"));
    m_exitButton->SetHelpText(QStringLiteral("Help"), QStringLiteral("Exit program"));

    m_borderSettings = marvane::BorderSettings{};
    ArrangeForKeyboardAndSummary();
    m_inputSpec->setFocus();
}

void CMarvaneDlg::ArrangeForKeyboardAndSummary() {
    // Reading order: the file specifications top down, each field before its Browse button,
    // then the options top down, then Start and Exit. Read-only fields take the focus only
    // from a click, to select and copy their text.
    const int order[] = {
        res::kIdInputSpec, res::kIdBrowseInput, res::kIdOutputFolder,     res::kIdBrowseOutput,
        res::kIdLogFile,   res::kIdRecurse,     res::kIdCreateSubFolders, res::kIdOverwrite,
        res::kIdStart,     res::kIdExit};
    QWidget* previous = nullptr;
    for (const int id : order) {
        QWidget* widget = m_items.Item(id);
        widget->setFocusPolicy(Qt::StrongFocus);
        if (previous) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    for (QLineEdit* field : {m_currentFile, m_filesProcessed, m_inputFiles})
        field->setFocusPolicy(Qt::ClickFocus);
    // A right click on these buttons shows their help balloon, and nothing else.
    m_startButton->setContextMenuPolicy(Qt::PreventContextMenu);
    m_exitButton->setContextMenuPolicy(Qt::PreventContextMenu);

    // The end-of-run summary: a few lines under the buttons, in a strip added to the window.
    const marvane::DialogUnits units = m_items.Units();
    const QRect strip = marvane::ToPixels(16, 272, 367, 34, units);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("runSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary->setGeometry(strip);
    setFixedSize(width(), marvane::ToPixels(0, 0, 0, 310, units).height());
}

void CMarvaneDlg::LockWhileRunning(bool running) {
    for (const int id : {res::kIdInputSpec, res::kIdBrowseInput, res::kIdOutputFolder,
                         res::kIdBrowseOutput, res::kIdLogFile, res::kIdRecurse,
                         res::kIdCreateSubFolders, res::kIdOverwrite, res::kIdStart})
        m_items.Item(id)->setEnabled(!running);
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
    settings.optionFlags = (m_overwrite->isChecked() ? marvane::kOverwriteFlag : 0) |
                           (m_recurse->isChecked() ? marvane::kRecurseFlag : 0) |
                           (m_createSubFolders->isChecked() ? marvane::kCreateSubFoldersFlag : 0);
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

bool CMarvaneDlg::MayStart(const QString& input, const QString& output) {
    marvane::RunOptions options;
    options.inputSpec = ToPath(input);
    options.outputFolder = ToPath(output);
    options.recurse = m_recurse->isChecked();
    options.createSubFolders = m_createSubFolders->isChecked();
    options.overwrite = m_overwrite->isChecked();
    const std::string problem = marvane::InputFolderProblem(options.inputSpec);
    if (!problem.empty()) {
        ShowMessage(QMessageBox::Critical, Sentence(problem), QStringLiteral("Input files"));
        return false;
    }
    return !marvane::ReplacesInputs(options) ||
           Ask(QStringLiteral("The output folder is the input folder and Overwrite is ticked: "
                              "every scan will be replaced by its cleaned page. Continue?"),
               QStringLiteral("Replace the scans?"));
}

void CMarvaneDlg::OnOK() {
    // Fields, buttons and Enter stay live during a run; a second run must not start inside it.
    if (m_running) return;

    const QString input = marvane::TrimTrailingSpaces(
        marvane::CutText(m_inputSpec->text(), marvane::kMaxFieldLength));
    QString output = marvane::TrimTrailingSpaces(
        marvane::CutText(m_outputFolder->text(), marvane::kMaxFieldLength));
    if (input.isEmpty() || output.isEmpty()) {
        ShowMessage(QMessageBox::Critical,
                    QStringLiteral("You must specify input and output file specifications."),
                    QStringLiteral("Missing information"));
        return;
    }

    SaveSettings();
    output = marvane::WithTrailingSeparator(output);
    if (!MayStart(input, output)) return;

    m_logFilePath = marvane::TrimTrailingControls(
        marvane::CutText(m_logFile->text(), marvane::kMaxLogPathLength));

    marvane::RunOptions options;
    options.inputSpec = ToPath(input);
    options.outputFolder = ToPath(output);
    options.logFilePath = ToPath(m_logFilePath);
    options.recurse = m_recurse->isChecked();
    options.createSubFolders = m_createSubFolders->isChecked();
    options.overwrite = m_overwrite->isChecked();
    options.jobs = 0;
    options.settings = m_borderSettings;
    options.messages = &m_tiffMessages;
    const std::string logProblem = marvane::LogFileProblem(options);
    if (!logProblem.empty()) {
        ShowMessage(QMessageBox::Critical,
                    QStringLiteral("The log file %1 cannot be used: %2.")
                        .arg(m_logFilePath, QString::fromStdString(logProblem)),
                    QStringLiteral("Log file problem"));
        return;
    }
    if (!m_logFilePath.isEmpty() && !marvane::PrepareLogFile(options.logFilePath)) {
        ShowMessage(QMessageBox::Critical, QStringLiteral("Unable to create log file"),
                    QStringLiteral("Log file problem"));
        return;
    }
    options.exact = false;  // the dialog always uses the border model and keeps page content
    m_review.Begin(m_logFilePath, options);
    StartRun(options);
}

void CMarvaneDlg::StartRun(const marvane::RunOptions& options) {
    m_running = true;
    LockWhileRunning(true);
    m_summary->clear();
    m_runProgress.ClearCancel();
    // The run shows its counts only once its list is made, which takes a while in a large
    // tree; until then this field would still show the last run's count.
    m_filesProcessed->setText(QStringLiteral("0"));

    BatchRunner run = m_runBatch;
    m_worker = std::thread([this, run, options] {
        QString failure;
        marvane::RunResult result;
        bool logFailed = false;
        try {
            result = run(options, m_runProgress);
            failure = QString::fromLocal8Bit(result.error.c_str());
            logFailed = result.logFailed;
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        } catch (...) {
            failure = QStringLiteral("an unexpected error");
        }
        if (logFailed) {
            // Told once, after the run; the run itself went on.
            const QString log = QString::fromLocal8Bit(options.logFilePath.c_str());
            QMetaObject::invokeMethod(
                this,
                [this, log] {
                    ShowMessage(QMessageBox::Warning,
                                QStringLiteral("The log file %1 could not be written (is the disk "
                                               "full?); some of its lines are missing.")
                                    .arg(log),
                                QStringLiteral("Log file problem"));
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
    LockWhileRunning(false);
    if (!failure.isEmpty()) {
        m_currentFile->setText(QStringLiteral("(Finished)"));
        m_summary->setText(QStringLiteral("The run stopped early: %1").arg(failure));
        ShowMessage(QMessageBox::Critical, QStringLiteral("The run stopped early: %1").arg(failure),
                    QStringLiteral("Marvane"));
    } else {
        m_summary->setText(SummaryText(result, options));
    }
    const QString report = m_review.Finish();
    if (m_review.Guarded() > 0 && !m_closeWhenStopped) ShowGuardNotice(m_review.Guarded(), report);
    if (m_closeWhenStopped) {
        m_closeWhenStopped = false;
        unsetCursor();
        done(0);
    }
    Q_EMIT runFinished();
}

// Not modal: the dialog stays usable while the notice waits to be read.
void CMarvaneDlg::ShowGuardNotice(int pagesGuarded, const QString& reportPath) {
    if (m_guardNotice) m_guardNotice->close();
    const QString text =
        marvane::GuardNoticeText(pagesGuarded, reportPath, !m_logFilePath.isEmpty());
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Page content kept"), text,
                                QMessageBox::Close, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (!reportPath.isEmpty()) {
        QPushButton* open = box->addButton(QStringLiteral("Open report"), QMessageBox::AcceptRole);
        connect(open, &QPushButton::clicked, this, [this, reportPath] {
            if (!m_reportViewer) m_reportViewer = std::make_unique<marvane::DesktopReportViewer>();
            m_reportViewer->Open(reportPath);
        });
        box->setDefaultButton(open);
    }
    m_guardNotice = box;
    box->open();
}

void CMarvaneDlg::OnProgress(const marvane::RunSnapshot& snapshot) {
    ShowText(m_inputFiles, QString::number(snapshot.inputFileCount));
    // Between files the field goes on showing the file begun last.
    if (snapshot.finished)
        ShowText(m_currentFile, QStringLiteral("(Finished)"));
    else if (!snapshot.currentFile.empty())
        ShowText(m_currentFile, QFile::decodeName(QByteArray::fromStdString(snapshot.currentFile)));
    ShowText(m_filesProcessed, QString::number(snapshot.filesProcessed));
    // An empty range would make the bar show a busy animation instead of an empty bar.
    if (snapshot.progressUpper <= snapshot.progressLower)
        m_progress->setRange(0, 1);
    else
        m_progress->setRange(snapshot.progressLower, snapshot.progressUpper);
    m_progress->setValue(
        std::clamp(snapshot.progressPosition, m_progress->minimum(), m_progress->maximum()));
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
