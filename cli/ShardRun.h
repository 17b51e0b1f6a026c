// A marvane-cli run as one shard of a run split over many processes, and the merge of the
// shards' logs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "batch/log/LogMerge.h"
#include "batch/plan/RunPlan.h"
#include "batch/run/RunOptions.h"

namespace marvane::cli {

/// For a shard with a log (shards > 0, log FILE): prepares FILE.K-of-N as a run prepares its
/// log, removes the shard's old end record, and points the planned run at FILE.K-of-N. False,
/// after saying why on err, when that cannot be done.
bool BeginShard(RunPlan& plan, std::FILE* err);

/// After the shard's run, however it ended: records how it ended beside FILE.K-of-N, for the
/// merge. False, after saying why on err, when the record cannot be written.
bool EndShard(const std::string& logPath, const RunOptions& batch, const RunResult& result,
              std::FILE* err);

/// How the shard ran, as its end records tell it (WriteShardEnd, WriteShardReportEnd).
ShardEnd ShardEndOf(const RunOptions& batch, const RunResult& result);

/// The inputs of the run's share (the whole list without shards), in list order.
std::vector<std::string> ShareInputs(const RunPlan& plan);

/// --merge-reports DIR N: joins the shards' reviews into DIR, names on err every shard whose
/// pages it lacks, and gives the exit status: kExitDone when every shard finished, kExitStopped
/// when some did not, kExitUsage when the review cannot be written.
int MergeReports(const std::string& folder, int shards, std::FILE* out, std::FILE* err);

/// The share a shard ran, in words for the summary: "shard 2 of 3: files 4 to 6 of 9".
std::string ShareSummary(const RunOptions& batch, const RunResult& result);

/// --merge-logs FILE N: joins the shard logs into FILE, names on err every shard that did not
/// finish, and gives the exit status: kExitDone when every shard finished, kExitStopped when
/// some did not, kExitUsage when FILE cannot be written.
int MergeLogs(const std::string& logPath, int shards, std::FILE* out, std::FILE* err);

}  // namespace marvane::cli
