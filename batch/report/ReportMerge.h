// The reviews of a run split into shards: each shard writes its own into a folder of the report's
// folder, and the merge joins them into the one review a run over the whole list writes.
#pragma once

#include <string>
#include <vector>

#include "batch/log/LogMerge.h"

namespace marvane {

/// DIR/K-of-N/: where shard K of N writes its review when the run's report goes to DIR.
std::string ShardReportFolder(const std::string& folder, int shard, int shards);

/// Records how the shard ended in its review's folder (shard.done, the record its log gets),
/// after its review is written, for the merge. False, with error, when it cannot be written.
bool WriteShardReportEnd(const std::string& shardFolder, const ShardEnd& end, std::string& error);

struct ReportMergeResult {
    int pages = 0;                     ///< in the merged review
    std::vector<std::string> missing;  ///< what the review lacks, one sentence a shard
    std::string error;                 ///< the merged review could not be written
    bool Complete() const { return missing.empty() && error.empty(); }
};

/// Joins the reviews DIR/1-of-N/ to DIR/N-of-N/, in shard order (which is list order), into
/// DIR/index.html, DIR/report.json, DIR/thumbs/ and DIR/previews/, in place of an earlier merge:
/// when every shard finished, the review one run writes (the same report.json, pictures of the same
/// names). A shard whose review is missing, or that did not finish its share, is named at the top
/// of the review and in missing; the review then holds the pages the other shards told. The shards'
/// folders are left as they are, so that the merge can be made again.
ReportMergeResult MergeShardReports(const std::string& folder, int shards);

}  // namespace marvane
