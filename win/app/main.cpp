// marvane.exe: the dialog for Windows. Makes sure the settings key exists, shows the main
// dialog and ends when it closes.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
// clang-format on

#include "win/app/MainDialog.h"
#include "win/app/RegistrySettings.h"

int WINAPI wWinMain(HINSTANCE module, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS |
                                                       ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // The folder chooser is a COM object of the shell's.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    marvane::win::RegistrySettings settings;
    // Carries on without: the dialog shows the defaults and its writes fail silently.
    settings.EnsureUserStore();
    int status = 0;
    {
        marvane::win::MainDialog dialog(settings);
        status = dialog.Run(module);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return status;
}
