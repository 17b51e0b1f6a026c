// The program's one working window: input files, output folder, log file, four options, a
// start, a stop and an exit button, the progress of the run, and the run's problems as they
// come. The window takes any size; what does not fit scrolls.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/DialogBuilder.h"
#include "app/ReviewRun.h"
#include "app/SettingsStore.h"
#include "batch/plan/RunPlan.h"
#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"
#include "batch/session/RunSession.h"
#include "dialog/Progress.h"
#include "dialog/RunDriver.h"
#include "dialog/StartRun.h"
#include "engine/Engine.h"

class CRolloverButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QResizeEvent;
class QScrollArea;
class QPushButton;
class QTimer;
class QTreeWidget;

class CMarvaneDlg : public QDialog {
    Q_OBJECT
public:
    /// Shows one message to the user; the default puts up a modal message box.
    using MessageBoxFunction =
        std::function<void(QMessageBox::Icon icon, const QString& text, const QString& caption)>;
    /// Asks for a folder, starting in startFolder when it is not empty; an empty result means
    /// none was chosen.
    using FolderChooser =
        std::function<QString(QWidget* owner, const QString& title, const QString& startFolder)>;
    /// Asks a yes-or-no question; true for yes. The default puts up a modal message box.
    using QuestionFunction = std::function<bool(const QString& text, const QString& caption)>;
    /// Carries out a planned run; called on the worker thread.
    using BatchRunner =
        std::function<marvane::RunResult(const marvane::RunPlan&, marvane::RunListener&)>;

    /// Reads the settings into the fields, so the settings store must be reachable by then.
    explicit CMarvaneDlg(QWidget* parent = nullptr);
    /// Stops a run that is still going (after its current file) and stores the settings.
    ~CMarvaneDlg() override;

    void SetMessageBoxFunction(MessageBoxFunction show);
    void SetFolderChooser(FolderChooser choose);
    /// Asks for the log file, starting at the one typed; an empty result means none was chosen.
    void SetLogFileChooser(FolderChooser choose);
    void SetBatchRunner(BatchRunner run);
    void SetQuestionFunction(QuestionFunction ask);
    /// Asks for a corrections file to apply (owner, title, start folder); an empty result means
    /// none was chosen.
    void SetCorrectionsChooser(FolderChooser choose);
    /// Where "Open report" opens the review report; the browser by default.
    void SetReportViewer(std::unique_ptr<marvane::ReportViewer> viewer);
    /// The notice under the summary when the content guard kept sides in the last run; empty
    /// otherwise.
    QString GuardNotice() const;
    /// The last run's problems, in the order they came.
    const std::vector<marvane::RunProblem>& Problems() const { return m_problems; }

    bool IsRunning() const { return m_running; }
    /// Stores the three field texts as the controls hold them and the option boxes; a log path
    /// the last start refused is not stored (the one stored before stays).
    bool SaveSettings();

public Q_SLOTS:
    /// Start button and Enter: validate, store the settings, prepare the log, start a run.
    void OnOK();
    void OnBrowseInput();
    void OnBrowseOutput();
    void OnBrowseLog();
    /// Stop button: the run stops after the page in hand, and the window stays.
    void OnStop();
    /// Exit button, Escape and the close box: store the settings and close, once a run that
    /// is going has stopped after its current file.
    void OnExit();
    void OnAbout();
    /// Opens the last run's review report; says so in the dialog when nothing could show it.
    void OnOpenReport();
    /// "Apply corrections…": asks for a corrections file and runs as Start does, writing again
    /// only the files whose pages it corrects.
    void OnApplyCorrections();
    /// SIGTERM or SIGINT: a run stops after its current file, its review is written, and the
    /// dialog closes, without asking.
    void OnStopRequest();

Q_SIGNALS:
    void runStarted();
    /// The worker has ended and the fields show the run's last state.
    void runFinished();

protected:
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void OnInitDialog();
    class Answers;
    void StartRun(std::shared_ptr<marvane::RunSession> session);
    /// Shows what the run told, on the dialog's thread.
    void OnRunEvent(const marvane::dialog::RunEvent& event);
    void OnRunEnded(const marvane::RunResult& result);
    void ShowReport(const QString& reportPath, const QString& guardNotice);
    void ShowMessage(QMessageBox::Icon icon, const QString& text, const QString& caption);
    bool Ask(const QString& text, const QString& caption);
    /// Adds what the template lacks: the fourth option, the time line of the progress, and
    /// under the buttons the summary, the report's notice and button, and the problems list.
    void ExtendLayout();
    /// The order Tab moves in.
    void ArrangeForKeyboard();
    /// Places the controls on the page for the window's size: the template's in the middle,
    /// the end of the run across the page, the problems list down to its bottom.
    void LayOutPage();
    /// Keys with Alt for every field, button and option, and the options' tool tips.
    void GiveKeys();
    /// The buttons' help: what each does, with the fields as they are.
    void UpdateHelp();
    /// The four option boxes as "OptionFlags" holds them.
    uint32_t OptionFlags() const;
    /// Locks the fields, the Browse buttons, the options and Start while a run is going.
    void LockWhileRunning(bool running);
    /// The log path in the field was refused: the settings go on holding storedBefore.
    void RefuseLog(const QString& storedBefore);
    /// Shows a snapshot of the run in the progress fields.
    void OnProgress(const marvane::RunSnapshot& snapshot);
    /// Shows the share done, the time gone and the time left, from the last snapshot.
    void ShowProgressDetail();
    void OnProblem(const marvane::RunProblem& problem);
    void ShowProblemCount();

