#include "batch/plan/RunBatch.h"

#include <cstddef>
#include <exception>
#include <utility>
#include <vector>

#include "batch/output/OutputPath.h"
#include "batch/plan/FileList.h"
#include "batch/plan/RunShare.h"
#include "batch/run/OrderedRun.h"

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

RunResult RunBatch(const RunOptions& options, RunProgress& progress) {
    try {
        return ListAndRun(options, progress);
    } catch (...) {
        // Listing, or the thread library itself: a run keeps its own errors. An output in hand
        // has been let go on the way here, and its temporary file with it.
        RunResult result;
        result.error = DescribeException(std::current_exception());
        return result;
    }
}

}  // namespace marvane
