#include "batch/plan/RunShare.h"

#include <filesystem>
#include <system_error>

#include "batch/plan/Shards.h"
#include "batch/platform/Platform.h"

namespace marvane {

namespace {

namespace fs = std::filesystem;

// The folder as an absolute path ending with one separator; the folder as given when that
// cannot be worked out.
std::string AbsoluteFolder(const std::string& folder) {
    std::string text = folder.empty() ? std::string(".") : folder;
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // weakly_canonical leaves a relative path relative when its first part does not exist yet
    // (an output folder before the first shard makes it).
    std::error_code failed;
    const fs::path absolute = fs::absolute(platform::PathOf(text), failed);
    const fs::path canonical = failed ? fs::path() : fs::weakly_canonical(absolute, failed);
    if (!failed) text = platform::NameOf(canonical);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (text.back() != '/') text += '/';
    return text;
}

// path with its first `prefix` characters replaced by key.
std::string Rekeyed(const std::string& path, size_t prefix, const std::string& key) {
    return key + path.substr(std::min(prefix, path.size()));
}

}  // namespace

ListShare ShareOfList(const std::vector<FileJob>& files, const std::string& specFolder,
                      const std::string& outputFolder, int shard, int shards) {
    const std::string inputKey = AbsoluteFolder(specFolder);
    const std::string outputKey = AbsoluteFolder(outputFolder);
    // Outputs begin with the output folder and a separator (see OutputPathFor).
    size_t outputPrefix = outputFolder.size();
    if (outputFolder.empty() || outputFolder.back() != '/') ++outputPrefix;

    std::vector<ShardFile> keys;
    keys.reserve(files.size());
    for (const FileJob& job : files) {
        std::error_code failed;
        const uintmax_t bytes = fs::file_size(platform::PathOf(job.input), failed);
        keys.push_back({Rekeyed(job.input, specFolder.size(), inputKey),
                        Rekeyed(job.output, outputPrefix, outputKey),
                        failed ? 0 : static_cast<uint64_t>(bytes)});
    }

    ListShare share;
    share.listed = files.size();
    share.listDigest = ListDigest(keys);
    if (shards < 1 || shard < 1 || shard > shards) return share;
    const ShareRange range = SplitIntoShares(keys, static_cast<size_t>(shards))[shard - 1];
    share.begin = range.begin;
    share.end = range.end;
    return share;
}

}  // namespace marvane
