// The program's one working window, from dialog template 102: input files, output folder, log
// file, four options, Start, Stop and Exit, the progress of the run, its summary, its problems
// and its review report. The run goes on worker threads; the window stays live.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dialog/Progress.h"
#include "dialog/RunDriver.h"
#include "dialog/Settings.h"
#include "dialog/StartRun.h"
#include "engine/Engine.h"
#include "win/app/Window.h"
#include "win/controls/RolloverButton.h"

namespace marvane::win {

// What the window adds to the template.
inline constexpr int kIdStop = 1020;
inline constexpr int kIdKeepGoing = 1021;
inline constexpr int kIdProgressDetail = 1022;
inline constexpr int kIdSummary = 1023;
inline constexpr int kIdReportLine = 1024;
inline constexpr int kIdOpenReport = 1025;
inline constexpr int kIdProblemsHeading = 1026;
inline constexpr int kIdProblems = 1027;
/// The system menu's about command.
inline constexpr UINT kAboutCommand = 0x10;
/// The run's events are waiting (posted by the worker).
inline constexpr UINT kRunEventsMessage = WM_APP + 1;

class MainDialog final : public Dialog {
public:
    explicit MainDialog(dialog::SettingsSource& settings);
    ~MainDialog() override;

    /// Creates the window and serves it until it closes.
    int Run(HINSTANCE module);

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    void OnInitDialog();
    void ExtendLayout();
    /// Widens what this system's font makes too narrow for its text.
    void FitTexts(HWND options);
    void OnCommand(int id, int notification);
    void OnOK();
    void OnStop();
    void OnExit();
    void OnBrowseInput();
    void OnBrowseOutput();
    void OnOpenReport();
    void OnAbout();
    void UpdateHelp();
    uint32_t OptionFlags() const;
    bool SaveSettings();
    void LockWhileRunning(bool running);

    class Answers;
    void StartRun(std::shared_ptr<RunSession> session);
    /// On the worker: queues the event and wakes the window when the queue was empty.
    void Post(dialog::RunEvent event);
    void TakeEvents();
    void OnProgress(const RunSnapshot& snapshot);
    void ShowProgressDetail();
    void OnProblem(const RunProblem& problem);
    void OnRunEnded(const RunResult& result);

    HINSTANCE m_module = nullptr;
    dialog::SettingsSource& m_settings;
    std::string m_storedLog;                  ///< the log path the settings hold
    std::optional<std::string> m_refusedLog;  ///< a log path the last start refused
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    HACCEL m_keys = nullptr;
    RolloverButton m_startButton;
    RolloverButton m_exitButton;
    HWND m_problems = nullptr;
    BorderSettings m_borderSettings;

    bool m_running = false;
    bool m_closeWhenStopped = false;
    std::shared_ptr<RunSession> m_session;  ///< the run going
    dialog::ResumePoint m_resume;
    dialog::ProgressTracker m_tracker;
    ULONGLONG m_startedAt = 0;
    size_t m_problemCount = 0;
    std::string m_reportIndex;  ///< the last run's review; empty when it wrote none

    std::mutex m_eventsLock;
    std::deque<dialog::RunEvent> m_events;
    dialog::RunDriver m_driver;  ///< last: it stops and joins its run first
};

}  // namespace marvane::win
