/*
 * Turns a run's options into pairs of input and output paths and hands them to RunFiles. RunBatch
 * is the way in: it calls ListAndRun, which lists the inputs, names each output through
 * OutputPathFor and, for a sharded run, cuts the list down to its share first. Exceptions that
 * come out of these steps end in RunBatch as the result's error text.
 */
#include "batch/Batch.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "batch/FileList.h"
#include "batch/OrderedRun.h"
#include "batch/RunShare.h"

namespace marvane {

namespace {

RunResult ListAndRun(const RunOptions& options, RunProgress& progress) {
    const size_t baseLength = SplitSpec(options.inputSpec).folder.size();
    ListingProblems unlisted;
    const FileList list = BuildFileList(
        options.inputSpec, options.recurse, [&progress] { progress.Yield(); }, &unlisted);
    std::vector<std::string> notListed;
    for (const ListingProblem& problem : unlisted) {
        notListed.push_back(problem.path + ": " + problem.reason);
    }
    std::vector<FileJob> files;
    files.reserve(list.size());
    for (const FileListEntry& entry : list) {
        files.push_back({entry.path, OutputPathFor(options.outputFolder, entry.path, baseLength,
                                                   options.createSubFolders)});
    }
    if (options.shards < 1) {
        RunResult result = RunFiles(files, options, progress);
        result.notListed = std::move(notListed);
        return result;
    }

    // A shard lists what one run lists and keeps its own share.
    const ListShare share = ShareOfList(files, SplitSpec(options.inputSpec).folder,
                                        options.outputFolder, options.shard, options.shards);
    // The tail goes first, because erasing the front would shift the position that share.end
    // counts from. With a share of [2, 5) out of 8 files, 5 to 7 go, then 0 and 1, and three
    // remain.
    files.erase(files.begin() + static_cast<std::ptrdiff_t>(share.end), files.end());
    files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(share.begin));
    RunResult result = RunFiles(files, options, progress);
    result.shareBegin = share.begin;
    result.shareEnd = share.end;
    result.listedTotal = share.listed;
    result.listDigest = share.listDigest;
    result.notListed = std::move(notListed);
    return result;
}

}  // namespace

std::string OutputPathFor(const std::string& outputFolder, const std::string& listedPath,
                          size_t baseLength, bool createSubFolders) {
    std::string path = outputFolder;
    // An empty folder gets no slash, which would turn a relative output path into one at the root.
    if (!path.empty() && path.back() != '/') path += '/';
    if (createSubFolders) {
        // With "out", "scans/a/x.tif" and 6 this gives "out/a/x.tif"; the other branch gives
        // "out/x.tif". The min keeps substr from throwing when the path is shorter than
        // baseLength.
        path += listedPath.substr(std::min(baseLength, listedPath.size()));
    } else {
        const size_t cut = listedPath.find_last_of('/');
        path += cut == std::string::npos ? listedPath : listedPath.substr(cut + 1);
    }
    return path;
}

RunResult RunBatch(const RunOptions& options, RunProgress& progress) {
    try {
        return ListAndRun(options, progress);
    } catch (...) {
        // Listing, or the thread library itself: a run keeps its own errors. An output in hand
        // has been let go on the way here, and its temporary file with it.
        RunResult result;
        // This result starts afresh, so its counts and notListed keep their defaults even if
        // listing had got some way.
        result.error = DescribeException(std::current_exception());
        return result;
    }
}

}  // namespace marvane