    marvane::SettingsStore m_settings;
    marvane::DialogItems m_items;

    QLineEdit* m_inputSpec = nullptr;
    QLineEdit* m_outputFolder = nullptr;
    QLineEdit* m_logFile = nullptr;
    QLineEdit* m_currentFile = nullptr;
    QLineEdit* m_filesProcessed = nullptr;
    QLineEdit* m_inputFiles = nullptr;
    QProgressBar* m_progress = nullptr;
    QCheckBox* m_overwrite = nullptr;
    QCheckBox* m_recurse = nullptr;
    QCheckBox* m_createSubFolders = nullptr;
    QCheckBox* m_keepGoing = nullptr;
    QLabel* m_progressDetail = nullptr;  ///< done of listed, time gone, time left
    QLabel* m_guardNotice = nullptr;
    QLabel* m_reportFolder = nullptr;
    QPushButton* m_openReport = nullptr;
    QPushButton* m_applyCorrections = nullptr;
    QLabel* m_problemsHeading = nullptr;
    QTreeWidget* m_problemsList = nullptr;

    marvane::BorderSettings m_borderSettings;
    QString m_logFilePath;  ///< the current run's log; empty: no log
    CRolloverButton* m_exitButton = nullptr;
    CRolloverButton* m_startButton = nullptr;
    CRolloverButton* m_stopButton = nullptr;
    QPushButton* m_browseLog = nullptr;
    // The page every control lives on, in a scroll area: at least the template's size, and the
    // place of each of its controls there.
    QScrollArea* m_scroll = nullptr;
    QWidget* m_page = nullptr;
    QSize m_minimumPage;
    marvane::DialogUnits m_units;
    std::vector<std::pair<QWidget*, QRect>> m_templatePlaces;
    /// The least window size, in points: it fits a 1024 x 700 screen with room to spare.
    static constexpr int kMinimumWidth = 480;
    static constexpr int kMinimumHeight = 360;
    /// The page's least size, in dialog units.
    static constexpr int kPageWidth = 388;
    /// The page's width when the view is narrower, in dialog units: the template's controls
    /// (380 across) with a unit of margin each side.
    static constexpr int kLeastPageWidth = 382;
    /// The problems list's least height, in dialog units: a few rows under its heading.
    static constexpr int kLeastProblemsHeight = 30;
    QIcon m_hIcon;

    MessageBoxFunction m_showMessage;
    FolderChooser m_chooseFolder;
    FolderChooser m_chooseCorrections;
    QString m_correctionsFile;  ///< while Start runs for "Apply corrections…": the file
    FolderChooser m_chooseLogFile;
    BatchRunner m_runBatch;
    QuestionFunction m_ask;
    QLabel* m_summary = nullptr;  ///< what the last run did

    std::unique_ptr<marvane::ReportViewer> m_reportViewer;
    QString m_reportIndex;  ///< the last run's report; empty when it wrote none
    std::vector<marvane::RunProblem> m_problems;
    // The progress shown, and when the run began.
    marvane::dialog::ProgressTracker m_tracker;
    QElapsedTimer m_clock;
    QTimer* m_tick = nullptr;
    QString m_storedLog;   ///< the log path the settings hold
    QString m_refusedLog;  ///< a log path the last start refused; never stored
    std::shared_ptr<marvane::RunSession> m_session;  ///< the run going
    /// A run that was stopped and the files it and the runs it went on from did.
    marvane::dialog::ResumePoint m_resume;
    bool m_running = false;
    bool m_closeWhenStopped = false;
    marvane::dialog::RunDriver m_driver;  ///< last: it stops and joins its run first
};
