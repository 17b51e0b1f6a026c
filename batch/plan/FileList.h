// Turning an input file specification (a folder followed by a wildcard pattern) into the
// list of input files of a run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace marvane {

struct FileListEntry {
    std::string path;  ///< the specification's folder text followed by the file's relative path
};

using FileList = std::vector<FileListEntry>;

/// A folder, or an entry of one, that could not be listed, and why in the system's words
/// ("file name too long", "permission denied", "input/output error").
struct ListingProblem {
    std::string path;
    std::string reason;
    bool unopened = false;  ///< a folder that could not be opened at all: nothing of it was read
};
using ListingProblems = std::vector<ListingProblem>;

/// The specification split at its last separator ('/' or '\'). The folder keeps that
/// separator, written as '/'; it is empty when the specification names no folder, which
/// means the current folder.
struct SpecParts {
    std::string folder;
    std::string pattern;
};
SpecParts SplitSpec(const std::string& spec);

/// Whole-name match of '*' (any run of characters) and '?' (one character), ignoring ASCII case
/// on every system. A pattern ending in ".tif" also matches the name with ".tiff" there.
bool MatchesPattern(const std::string& name, const std::string& pattern);

/// Name order as NTFS shows it: bytes compared after upper-casing ASCII letters (so '_' comes
/// after the letters), bytes above 127 as unsigned numbers; names equal so are in byte order.
bool NameLess(const std::string& a, const std::string& b);

/// A folder a listing leaves out, whatever it holds: a run's output folder inside its input
/// tree, so that a run never takes the outputs of an earlier one for inputs. met tells whether
/// the listing came upon it.
struct LeftOutFolder {
    std::string path;
    bool met = false;
};

/// Lists the files whose names match the specification's pattern, in name order (NameLess). With
/// recurse, every sub-folder is searched with the same pattern, whatever its name, and its files
/// come where the sub-folder stands in its folder's order. A folder that cannot be read contributes
/// nothing; folders are never listed as files.
///
/// When problems is given, it gets every folder that could not be read (whole or to its end) and
/// every entry whose kind could not be found that might have been listed or searched (its name
/// matches the pattern, or recurse is on), in list order. A folder that is not there (the
/// specification's own, or one removed while it is listed) is no problem: it holds nothing to
/// list. A link that leads back up into the folders being searched is not followed, and is no
/// problem either. The folder leaveOut names (by any path to it) is not searched. The search
/// never leaves the specification's folder: a link to a folder outside it is not followed, and
/// is a problem, with the reason.
FileList BuildFileList(const std::string& spec, bool recurse, ListingProblems* problems = nullptr,
                       LeftOutFolder* leaveOut = nullptr);

/// The recursive step of BuildFileList: appends one folder's files to list.
void AppendFolderFiles(const std::string& spec, bool recurse, FileList& list,
                       ListingProblems* problems = nullptr, LeftOutFolder* leaveOut = nullptr);

}  // namespace marvane
