// Splitting one run's file list into N shares, one for each of N processes (or machines) that
// run the same command side by side, so that together they do what one run would do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace marvane {

/// A listed file as the share function sees it.
struct ShardFile {
    std::string input;   ///< the file's path; equal strings must mean the same file
    std::string output;  ///< its output's path, spelled the same way as the inputs
    uint64_t bytes = 0;  ///< its size (0 when it could not be read from the listing)
};

/// Files [begin, end) of the list. Empty when begin == end.
struct ShareRange {
    size_t begin = 0;
    size_t end = 0;
    bool operator==(const ShareRange&) const = default;
};

/// The shares of a list for `shares` processes: shares contiguous ranges that follow one
/// another from the first file to the last, share K (from 1) at index K - 1. `shares` is at
/// least 1; 0 is taken as 1.
///
/// Notes:
///  1. Files that touch a common path stay in one share: files with the same output (files of
///     one name in different sub-folders, when outputs do not mirror them), and a file whose
///     input is another file's output. Within one share they meet in list order, as in one
///     run, so every skip, overwrite and read of an earlier output happens as one run does it.
///  2. Such files need not be next to each other in the list. Since shares are contiguous, two
///     linked files at positions i < j force all of i..j into one share; the list is therefore
///     cut only at positions that no link spans. Overlapping spans merge into one block that
///     the shares cannot split.
///  3. Each file weighs its size in bytes plus one, so that a list of empty (or unreadable)
///     files still spreads by count. Cut K goes to the allowed position whose running weight
///     is nearest K/N of the total; ties go to the earlier position. The cuts are therefore in
///     order, and each cut is within half a block's weight of its ideal place: every share is
///     within one block's weight (one file's, when no links are involved) of the total / N.
///  4. With more shares than files, or blocks heavier than a share, some shares are empty.
std::vector<ShareRange> SplitIntoShares(const std::vector<ShardFile>& files, size_t shares);

/// A fingerprint of the list (paths and sizes, in order). Processes that list the same folder
/// at different times record it, so that a change between their listings is noticed instead
/// of a file being done twice or never.
uint64_t ListDigest(const std::vector<ShardFile>& files);

}  // namespace marvane
