#include "app/MarvaneDlg.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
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

QString ChooseFolder(QWidget* owner, const QString& title) {
    const QString folder = QFileDialog::getExistingDirectory(
        owner, title.isEmpty() ? QStringLiteral("Select a folder") : title);
    return QDir::toNativeSeparators(folder);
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
    m_startButton->SetImageStrip(QPixmap::fromImage(res::PaintStartStrip()), res::kButtonImageWidth,
                                 res::kButtonImageHeight, key);
    m_exitButton->SetImageStrip(QPixmap::fromImage(res::PaintExitStrip()), res::kButtonImageWidth,
                                res::kButtonImageHeight, key);
    m_startButton->SetHelpText(QStringLiteral("Help"), QStringLiteral("Start running"));
    m_exitButton->SetHelpText(QStringLiteral("Help"), QStringLiteral("Exit program"));

    m_borderSettings = marvane::BorderSettings{};
    m_inputSpec->setFocus();
}

void CMarvaneDlg::SetMessageBoxFunction(MessageBoxFunction show) {
    m_showMessage = std::move(show);
}
void CMarvaneDlg::SetFolderChooser(FolderChooser choose) { m_chooseFolder = std::move(choose); }
void CMarvaneDlg::SetBatchRunner(BatchRunner run) { m_runBatch = std::move(run); }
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

    m_logFilePath = marvane::TrimTrailingControls(
        marvane::CutText(m_logFile->text(), marvane::kMaxLogPathLength));
    if (!m_logFilePath.isEmpty() && !marvane::PrepareLogFile(ToPath(m_logFilePath))) {
        ShowMessage(QMessageBox::Critical, QStringLiteral("Unable to create log file"),
                    QStringLiteral("Log file problem"));
        return;
    }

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
    options.guard = true;  // the dialog always keeps page content
    m_review.Begin(m_logFilePath, options);
    StartRun(options);
}

void CMarvaneDlg::StartRun(const marvane::RunOptions& options) {
    m_running = true;
    m_runProgress.ClearCancel();
    // The run shows its counts only once its list is made, which takes a while in a large
    // tree; until then this field would still show the last run's count.
    m_filesProcessed->setText(QStringLiteral("0"));

    BatchRunner run = m_runBatch;
    m_worker = std::thread([this, run, options] {
        QString failure;
        try {
            run(options, m_runProgress);
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        QMetaObject::invokeMethod(
            this, [this, failure] { OnRunEnded(failure); }, Qt::QueuedConnection);
    });
    Q_EMIT runStarted();
}

void CMarvaneDlg::OnRunEnded(const QString& failure) {
    if (m_worker.joinable()) m_worker.join();
    m_running = false;
    if (!failure.isEmpty()) {
        m_currentFile->setText(QStringLiteral("(Finished)"));
        ShowMessage(QMessageBox::Critical, QStringLiteral("The run stopped early: %1").arg(failure),
                    QStringLiteral("Marvane"));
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
    const QString folder = m_chooseFolder(this, QStringLiteral("Select input file base folder"));
    if (folder.isEmpty()) return;
    m_inputSpec->setText(marvane::InputSpecForFolder(folder));
}

void CMarvaneDlg::OnBrowseOutput() {
    const QString folder = m_chooseFolder(this, QStringLiteral("Select output file base folder"));
    if (folder.isEmpty()) return;
    m_outputFolder->setText(folder);
}

void CMarvaneDlg::OnExit() {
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
