#include "win/app/MainDialog.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <filesystem>

#include "batch/platform/Platform.h"
#include "batch/text/RunSummary.h"
#include "dialog/FieldRules.h"
#include "dialog/Texts.h"
#include "res/DialogTemplates.h"
#include "win/app/FolderBrowser.h"
#include "win/app/Wide.h"

namespace marvane::win {
namespace {

namespace res = marvane::res;

constexpr int kMainTemplate = 102;
constexpr int kAboutTemplate = 100;
constexpr int kIconResource = 128;
constexpr int kStartStrip = 136;
constexpr int kExitStrip = 137;
constexpr int kAboutMenuString = 101;
constexpr UINT_PTR kClockTimer = 1;
// One image of a button strip (the strip holds the picture at rest and under the pointer),
// and the colour that lets the button face show through.
constexpr int kButtonImageWidth = 89;
constexpr int kButtonImageHeight = 39;
constexpr COLORREF kStripKey = RGB(255, 0, 255);
// The dialog's height with what it adds under the template, in dialog units.
constexpr int kExtendedHeight = 428;

class AboutDialog final : public Dialog {
protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR& result) override {
        if (message == WM_INITDIALOG) {
            result = TRUE;
            return true;
        }
        if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            EndDialog(Handle(), LOWORD(wParam));
            return true;
        }
        return false;
    }
};

}  // namespace

// The answers before a run: the question whether to replace the inputs is put to the user,
// and what stops the start is shown in a message box (no run is going yet).
class MainDialog::Answers final : public RunSessionListener {
public:
    Answers(MainDialog& owner, std::string logStoredBefore)
        : owner_(owner), logStoredBefore_(std::move(logStoredBefore)) {}

