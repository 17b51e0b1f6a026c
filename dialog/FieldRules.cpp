#include "dialog/FieldRules.h"

#include <sys/stat.h>

#include "batch/plan/FileList.h"
#include "batch/platform/Platform.h"

namespace marvane::dialog {
namespace {

bool IsFolder(const std::string& path) {
    struct stat status {};
    return !path.empty() && platform::Stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::string TrimTrailingSpaces(std::string text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    text.resize(end);
    return text;
}

std::string TrimTrailingControls(std::string text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] >= 1 && text[end - 1] <= 32) --end;
    text.resize(end);
    return text;
}

bool EndsInSeparator(const std::string& text) {
    if (text.empty()) return false;
#ifdef _WIN32
    if (text.back() == '\\') return true;
#endif
    return text.back() == '/';
}

std::string WithTrailingSeparator(std::string folder) {
    if (!EndsInSeparator(folder)) {
#ifdef _WIN32
        folder += '\\';
#else
        folder += '/';
#endif
    }
    return folder;
}

std::string InputSpecForFolder(const std::string& folder) {
    return WithTrailingSeparator(folder) + "*.tif";
}

std::string InputSpecForTyped(const std::string& typed) {
    if (typed.empty()) return typed;
    if (EndsInSeparator(typed) || IsFolder(typed)) return InputSpecForFolder(typed);
    return typed;
}

std::string InputFolderToBrowse(const std::string& inputField) {
    // A folder typed alone is the folder to open in, not the one above it.
    const std::string spec = InputSpecForTyped(TrimTrailingSpaces(inputField));
    return ExistingFolder(SplitSpec(spec).folder);
}

std::string ExistingFolder(const std::string& folder) {
    return IsFolder(folder) ? folder : std::string();
}

}  // namespace marvane::dialog
