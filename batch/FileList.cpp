#include "batch/FileList.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <system_error>

namespace marvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTemporarySuffix = ".marvane-tmp";

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool LessIgnoringCase(const std::string& a, const std::string& b) {
    const auto lowerLess = [](char x, char y) { return Lower(x) < Lower(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), lowerLess)) {
        return true;
    }
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), lowerLess)) {
        return false;
    }
    return a < b;  // names that differ only in case still come in a fixed order
}

struct FolderEntry {
    std::string name;
    bool directory = false;
    bool regular = false;  // a regular file or a link to one: the only kind that is listed
};

std::vector<FolderEntry> ReadFolder(const std::string& folder, const ListYield& yield) {
    std::vector<FolderEntry> entries;
    std::error_code error;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        if (yield) yield();
        std::error_code typeError;
        const bool directory = it->is_directory(typeError);
        const bool regular = it->is_regular_file(typeError);
        entries.push_back({it->path().filename().string(), directory, regular});
    }
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return LessIgnoringCase(a.name, b.name);
    });
    return entries;
}

// The folders being searched, by their real location, so that a link back up the tree
// cannot send the search round in circles.
using SearchChain = std::set<fs::path>;

void AppendFolder(const SpecParts& parts, bool recurse, FileList& list, const ListYield& yield,
                  SearchChain& chain) {
    std::error_code error;
    const fs::path real =
        fs::canonical(parts.folder.empty() ? fs::path(".") : fs::path(parts.folder), error);
    if (error || !chain.insert(real).second) return;

    for (const FolderEntry& entry : ReadFolder(parts.folder, yield)) {
        if (entry.directory) {
            if (recurse) {
                AppendFolder({parts.folder + entry.name + "/", parts.pattern}, recurse, list, yield,
                             chain);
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

bool MatchesPattern(const std::string& name, const std::string& pattern) {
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

std::string TemporaryOutputName(const std::string& outputName) {
    // A random part keeps two runs that write the same output from sharing a temporary file.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr char kHex[] = "0123456789abcdef";
    std::string tag(12, '0');
    uint64_t bits = random();
    for (char& c : tag) {
        c = kHex[bits & 15];
        bits >>= 4;
    }
    // Only a part of a long name is kept, so that the temporary name fits wherever the output's
    // own name fits (file systems commonly allow 255 bytes).
    constexpr size_t kNameKept = 200;
    return "." + outputName.substr(0, kNameKept) + "." + tag + kTemporarySuffix;
}

bool IsTemporaryOutputName(const std::string& name) {
    const std::string suffix = kTemporarySuffix;
    return name.size() > suffix.size() + 1 && name.front() == '.' &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

FileList BuildFileList(const std::string& spec, bool recurse, const ListYield& yield) {
    FileList list;
    AppendFolderFiles(spec, recurse, list, yield);
    return list;
}

void AppendFolderFiles(const std::string& spec, bool recurse, FileList& list,
                       const ListYield& yield) {
    SearchChain chain;
    AppendFolder(SplitSpec(spec), recurse, list, yield, chain);
}

}  // namespace marvane
