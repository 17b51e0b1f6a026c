#include "win/app/FolderBrowser.h"

// clang-format off
#include <windows.h>
#include <shobjidl.h>
// clang-format on

#include <vector>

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

// Shows a chooser set up by prepare; the file-system path of what was chosen, or nothing.
template <typename Chooser>
std::string Choose(const CLSID& kind, const IID& iid, HWND owner, const std::string& title,
                   FILEOPENDIALOGOPTIONS more, const std::string& startFolder,
                   const std::string& startName,
                   const std::vector<COMDLG_FILTERSPEC>& filters = {}) {
    Held<Chooser> chooser;
    if (FAILED(CoCreateInstance(kind, nullptr, CLSCTX_INPROC_SERVER, iid,
                                reinterpret_cast<void**>(&chooser.object))))
        return {};
    FILEOPENDIALOGOPTIONS options = 0;
    chooser.object->GetOptions(&options);
    chooser.object->SetOptions(options | FOS_FORCEFILESYSTEM | more);
    chooser.object->SetTitle(Wide(title).c_str());
    if (!filters.empty())
        chooser.object->SetFileTypes(static_cast<UINT>(filters.size()), filters.data());
    if (!startFolder.empty()) {
        Held<IShellItem> start;
        if (SUCCEEDED(SHCreateItemFromParsingName(Wide(startFolder).c_str(), nullptr,
                                                  IID_IShellItem,
                                                  reinterpret_cast<void**>(&start.object))))
            chooser.object->SetFolder(start.object);
    }
    if (!startName.empty()) chooser.object->SetFileName(Wide(startName).c_str());
    if (FAILED(chooser.object->Show(owner))) return {};  // cancelled
    Held<IShellItem> chosen;
    if (FAILED(chooser.object->GetResult(&chosen.object))) return {};
    wchar_t* path = nullptr;
    if (FAILED(chosen.object->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return {};
    const std::string result = Utf8(path);
    CoTaskMemFree(path);
    return result;
}

}  // namespace

std::string ChooseFolder(HWND owner, const std::string& title, const std::string& startFolder) {
    return Choose<IFileOpenDialog>(CLSID_FileOpenDialog, IID_IFileOpenDialog, owner, title,
                                   FOS_PICKFOLDERS | FOS_PATHMUSTEXIST, startFolder, "");
}

std::string ChooseFileToWrite(HWND owner, const std::string& title, const std::string& startFile) {
    // In the folder the file names, when it is there, with the file's name.
    std::string folder, name = startFile;
    const size_t slash = startFile.find_last_of("\\/");
    if (slash != std::string::npos) {
        folder = startFile.substr(0, slash + 1);
        name = startFile.substr(slash + 1);
    }
    const DWORD attributes =
        folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Wide(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        folder.clear();
    return Choose<IFileSaveDialog>(CLSID_FileSaveDialog, IID_IFileSaveDialog, owner, title,
                                   FOS_NOREADONLYRETURN, folder, name);
}

std::string ChooseFileToRead(HWND owner, const std::string& title, const std::string& startFolder,
                             const std::string& kind, const std::string& pattern) {
    const std::wstring kindText = Wide(kind), patternText = Wide(pattern);
    const std::vector<COMDLG_FILTERSPEC> filters = {{kindText.c_str(), patternText.c_str()},
                                                    {L"All files", L"*.*"}};
    return Choose<IFileOpenDialog>(CLSID_FileOpenDialog, IID_IFileOpenDialog, owner, title,
                                   FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST, startFolder, "", filters);
}

}  // namespace marvane::win
