// The share of a run's list that one of N processes (a shard) works on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/run/OrderedRun.h"

namespace marvane {

/// A shard's place in the whole list: its files are [begin, end) of listed files.
struct ListShare {
    size_t begin = 0;
    size_t end = 0;
    size_t listed = 0;
    uint64_t listDigest = 0;  ///< ListDigest of the list the share was taken from
};

/// Share `shard` (1..shards) of a run's list, as SplitIntoShares makes it.
///
/// Notes:
///  1. The share function compares paths as text, so inputs and outputs are given to it in one
///     spelling: the specification's folder and the output folder made absolute (symbolic
///     links resolved), followed by the listed part. Then an input that is another file's
///     output is seen as one path however the two folders were written, and every shard of a
///     run, wherever it was started, splits the same text. The jobs keep their own spelling.
///  2. Sizes come from the listing's files; a file whose size cannot be read weighs as empty.
///  3. A shard outside 1..shards gets an empty share.
ListShare ShareOfList(const std::vector<FileJob>& files, const std::string& specFolder,
                      const std::string& outputFolder, int shard, int shards);

}  // namespace marvane
