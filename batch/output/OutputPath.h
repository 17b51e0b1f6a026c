// Where a listed input's output goes, and the folders an output or a log needs.
#pragma once

#include <cstddef>
#include <string>

namespace marvane {

/// The output path of a listed input: the output folder followed by the input's name, or
/// with createSubFolders by its path below the specification's folder (baseLength characters
/// of every listed path). A missing separator after the output folder is added.
std::string OutputPathFor(const std::string& outputFolder, const std::string& listedPath,
                          size_t baseLength, bool createSubFolders);

/// The first folder of a path that could not be made, and the system's error number
/// (EEXIST: something other than a folder stands there).
struct FolderFailure {
    std::string folder;
    int error = 0;
};

/// Creates every missing folder along path. When endsWithFileName, the last component is a
/// file name and is not created. Folders that exist or cannot be made are passed over: a
/// folder that could not be made shows up later as a file that cannot be created, and failure,
/// when given, gets the first of them (its error 0 when every folder is there).
void CreateFolderPath(const std::string& path, bool endsWithFileName,
                      FolderFailure* failure = nullptr);

}  // namespace marvane