    bool ReplaceInputs() override {
        return owner_.Message(dialog::kReplaceInputsQuestion, dialog::kReplaceInputsCaption,
                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    }
    void Refused(RunRefusal refusal, const std::string& path, const std::string& reason) override {
        const dialog::RefusalShown shown = dialog::ShownRefusal(refusal, path, reason);
        if (shown.refusesLog) {
            owner_.m_storedLog = logStoredBefore_;
            owner_.m_refusedLog = owner_.ItemText(res::kIdLogFile);
            owner_.SaveSettings();
        }
        if (!shown.text.empty()) owner_.Message(shown.text, shown.caption, MB_OK | MB_ICONERROR);
    }

private:
    MainDialog& owner_;
    std::string logStoredBefore_;
};

MainDialog::MainDialog(dialog::SettingsSource& settings)
    : m_settings(settings), m_driver([this](dialog::RunEvent event) { Post(std::move(event)); }) {}

MainDialog::~MainDialog() {
    m_driver.StopAfterFile();
    m_driver.Join();
    if (m_keys) DestroyAcceleratorTable(m_keys);
    if (m_bigIcon) DestroyIcon(m_bigIcon);
    if (m_smallIcon) DestroyIcon(m_smallIcon);
}

HWND MainDialog::Open(HINSTANCE module) {
    m_module = module;
    // Alt with the first letter of each run button, whose pictures carry no text of their own.
    ACCEL keys[] = {
        {FALT | FVIRTKEY, 'S', IDOK},
        {FALT | FVIRTKEY, 'T', static_cast<WORD>(kIdStop)},
        {FALT | FVIRTKEY, 'X', IDCANCEL},
    };
    if (!m_keys) m_keys = CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
    HWND window = Create(module, kMainTemplate, nullptr);
    if (window) ShowWindow(window, SW_SHOW);
    return window;
}

bool MainDialog::Serve(MSG& message) {
    HWND window = Handle();
    if (!window) return false;
    if (m_keys && TranslateAcceleratorW(window, m_keys, &message)) return true;
    return IsDialogMessageW(window, &message) != FALSE;
}

int MainDialog::Run(HINSTANCE module) {
    if (!Open(module)) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (Serve(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

bool MainDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            result = FALSE;  // the focus is set
            return true;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return true;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == kAboutCommand) {
                OnAbout();
                return true;
            }
            return false;
        case kRunEventsMessage:
            TakeEvents();
            return true;
        case WM_TIMER:
            if (wParam == kClockTimer) ShowProgressDetail();
            return true;
        case WM_CLOSE:
            OnExit();
            return true;
        case WM_DESTROY:
            SaveSettings();
            return false;
        case WM_NCDESTROY:
            PostQuitMessage(0);
            return false;
        default:
            (void)lParam;
            return false;
    }
}

void MainDialog::OnInitDialog() {
    // The about command at the end of the system menu.
    if (HMENU menu = GetSystemMenu(Handle(), FALSE)) {
        wchar_t text[64] = {};
        if (LoadStringW(m_module, kAboutMenuString, text, static_cast<int>(std::size(text))) > 0) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING, kAboutCommand, text);
        }
    }
    m_bigIcon =
        static_cast<HICON>(LoadImageW(m_module, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    m_smallIcon = static_cast<HICON>(LoadImageW(m_module, MAKEINTRESOURCEW(kIconResource),
                                                IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));

    ExtendLayout();

    const dialog::Settings settings =
        dialog::LoadSettings(m_settings, dialog::kWindowsDefaultLogFile);
    SetItemText(res::kIdInputSpec, settings.inputFiles);
    SetItemText(res::kIdOutputFolder, settings.outputFiles);
    SetItemText(res::kIdLogFile, settings.logFile);
    m_storedLog = settings.logFile;
    const dialog::Options ticked = dialog::OptionsOf(settings.optionFlags);
    SetChecked(res::kIdOverwrite, ticked.overwrite);
    SetChecked(res::kIdRecurse, ticked.recurse);
    SetChecked(res::kIdCreateSubFolders, ticked.createSubFolders);
    SetChecked(kIdKeepGoing, ticked.keepGoing);

    m_startButton.Attach(Item(res::kIdStart));
    m_exitButton.Attach(Item(res::kIdExit));
    // Stop has no picture of its own: the button draws its caption, and shows its help too.
    m_stopButton.Attach(Item(kIdStop));
    // Each strip with a third, grey picture for the button while it is disabled (Start during
    // a run), as the Linux dialog shows it.
    const auto strip = [&](RolloverButton& button, UINT resource) {
        const auto loaded = static_cast<HBITMAP>(LoadImageW(
            m_module, MAKEINTRESOURCEW(resource), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        const HBITMAP withDisabled =
            loaded ? RolloverButton::WithDisabledImage(loaded, kButtonImageWidth,
                                                       kButtonImageHeight, kStripKey)
                   : nullptr;
        button.SetImageStrip(withDisabled ? withDisabled : loaded, kButtonImageWidth,
                             kButtonImageHeight, kStripKey);
        if (withDisabled) DeleteObject(withDisabled);
        if (loaded) DeleteObject(loaded);
    };
    strip(m_startButton, kStartStrip);
    strip(m_exitButton, kExitStrip);
    UpdateHelp();
    m_borderSettings = BorderSettings{};
    SendMessageW(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(res::kIdInputSpec)), TRUE);
}

void MainDialog::ExtendLayout() {
    // The fourth option under the other three, the buttons under the options, and under the
    // buttons the end of the run: the summary, the review report's line and button, and the
    // problems list.
    PlaceItem(res::kIdStart, 110, 252, 59, 24);
    PlaceItem(res::kIdExit, 240, 252, 59, 24);
    HWND options = nullptr;
    for (HWND child = GetWindow(Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t text[16] = {};
        GetWindowTextW(child, text, static_cast<int>(std::size(text)));
        if (GetDlgCtrlID(child) == -1 && std::wstring(text) == L"Options") options = child;
    }
    if (options) PlaceWindow(options, 145, 178, 136, 66);
    HWND keepGoing = AddControl(L"BUTTON", dialog::kKeepGoingText, kIdKeepGoing,
                                BS_AUTOCHECKBOX | WS_TABSTOP, 155, 227, 124, 10);
    // In the tab order after the other options.
    SetWindowPos(keepGoing, Item(res::kIdCreateSubFolders), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    HWND stop =
        AddControl(L"BUTTON", "S&top", kIdStop, BS_PUSHBUTTON | WS_TABSTOP, 175, 252, 59, 24);
    SetWindowPos(stop, Item(res::kIdStart), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EnableWindow(stop, FALSE);
    // The log file takes the focus from Tab as the other two fields do, and has a Browse
    // button as they have.
    HWND log = Item(res::kIdLogFile);
    SetWindowLongPtrW(log, GWL_STYLE, GetWindowLongPtrW(log, GWL_STYLE) | WS_TABSTOP);
    HWND browseLog = AddControl(L"BUTTON", "Browse", kIdBrowseLog, BS_PUSHBUTTON, 327, 63, 39, 12);
    SetWindowPos(browseLog, log, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    AddControl(L"STATIC", "", kIdProgressDetail, SS_LEFT | SS_NOPREFIX, 106, 160, 219, 8);
    // A run's end may take more lines than the room has (a failure, the summary, the review,
    // the guard's notice): the summary scrolls rather than cut its last lines off.
    ShowWindow(AddControl(L"EDIT", "", kIdSummary,
                          ES_LEFT | ES_MULTILINE | ES_READONLY | WS_VSCROLL, 16, 282, 377, 44),
               SW_HIDE);
    AddControl(L"STATIC", "", kIdReportLine, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, 16, 331, 226,
               10);
    HWND open = AddControl(L"BUTTON", dialog::kOpenReportText, kIdOpenReport,
                           BS_PUSHBUTTON | WS_TABSTOP, 246, 328, 70, 14);
    EnableWindow(open, FALSE);
    AddControl(L"BUTTON", dialog::kApplyCorrectionsText, kIdApplyCorrections,
               BS_PUSHBUTTON | WS_TABSTOP, 320, 328, 73, 14);
    AddControl(L"STATIC", dialog::ProblemsHeading(0), kIdProblemsHeading, SS_LEFT, 16, 346, 377, 9);
    m_problems = AddControl(WC_LISTVIEWW, "", kIdProblems,
                            LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL | WS_TABSTOP, 16, 356,
                            377, 66, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(m_problems, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
    const RECT list = Pixels(0, 0, 377, 66);
    const int width = list.right - list.left - GetSystemMetrics(SM_CXVSCROLL) - 4;
    const int shares[] = {5, 1, 5, 5};  // sixteenths of the width
    int column = 0;
    for (const char* heading : dialog::kProblemColumns) {
        std::wstring text = Wide(heading);
        LVCOLUMNW entry{};
        entry.mask = LVCF_TEXT | LVCF_WIDTH;
        entry.pszText = text.data();
        entry.cx = width * shares[column] / 16;
        ListView_InsertColumn(m_problems, column, &entry);
        ++column;
    }

    FitTexts(options);

    // The window grows to hold it all, its top-left corner where it was.
    const RECT client = Pixels(0, 0, 409, kExtendedHeight);
    RECT frame = client;
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
    SetWindowPos(Handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(Item(res::kIdProgress), PBM_SETRANGE32, 0, dialog::kBarSteps);

    // In the middle of the work area of the screen the window is on.
    RECT window{};
    GetWindowRect(Handle(), &window);
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    if (GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTOPRIMARY), &screen)) {
        const RECT& work = screen.rcWork;
        const int x =
            work.left +
            std::max<int>(0, ((work.right - work.left) - (window.right - window.left)) / 2);
        const int y =
            work.top +
            std::max<int>(0, ((work.bottom - work.top) - (window.bottom - window.top)) / 2);
        SetWindowPos(Handle(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void MainDialog::FitTexts(HWND options) {
    // The template was measured for the font of the system it was drawn on; where this
    // system's font is wider, a label grows to the left (it ends at its field), and the options'
    // box grows about its middle to hold its widest option.
    HDC dc = GetDC(Handle());
    const auto font = reinterpret_cast<HFONT>(SendMessageW(Handle(), WM_GETFONT, 0, 0));
    const HGDIOBJ before = SelectObject(dc, font);
    const auto widthOf = [&](HWND control) {
        const int length = GetWindowTextLengthW(control);
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), length + 1)));
        std::erase(text, L'&');
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return static_cast<int>(size.cx);
    };
    const auto rectOf = [&](HWND control) {
        RECT rect{};
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    };
    for (HWND child = GetWindow(Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t kind[16] = {};
        GetClassNameW(child, kind, static_cast<int>(std::size(kind)));
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
        if (_wcsicmp(kind, L"Static") != 0 || (style & SS_TYPEMASK) != SS_RIGHT) continue;
        const RECT at = rectOf(child);
        const int need = widthOf(child) + 2;
        if (need > at.right - at.left)
            SetWindowPos(child, nullptr, at.right - need, at.top, need, at.bottom - at.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const int boxes[] = {res::kIdRecurse, res::kIdCreateSubFolders, res::kIdOverwrite,
                         kIdKeepGoing};
    int widest = 0;
    for (const int id : boxes)
        widest = std::max(widest, widthOf(Item(id)) + GetSystemMetrics(SM_CXMENUCHECK) + 8);
    SelectObject(dc, before);
    ReleaseDC(Handle(), dc);
    if (!options) return;
    RECT group = rectOf(options);
    const RECT inset = Pixels(0, 0, 10, 0);
    const int width = std::max<int>(group.right - group.left, widest + 2 * inset.right);
    const int middle = (group.left + group.right) / 2;
    group.left = middle - width / 2;
    group.right = group.left + width;
    SetWindowPos(options, nullptr, group.left, group.top, width, group.bottom - group.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    for (const int id : boxes) {
        const RECT at = rectOf(Item(id));
        SetWindowPos(Item(id), nullptr, group.left + inset.right, at.top, widest,
                     at.bottom - at.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void MainDialog::OnCommand(int id, int notification) {
    switch (id) {
        case IDOK:
            OnOK();
            return;
        case IDCANCEL:
            OnExit();
            return;
        case kIdStop:
            OnStop();
            return;
        case res::kIdBrowseInput:
            OnBrowseInput();
            return;
        case res::kIdBrowseOutput:
            OnBrowseOutput();
            return;
        case kIdOpenReport:
            OnOpenReport();
            return;
        case kIdBrowseLog:
            OnBrowseLog();
            return;
        case kIdApplyCorrections:
            OnApplyCorrections();
            return;
        case res::kIdInputSpec:
        case res::kIdOutputFolder:
        case res::kIdLogFile:
            if (notification == EN_CHANGE) UpdateHelp();
            return;
        case res::kIdOverwrite:
        case res::kIdRecurse:
        case res::kIdCreateSubFolders:
        case kIdKeepGoing:
            UpdateHelp();
            return;
        default:
            return;
    }
}

uint32_t MainDialog::OptionFlags() const {
    return dialog::FlagsOf({Checked(res::kIdOverwrite), Checked(res::kIdRecurse),
                            Checked(res::kIdCreateSubFolders), Checked(kIdKeepGoing)});
}

void MainDialog::UpdateHelp() {
    const dialog::ButtonHelp help =
        dialog::HelpFor(ItemText(res::kIdInputSpec), ItemText(res::kIdOutputFolder),
                        ItemText(res::kIdLogFile), OptionFlags(), m_running, false);
    m_startButton.SetHelpText(L"Start", Wide(help.start));
    m_stopButton.SetHelpText(L"Stop", Wide(help.stop));
    m_exitButton.SetHelpText(L"Exit", Wide(help.exit));
}

bool MainDialog::SaveSettings() {
    dialog::Settings settings;
    settings.inputFiles = ItemText(res::kIdInputSpec);
    settings.outputFiles = ItemText(res::kIdOutputFolder);
    settings.logFile = ItemText(res::kIdLogFile);
    // A log path the last start refused is not stored: the one stored before stays.
    if (m_refusedLog && settings.logFile == *m_refusedLog) settings.logFile = m_storedLog;
    settings.optionFlags = OptionFlags();
    m_storedLog = settings.logFile;
    return dialog::SaveSettings(m_settings, settings);
}

void MainDialog::OnOK() {
    // A second run must not start inside a run.
    if (m_running) return;
    dialog::StartFields fields;
    fields.inputSpec = ItemText(res::kIdInputSpec);
    fields.outputFolder = ItemText(res::kIdOutputFolder);
    fields.logFile = ItemText(res::kIdLogFile);
    fields.optionFlags = OptionFlags();
    fields.correctionsFile = m_correctionsFile;
    dialog::StartDecision decision = dialog::DecideStart(fields, m_borderSettings, m_resume);
    if (decision.refused) {
        Message(decision.refused->text, decision.refused->caption, MB_OK | MB_ICONERROR);
        SetFocus(Item(decision.refused->focus == dialog::Field::InputSpec ? res::kIdInputSpec
                                                                          : res::kIdOutputFolder));
        return;
    }
    m_refusedLog.reset();
    const std::string logStoredBefore = m_storedLog;
    SaveSettings();
    auto session = std::make_shared<RunSession>(std::move(decision.request));
    Answers answers(*this, logStoredBefore);
    if (!session->Prepare(answers)) return;
    StartRun(std::move(session));
}

void MainDialog::StartRun(std::shared_ptr<RunSession> session) {
    m_running = true;
    m_session = session;
    // Start is locked while the run goes; the focus waits on Exit.
    SendMessageW(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(res::kIdExit)), TRUE);
    LockWhileRunning(true);
    SetItemText(kIdSummary, "");
    ShowWindow(Item(kIdSummary), SW_HIDE);  // no empty box with its scroll bar before a run ends
    SetItemText(kIdReportLine, "");
    EnableItem(kIdOpenReport, false);
    m_reportIndex.clear();
    ListView_DeleteAllItems(m_problems);
    m_problemCount = 0;
    SetItemText(kIdProblemsHeading, dialog::ProblemsHeading(0));
    m_tracker.Begin();
    m_startedAt = GetTickCount64();
    // The run shows its counts only once its list is made: until then this field would still
    // show the last run's count.
    SetItemText(res::kIdFilesProcessed, "0");
    ShowProgressDetail();
    SetTimer(Handle(), kClockTimer, 1000, nullptr);
    m_driver.Start(std::move(session));
}

void MainDialog::LockWhileRunning(bool running) {
    for (const int id :
         {res::kIdInputSpec, res::kIdBrowseInput, res::kIdOutputFolder, res::kIdBrowseOutput,
          res::kIdLogFile, kIdBrowseLog, res::kIdRecurse, res::kIdCreateSubFolders,
          res::kIdOverwrite, kIdKeepGoing, res::kIdStart, kIdApplyCorrections})
        EnableItem(id, !running);
    EnableItem(kIdStop, running);
    UpdateHelp();
}

void MainDialog::Post(dialog::RunEvent event) {
    bool wake = false;
    {
        std::lock_guard lock(m_eventsLock);
        // A snapshot that follows a snapshot not yet shown takes its place.
        if (event.kind == dialog::RunEvent::Kind::Progress && !m_events.empty() &&
            m_events.back().kind == dialog::RunEvent::Kind::Progress) {
            m_events.back() = std::move(event);
            return;
        }
        wake = m_events.empty();
        m_events.push_back(std::move(event));
    }
    if (wake) PostMessageW(Handle(), kRunEventsMessage, 0, 0);
}

void MainDialog::TakeEvents() {
    std::deque<dialog::RunEvent> events;
    {
        std::lock_guard lock(m_eventsLock);
        events.swap(m_events);
    }
    for (const dialog::RunEvent& event : events) {
        switch (event.kind) {
            case dialog::RunEvent::Kind::Progress:
                OnProgress(event.snapshot);
                break;
            case dialog::RunEvent::Kind::Problem:
                OnProblem(event.problem);
                break;
            case dialog::RunEvent::Kind::Ended:
                OnRunEnded(event.result);
                break;
        }
    }
}

void MainDialog::OnProgress(const RunSnapshot& snapshot) {
    const dialog::ProgressTracker::Fields fields = m_tracker.Take(snapshot);
    SetItemText(res::kIdInputFiles, fields.inputFiles);
    // Between files the field goes on showing the file begun last.
    if (!fields.currentFile.empty() && ItemText(res::kIdCurrentFile) != fields.currentFile)
        SetItemText(res::kIdCurrentFile, fields.currentFile);
    SetItemText(res::kIdFilesProcessed, fields.filesProcessed);
    ShowProgressDetail();
}

void MainDialog::ShowProgressDetail() {
    SendMessageW(Item(res::kIdProgress), PBM_SETPOS, m_tracker.BarPosition(), 0);
    if (m_startedAt == 0) return;
    SetItemText(kIdProgressDetail,
                m_tracker.Detail(static_cast<int64_t>(GetTickCount64() - m_startedAt), m_running));
}

void MainDialog::OnProblem(const RunProblem& problem) {
    const dialog::ProblemRow row = dialog::RowFor(problem);
    const std::string cells[] = {row.file, row.page, row.reason, row.detail};
    std::wstring first = Wide(cells[0]);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(m_problemCount);
    item.pszText = first.data();
    const int at = ListView_InsertItem(m_problems, &item);
    for (int column = 1; column < 4; ++column) {
        std::wstring text = Wide(cells[column]);
        ListView_SetItemText(m_problems, at, column, text.data());
    }
    ++m_problemCount;
    SetItemText(kIdProblemsHeading, dialog::ProblemsHeading(m_problemCount));
}

void MainDialog::OnRunEnded(const RunResult& result) {
    m_driver.Join();
    KillTimer(Handle(), kClockTimer);
    m_running = false;
    LockWhileRunning(false);
    const RunEnd end = m_session->Finish(result, true);
    const RunOptions& options = m_session->Options();
    std::string summary = dialog::SummaryText(end, m_problemCount);
    // How many pages to check, as the command line says it.
    const std::string reviewed = dialog::ReviewSentence(m_session->Review(), end);
    if (!reviewed.empty()) summary += "\n" + reviewed;
    if (!end.guardNotice.empty()) summary += "\n" + end.guardNotice;
    // The edit control breaks lines at a carriage return and line feed only.
    std::string lines;
    for (const char c : summary) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    SetItemText(kIdSummary, lines);
    ShowWindow(Item(kIdSummary), SW_SHOWNA);
    if (!result.error.empty()) SetItemText(res::kIdCurrentFile, dialog::kFinishedText);
    const ReviewReport* review = m_session->Review();
    if (review && end.reviewWritten) {
        m_reportIndex = review->IndexPath();
        std::filesystem::path folder = platform::PathOf(m_reportIndex).parent_path();
        folder.make_preferred();
        SetItemText(kIdReportLine, dialog::ReportFolderLine(Utf8(folder.wstring())));
        EnableItem(kIdOpenReport, true);
    }
    ShowProgressDetail();
    m_resume.After(result, options, &m_session->Plan());
    const std::string logFilePath = options.logFilePath;
    m_session.reset();
    if (m_closeWhenStopped) {
        DestroyWindow(Handle());
        return;
    }
    // Told once, after the run; the run itself went on.
    if (result.logFailed)
        Message(dialog::Sentence(LogNotWrittenNotice(logFilePath)), dialog::kLogProblemCaption,
                MB_OK | MB_ICONWARNING);
    if (!result.error.empty())
        Message(dialog::Sentence(StoppedEarlyNotice(result.error)), dialog::kStoppedEarlyCaption,
                MB_OK | MB_ICONERROR);
    // Enter after a run starts the next one; it never lands on Exit.
    SendMessageW(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(res::kIdStart)), TRUE);
}

void MainDialog::OnStop() {
    if (!m_running) return;
    // The run stops after the page in hand; the window stays for the next run.
    m_driver.StopAfterPage();
    EnableItem(kIdStop, false);
    SendMessageW(Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(res::kIdExit)), TRUE);
}

void MainDialog::OnExit() {
    SaveSettings();
    if (m_running) {
        // No question while a run goes: it stops after its current file, so that no output is
        // left half-written, and the window closes when it has.
        m_closeWhenStopped = true;
        m_driver.StopAfterFile();
        EnableItem(kIdStop, false);
        return;
    }
    DestroyWindow(Handle());
}

void MainDialog::OnBrowseInput() {
    const std::string folder =
        ChooseFolder(Handle(), dialog::kInputFolderTitle,
                     dialog::InputFolderToBrowse(ItemText(res::kIdInputSpec)));
    if (!folder.empty()) SetItemText(res::kIdInputSpec, dialog::InputSpecForFolder(folder));
}

void MainDialog::OnBrowseOutput() {
    const std::string folder = ChooseFolder(
        Handle(), dialog::kOutputFolderTitle,
        dialog::ExistingFolder(dialog::TrimTrailingSpaces(ItemText(res::kIdOutputFolder))));
    if (!folder.empty()) SetItemText(res::kIdOutputFolder, folder);
}

void MainDialog::OnBrowseLog() {
    const std::string file = ChooseFileToWrite(
        Handle(), dialog::kLogFileTitle, dialog::TrimTrailingSpaces(ItemText(res::kIdLogFile)));
    if (!file.empty()) SetItemText(res::kIdLogFile, file);
}

void MainDialog::OnApplyCorrections() {
    if (m_running) return;
    std::string start;
    if (!m_reportIndex.empty()) {
        std::error_code ignored;
        start = Utf8(std::filesystem::absolute(platform::PathOf(m_reportIndex), ignored)
                         .parent_path()
                         .wstring());
    }
    const std::string file =
        ChooseFileToRead(Handle(), dialog::kCorrectionsTitle, start, "Corrections", "*.json");
    if (file.empty()) return;
    m_correctionsFile = file;
    OnOK();
    m_correctionsFile.clear();
}

void MainDialog::OnOpenReport() {
    if (m_reportIndex.empty()) return;
    std::error_code ignored;
    const std::filesystem::path index =
        std::filesystem::absolute(platform::PathOf(m_reportIndex), ignored);
    const auto opened = reinterpret_cast<INT_PTR>(
        ShellExecuteW(Handle(), L"open", index.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecute's results up to 32 are failures.
    if (opened <= 32) SetItemText(kIdReportLine, dialog::NoBrowserLine(Utf8(index.wstring())));
}

void MainDialog::OnAbout() {
    AboutDialog about;
    about.RunModal(m_module, kAboutTemplate, Handle());
}

}  // namespace marvane::win
