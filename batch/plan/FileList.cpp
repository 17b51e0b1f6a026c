#include "batch/plan/FileList.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "batch/output/OutputNames.h"
#include "batch/platform/Platform.h"

namespace marvane {

namespace fs = std::filesystem;

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// ASCII letters only, whatever the locale, and every byte as a number from 0 to 255.
unsigned char Upper(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

}  // namespace

bool NameLess(const std::string& a, const std::string& b) {
    const auto upperLess = [](char x, char y) { return Upper(x) < Upper(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), upperLess)) {
        return true;
    }
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), upperLess)) {
        return false;
    }
    return a < b;  // names that differ only in case still come in a fixed order
}

namespace {

struct FolderEntry {
    std::string name;
    bool directory = false;
    bool regular = false;  // a regular file or a link to one: the only kind that is listed
};

// Collects what could not be listed, when the caller asks for it.
class Problems {
public:
    explicit Problems(ListingProblems* problems) : problems_(problems) {}

    void Add(const std::string& path, const std::error_code& error, bool unopened = false) {
        if (!problems_) return;
        std::string reason = error.message();
        if (!reason.empty()) reason[0] = Lower(reason[0]);
        problems_->push_back({path.empty() ? "./" : path, reason, unopened});
    }

    void Add(const std::string& path, const std::string& reason) {
        if (problems_) problems_->push_back({path, reason, false});
    }

private:
    ListingProblems* problems_;
};

std::vector<FolderEntry> ReadFolder(const SpecParts& parts, bool recurse, Problems& problems) {
    const std::string& folder = parts.folder;
    std::vector<FolderEntry> entries;
    std::error_code error;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : platform::PathOf(folder), error);
    const bool unopened = static_cast<bool>(error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        const bool directory = it->is_directory(typeError);
        const std::string name = platform::NameOf(it->path().filename());
        if (typeError && (recurse || MatchesPattern(name, parts.pattern))) {
            problems.Add(folder + name, typeError);
        }
        typeError.clear();
        const bool regular = it->is_regular_file(typeError);
        entries.push_back({name, directory, regular});
    }
    // A folder removed while it is read has nothing more to list.
    if (error && error != std::errc::no_such_file_or_directory) {
        problems.Add(folder, error, unopened);
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return NameLess(a.name, b.name); });
    return entries;
}

// The folders being searched, by their real location, so that a link back up the tree
// cannot send the search round in circles.
using SearchChain = std::set<fs::path>;

// The folder not to search, by its real location; empty when there is none.
struct LeftOut {
    fs::path real;
    LeftOutFolder* folder = nullptr;
};

// tree: the input folder, by its real location; the search never leaves it through a link.
void AppendFolder(const SpecParts& parts, bool recurse, FileList& list, SearchChain& chain,
                  Problems& problems, LeftOut& leftOut, const fs::path& tree = {}) {
    std::error_code error;
    const fs::path real =
        fs::canonical(parts.folder.empty() ? fs::path(".") : platform::PathOf(parts.folder), error);
    if (error) {
        // A path too long to open, a folder that cannot be entered: its files are not listed.
        if (error != std::errc::no_such_file_or_directory) problems.Add(parts.folder, error, true);
        return;
    }
    const fs::path& root = tree.empty() ? real : tree;
    if (std::mismatch(root.begin(), root.end(), real.begin(), real.end()).first != root.end()) {
        problems.Add(parts.folder, "it is a link to a folder outside the input folder (" +
                                       platform::NameOf(real) + "), which is not searched");
        return;
    }
    if (leftOut.folder && real == leftOut.real) {
        leftOut.folder->met = true;
        return;
    }
    if (!chain.insert(real).second) return;

    for (const FolderEntry& entry : ReadFolder(parts, recurse, problems)) {
        if (entry.directory) {
            if (recurse) {
                AppendFolder({parts.folder + entry.name + "/", parts.pattern}, recurse, list, chain,
                             problems, leftOut, root);
            }
        } else if (entry.regular && !IsTemporaryOutputName(entry.name) &&
                   MatchesPattern(entry.name, parts.pattern)) {
            list.push_back({parts.folder + entry.name});
        }
    }
    chain.erase(real);
}

}  // namespace

SpecParts SplitSpec(const std::string& spec) {
    const size_t cut = spec.find_last_of("/\\");
    if (cut == std::string::npos) return {"", spec};
    SpecParts parts{spec.substr(0, cut + 1), spec.substr(cut + 1)};
#ifndef _WIN32
    // Backslashes are accepted as separators in a specification, as a Windows build would.
    std::replace(parts.folder.begin(), parts.folder.end(), '\\', '/');
#endif
    return parts;
}

namespace {

bool MatchesWildcards(const std::string& name, const std::string& pattern) {
    // Greedy match with one backtrack point: the last '*' seen and where it started matching.
    size_t n = 0, p = 0;
    size_t starAt = std::string::npos, starMatch = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            starMatch = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::string::npos) {
            p = starAt + 1;
            n = ++starMatch;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool EndsInTif(const std::string& pattern) {
    constexpr const char* kTif = ".tif";
    if (pattern.size() < 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        if (Lower(pattern[pattern.size() - 4 + i]) != kTif[i]) return false;
    }
    return true;
}

}  // namespace

bool MatchesPattern(const std::string& name, const std::string& pattern) {
    // Scanners and their software name TIFF files either way, so "*.tif" takes "*.tiff" too.
    return MatchesWildcards(name, pattern) ||
           (EndsInTif(pattern) && MatchesWildcards(name, pattern + "f"));
}

FileList BuildFileList(const std::string& spec, bool recurse, ListingProblems* problems,
                       LeftOutFolder* leaveOut) {
    FileList list;
    AppendFolderFiles(spec, recurse, list, problems, leaveOut);
    return list;
}

void AppendFolderFiles(const std::string& spec, bool recurse, FileList& list,
                       ListingProblems* problems, LeftOutFolder* leaveOut) {
    SearchChain chain;
    Problems found(problems);
    LeftOut leftOut;
    if (leaveOut && !leaveOut->path.empty()) {
        // A folder that is not there yet holds nothing to leave out.
        std::error_code error;
        leftOut.real = fs::canonical(platform::PathOf(leaveOut->path), error);
        if (!error) leftOut.folder = leaveOut;
    }
    AppendFolder(SplitSpec(spec), recurse, list, chain, found, leftOut);
}

}  // namespace marvane
