#include "batch/output/OutputPath.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "batch/platform/Platform.h"

namespace marvane {

namespace fs = std::filesystem;

std::string OutputPathFor(const std::string& outputFolder, const std::string& listedPath,
                          size_t baseLength, bool createSubFolders) {
    std::string path = outputFolder;
    if (!path.empty() && path.back() != '/') path += '/';
    if (createSubFolders) {
        // With baseLength 3, "in/a/b.tif" under "out" gives "out/a/b.tif"; the min keeps substr
        // from throwing when the listed path is shorter than baseLength.
        path += listedPath.substr(std::min(baseLength, listedPath.size()));
    } else {
        const size_t cut = listedPath.find_last_of('/');
        path += cut == std::string::npos ? listedPath : listedPath.substr(cut + 1);
    }
    return path;
}

void CreateFolderPath(const std::string& path, bool endsWithFileName, FolderFailure* failure) {
    if (failure) *failure = {};
    std::string folder = path;
    if (endsWithFileName) {
        const size_t cut = folder.find_last_of('/');
        folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
    } else if (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder.empty()) return;

    // Each folder on the way is made in turn, named as the path spells it (so that a folder
    // that could not be made is told as the user wrote it). Relative paths stay relative to the
    // current folder, the folder their files open in.
    const auto separator = [](char c) {
#ifdef _WIN32
        if (c == '\\') return true;
#endif
        return c == '/';
    };
    for (size_t end = 1; end <= folder.size(); ++end) {
        if (end < folder.size() && !separator(folder[end])) continue;
        if (separator(folder[end - 1])) continue;
        const std::string prefix = folder.substr(0, end);
        const fs::path built = platform::PathOf(prefix);
        if (built == built.root_path() || built == built.root_name()) continue;
        std::error_code error;
        fs::create_directory(built, error);
        // As the system's error number, also where the file system's errors are the system's own.
        if (error && failure && failure->error == 0)
            *failure = {prefix, error.default_error_condition().value()};
    }
}

}  // namespace marvane
