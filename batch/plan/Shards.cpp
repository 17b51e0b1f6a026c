#include "batch/plan/Shards.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

namespace marvane {

namespace {

// Running weights times the share count can pass 64 bits on a big list with many shares.
__extension__ typedef unsigned __int128 Wide;

uint64_t WeightOf(const ShardFile& file) {
    const uint64_t most = std::numeric_limits<uint64_t>::max() / 2;
    return std::min(file.bytes, most) + 1;
}

// cutAllowed[p] for p in 0..n: whether the list may be cut before file p.
std::vector<bool> AllowedCuts(const std::vector<ShardFile>& files) {
    const size_t n = files.size();
    // First and last file that touch each path.
    std::unordered_map<std::string, std::pair<size_t, size_t>> span;
    span.reserve(2 * n);
    const auto touch = [&span](const std::string& path, size_t index) {
        const auto [it, added] = span.try_emplace(path, index, index);
        if (!added) it->second.second = index;
    };
    for (size_t i = 0; i < n; ++i) {
        touch(files[i].output, i);
        touch(files[i].input, i);
    }
    // A span first..last forbids the cuts before first + 1 .. last.
    std::vector<long long> change(n + 2, 0);
    for (const auto& entry : span) {
        const auto [first, last] = entry.second;
        if (first == last) continue;
        ++change[first + 1];
        --change[last + 1];
    }
    std::vector<bool> allowed(n + 1, true);
    long long covering = 0;
    for (size_t p = 0; p <= n; ++p) {
        covering += change[p];
        allowed[p] = covering == 0;
    }
    return allowed;
}

}  // namespace

std::vector<ShareRange> SplitIntoShares(const std::vector<ShardFile>& files, size_t shares) {
    shares = std::max<size_t>(shares, 1);
    const size_t n = files.size();
    const std::vector<bool> allowed = AllowedCuts(files);

    // The allowed cut positions with the weight of the files before each.
    std::vector<size_t> positions;
    std::vector<uint64_t> before;
    uint64_t running = 0;
    for (size_t p = 0; p <= n; ++p) {
        if (allowed[p]) {
            positions.push_back(p);
            before.push_back(running);
        }
        if (p < n) running += WeightOf(files[p]);
    }
    const uint64_t total = running;

    std::vector<ShareRange> ranges(shares);
    size_t previous = 0;  // index into positions of the cut before share K
    for (size_t k = 1; k < shares; ++k) {
        // Ideal place: k / shares of the total, compared as weight * shares against k * total.
        const Wide ideal = static_cast<Wide>(k) * total;
        const auto scaled = [&](size_t i) { return static_cast<Wide>(before[i]) * shares; };
        size_t at = previous;
        while (at + 1 < positions.size() && scaled(at + 1) <= ideal) ++at;
        // at is the last allowed position at or below the ideal; the next may be nearer.
        if (at + 1 < positions.size() && scaled(at) < ideal &&
            scaled(at + 1) - ideal < ideal - scaled(at)) {
            ++at;
        }
        ranges[k - 1] = {positions[previous], positions[at]};
        previous = at;
    }
    ranges[shares - 1] = {positions[previous], n};
    return ranges;
}

uint64_t ListDigest(const std::vector<ShardFile>& files) {
    // FNV-1a over every path and size; not a secret, only a check that two listings agree.
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    };
    for (const ShardFile& file : files) {
        for (const char c : file.input) mix(static_cast<unsigned char>(c));
        mix(0);
        for (const char c : file.output) mix(static_cast<unsigned char>(c));
        mix(0);
        for (int shift = 0; shift < 64; shift += 8) {
            mix(static_cast<unsigned char>(file.bytes >> shift));
        }
    }
    return hash;
}

}  // namespace marvane
