// The Windows dialog in a real window (on a display of its own): it opens with the settings in
// its fields, Start runs on the worker while the window is served, and the run's end, its
// problems and its summary show; Exit stores the fields.
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <filesystem>
#include <functional>
#include <string>

#include "batch/tests/TestFolder.h"
#include "batch/tests/TinyTiff.h"
#include "dialog/tests/MemorySettings.h"
#include "res/DialogTemplates.h"
#include "win/app/MainDialog.h"
#include "win/app/Wide.h"

namespace marvane::win {
namespace {

using Scope = dialog::SettingsSource::Scope;

std::string TextOf(HWND window, int id) {
    wchar_t text[2048] = {};
    GetDlgItemTextW(window, id, text, 2048);
    return Utf8(text);
}

// Serves the window's messages until done() holds; false after a minute.
bool ServeUntil(MainDialog& dialog, const std::function<bool()>& done) {
    const ULONGLONG until = GetTickCount64() + 60'000;
    while (!done()) {
        if (GetTickCount64() > until) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) continue;
            if (dialog.Serve(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(5);
    }
    return true;
}

class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX controls{
            sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        std::filesystem::create_directories(dir_.root() / "in");
        ASSERT_TRUE(testing::WriteTinyTiff(dir_ / "in/a.tif", {testing::TinyPage::Grey}, 120, 90));
        ASSERT_TRUE(testing::WriteTinyTiff(dir_ / "in/b.tif", {testing::TinyPage::Grey}, 120, 90));
        testing::WriteText(dir_ / "in/c.tif", "not a TIFF file\n");
        settings_.texts[{Scope::User, dialog::kInputFilesSetting}] = dir_ / "in/*.tif";
        settings_.texts[{Scope::User, dialog::kOutputFilesSetting}] = dir_ / "out";
        settings_.texts[{Scope::User, dialog::kLogFileSetting}] = dir_ / "run.log";
        settings_.numbers[{Scope::User, dialog::kOptionFlagsSetting}] = dialog::kKeepGoingFlag;
    }

    testing::TestFolder dir_;
    testing::MemorySettings settings_;
};

TEST_F(MainDialogTest, OpensWithTheSettingsRunsAndStoresTheFieldsOnExit) {
    MainDialog dialog(settings_);
    HWND window = dialog.Open(GetModuleHandleW(nullptr));
    ASSERT_NE(window, nullptr) << "no window can be made (under Wine, an X display is needed: "
                                  "the test runs under xvfb-run from package xvfb)";
    EXPECT_EQ(TextOf(window, res::kIdInputSpec), dir_ / "in/*.tif");
    EXPECT_EQ(TextOf(window, res::kIdLogFile), dir_ / "run.log");
    EXPECT_EQ(SendDlgItemMessageW(window, res::kIdOverwrite, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendDlgItemMessageW(window, kIdKeepGoing, BM_GETCHECK, 0, 0), BST_CHECKED);
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_EQ(Utf8(title), res::MainDialogTemplate().caption);

    // Start: the fields lock while the run goes on the worker; the window is served meanwhile.
    SendMessageW(window, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, res::kIdInputSpec)));
    ASSERT_TRUE(ServeUntil(dialog, [&] {
        return IsWindowEnabled(GetDlgItem(window, res::kIdStart)) &&
               TextOf(window, res::kIdCurrentFile) == "(Finished)";
    })) << "the run did not end";
    EXPECT_EQ(TextOf(window, res::kIdInputFiles), "3");
    EXPECT_EQ(TextOf(window, res::kIdFilesProcessed), "2");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, kIdStop)));
    EXPECT_EQ(ListView_GetItemCount(GetDlgItem(window, kIdProblems)), 1);
    const std::string summary = TextOf(window, kIdSummary);
    EXPECT_NE(summary.find("1 problem, listed below."), std::string::npos) << summary;
    EXPECT_NE(summary.find("Report of 2 pages in "), std::string::npos) << summary;
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, kIdOpenReport)));
    EXPECT_TRUE(std::filesystem::exists(dir_.root() / "out" / "a.tif"));
    EXPECT_TRUE(std::filesystem::exists(dir_.root() / "run.log"));

    // Exit stores the fields as they are, and the window goes.
    SetDlgItemTextW(window, res::kIdOutputFolder, L"D:\\\u00e9t\u00e9");
    SendDlgItemMessageW(window, res::kIdOverwrite, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ((settings_.texts[{Scope::User, dialog::kOutputFilesSetting}]),
              "D:\\\xC3\xA9t\xC3\xA9");
    EXPECT_EQ((settings_.numbers[{Scope::User, dialog::kOptionFlagsSetting}]),
              dialog::kOverwriteFlag | dialog::kKeepGoingFlag);
}

}  // namespace
}  // namespace marvane::win
