/*
 * Answers two questions about a run from its options and the file system, changing nothing on
 * disk. The folder check returns the first obstacle as text, while the overwrite check tries cheap
 * folder comparisons before it lists the inputs.
 */
#include "batch/plan/RunChecks.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "batch/output/OutputPath.h"
#include "batch/plan/FileList.h"
#include "batch/platform/Platform.h"
#include "batch/platform/SystemReason.h"

namespace marvane {

namespace fs = std::filesystem;

std::string InputFolderProblem(const std::string& inputSpec) {
    const std::string folder = SplitSpec(inputSpec).folder;
    if (folder.empty()) return {};
    struct stat info {};
    if (platform::Stat(folder, &info) != 0) {
        if (errno == ENOENT) return "the folder " + folder + " does not exist";
        return "the folder " + folder + " cannot be reached: " + SystemReason(errno);
    }
    if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
    // Stat can succeed on a folder whose entries may not be read, so listing is tried separately.
    if (platform::CanListFolder(folder) != 0) {
        return "the folder " + folder + " cannot be read: " + SystemReason(errno);
    }
    return {};
}

bool ReplacesInputs(const RunOptions& options) {
    if (!options.overwrite) return false;
    const std::string spec = SplitSpec(options.inputSpec).folder;
    const fs::path inputFolder = spec.empty() ? fs::path(".") : platform::PathOf(spec);
    std::error_code error;
    const fs::path outputFolder = platform::PathOf(options.outputFolder);
    // Compares the folders themselves, not their spelling; an error, such as a missing output
    // folder, falls through to the tests below.
    if (fs::equivalent(inputFolder, outputFolder, error) && !error) return true;
    if (!options.recurse) return false;

    // Only an output folder below the input folder can hold inputs as well.
    const fs::path in = fs::weakly_canonical(inputFolder, error);
    if (error) return false;
    const fs::path out = fs::weakly_canonical(outputFolder, error);
    if (error) return false;
    // Whole components are compared: /a/scans is a prefix of /a/scans/out but not of /a/scans2.
    const auto [inEnd, outAt] = std::mismatch(in.begin(), in.end(), out.begin(), out.end());
    if (inEnd != in.end()) return false;

    for (const FileListEntry& entry : BuildFileList(options.inputSpec, options.recurse)) {
        const std::string output =
            OutputPathFor(options.outputFolder, entry.path, spec.size(), options.createSubFolders);
        // An output that does not exist yet counts as no match.
        if (fs::equivalent(platform::PathOf(entry.path), platform::PathOf(output), error) && !error)
            return true;
    }
    return false;
}

}  // namespace marvane
