/*
 * Shows the system's folder picker over an owner window and returns the chosen path as UTF-8, or
 * an empty string on cancel or failure; COM must already be initialized on the calling thread.
 */
#include "win/app/FolderBrowser.h"

// clang-format off
#include <windows.h>
#include <shobjidl.h>
// clang-format on

#include "win/app/Wide.h"

namespace marvane::win {
namespace {

// Releases a COM object when it goes out of scope.
template <typename T>
struct Held {
    T* object = nullptr;
    ~Held() {
        if (object) object->Release();
    }
};

}  // namespace

std::string ChooseFolder(HWND owner, const std::string& title, const std::string& startFolder) {
    Held<IFileOpenDialog> chooser;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, reinterpret_cast<void**>(&chooser.object))))
        return {};
    FILEOPENDIALOGOPTIONS options = 0;
    chooser.object->GetOptions(&options);
    // Adds to the dialog's own options instead of replacing them. FOS_FORCEFILESYSTEM admits only
    // items with a file path, which SIGDN_FILESYSPATH below needs.
    chooser.object->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    chooser.object->SetTitle(Wide(title).c_str());
    if (!startFolder.empty()) {
        Held<IShellItem> start;
        // A start folder that cannot be resolved is no error; the dialog then opens at its own
        // default.
        if (SUCCEEDED(SHCreateItemFromParsingName(Wide(startFolder).c_str(), nullptr,
                                                  IID_IShellItem,
                                                  reinterpret_cast<void**>(&start.object))))
            chooser.object->SetFolder(start.object);
    }
    if (FAILED(chooser.object->Show(owner))) return {};  // cancelled
    Held<IShellItem> chosen;
    if (FAILED(chooser.object->GetResult(&chosen.object))) return {};
    wchar_t* path = nullptr;
    if (FAILED(chosen.object->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return {};
    const std::string folder = Utf8(path);
    // The shell allocated this buffer, so it is freed here, once the text is converted.
    CoTaskMemFree(path);
    return folder;
}

}  // namespace marvane::win
