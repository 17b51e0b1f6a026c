/*
 * Lets several processes each run one share of the same list and joins what they leave behind.
 * BeginShard comes before the run and sends its log to the shard's own file; EndShard comes after
 * it and records the outcome that ShardEndOf draws from the result. MergeLogs and MergeReports
 * work later, in a process of their own run: they pass on the problems the merge found and turn
 * its outcome into an exit status.
 */
#include "cli/ShardRun.h"

#include "batch/log/LogMerge.h"
#include "batch/log/ShownText.h"
#include "batch/report/ReportMerge.h"
#include "cli/CommandLine.h"

namespace marvane::cli {

bool BeginShard(RunPlan& plan, std::FILE* err) {
    const RunOptions& batch = plan.Options();
    std::string error;
    if (!BeginShardLog(batch.logFilePath, batch.shard, batch.shards, &error)) {
        std::fprintf(err, "marvane-cli: Unable to create log file: %s (%s)\n",
                     ShownText(ShardLogPath(batch.logFilePath, batch.shard, batch.shards)).c_str(),
                     ShownText(error).c_str());
        return false;
    }
    // Set only once the log is prepared, so a refused start leaves the plan's log as it was.
    plan.SetLogFile(ShardLogPath(batch.logFilePath, batch.shard, batch.shards));
    return true;
}

ShardEnd ShardEndOf(const RunOptions& batch, const RunResult& result) {
    ShardEnd end;
    // A stop on failure is looked at first, so it wins when the run was also cancelled.
    end.status = result.stoppedOnFailure ? ShardStatus::Stopped
                 : result.cancelled      ? ShardStatus::Interrupted
                                         : ShardStatus::Finished;
    end.shard = batch.shard;
    end.shards = batch.shards;
    end.begin = result.shareBegin;
    end.end = result.shareEnd;
    end.listed = result.listedTotal;
    end.listDigest = result.listDigest;
    return end;
}

std::vector<std::string> ShareInputs(const RunPlan& plan) {
    const std::vector<FileJob>& files = plan.Files();
    const bool shard = plan.Options().shards > 0;
    const size_t begin = shard ? plan.Share().begin : 0;
    const size_t end = shard ? plan.Share().end : files.size();
    std::vector<std::string> inputs;
    inputs.reserve(end - begin);
    // A share is half-open, with begin included and end not; the second test keeps the index
    // inside the list if the share should reach past it.
    for (size_t i = begin; i < end && i < files.size(); ++i) inputs.push_back(files[i].input);
    return inputs;
}

int MergeReports(const std::string& folder, int shards, std::FILE* out, std::FILE* err) {
    const ReportMergeResult merged = MergeShardReports(folder, shards);
    for (const std::string& missing : merged.missing) {
        std::fprintf(err, "marvane-cli: %s.\n", ShownText(missing).c_str());
    }
    // The missing shards have been named by now, so a failed write is told in addition to them,
    // and it decides the status.
    if (!merged.error.empty()) {
        std::fprintf(err, "marvane-cli: %s.\n", ShownText(merged.error).c_str());
        return kExitUsage;
    }
    std::fprintf(out, "%d shard review%s joined into %s: %d page%s%s.\n", shards,
                 shards == 1 ? "" : "s", ShownText(folder).c_str(), merged.pages,
                 merged.pages == 1 ? "" : "s",
                 merged.missing.empty() ? "" : "; some shards' pages are missing");
    return merged.missing.empty() ? kExitDone : kExitStopped;
}

// logPath comes apart from batch: the caller passes the log as the command line gave it, while
// batch holds the options as the run had them.
bool EndShard(const std::string& logPath, const RunOptions& batch, const RunResult& result,
              std::FILE* err) {
    const ShardEnd end = ShardEndOf(batch, result);
    std::string error;
    if (!WriteShardEnd(logPath, end, &error)) {
        std::fprintf(err, "marvane-cli: the shard's end could not be recorded: %s\n",
                     ShownText(error).c_str());
        return false;
    }
    return true;
}

std::string ShareSummary(const RunOptions& batch, const RunResult& result) {
    std::string text =
        "shard " + std::to_string(batch.shard) + " of " + std::to_string(batch.shards) + ": ";
    // Without this case an empty share at position 3 would read as files 4 to 3.
    if (result.shareBegin == result.shareEnd) {
        return text + "no files of " + std::to_string(result.listedTotal);
    }
    // Positions count from 0 with the end excluded, so a share from 3 to 6 of 9 reads as files 4
    // to 6.
    return text + "files " + std::to_string(result.shareBegin + 1) + " to " +
           std::to_string(result.shareEnd) + " of " + std::to_string(result.listedTotal);
}

int MergeLogs(const std::string& logPath, int shards, std::FILE* out, std::FILE* err) {
    const LogMergeResult merged = MergeShardLogs(logPath, shards);
    for (const ShardProblem& problem : merged.problems) {
        std::fprintf(err, "marvane-cli: %s.\n", ShownText(problem.message).c_str());
    }
    if (!merged.error.empty()) {
        std::fprintf(err, "marvane-cli: %s.\n", ShownText(merged.error).c_str());
        return kExitUsage;
    }
    // Nothing was joined although no error came up: a shard has not ended whole, which is told
    // apart from a failed write by kExitStopped.
    if (!merged.written) {
        std::fprintf(err, "marvane-cli: %s was not written: not every shard has ended whole.\n",
                     ShownText(logPath).c_str());
        return kExitStopped;
    }
    std::fprintf(out, "%d shard log%s joined into %s%s.\n", shards, shards == 1 ? "" : "s",
                 ShownText(logPath).c_str(),
                 merged.problems.empty() ? "" : "; some shards did not finish");
    // With problems the joined log does exist, but the status still tells a script that some shard
    // did not finish.
    return merged.problems.empty() ? kExitDone : kExitStopped;
}

}  // namespace marvane::cli
