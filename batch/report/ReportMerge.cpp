/*
 * Joins the reviews that a run's shards wrote, each in its own folder, into one review in the
 * folder above them. The merge goes through the shards by number and takes a shard's pages only
 * when its end record and its report can be read and its share does not reach back into the shares
 * before it. A shard that fails this adds a sentence to what is missing and the merge goes on, so
 * the other shards' pages are still written, with those sentences as notices. The end record has
 * to be written after the report, because the merge takes its presence to mean that the report is
 * done.
 */
#include "batch/report/ReportMerge.h"

#include "batch/platform/Platform.h"
#include "batch/report/ReportParts.h"
#include "batch/report/ReportRead.h"
#include "batch/report/ReviewReport.h"

namespace marvane {

namespace {

constexpr const char* kEndRecord = "shard.done";
// A longer end record is refused by ReadWholeFile, and its shard then counts as not ended.
constexpr size_t kMostRecordBytes = 4096;
constexpr size_t kMostReportBytes = size_t{1} << 30;

std::string ShardName(int shard, int shards) {
    return "shard " + std::to_string(shard) + " of " + std::to_string(shards);
}

}  // namespace

std::string ShardReportFolder(const std::string& folder, int shard, int shards) {
    std::string base = folder;
    // An empty folder stays empty, so that the path remains relative and does not start at the
    // root. Shard 2 of 4 under "out" gives "out/2-of-4/".
    if (!base.empty() && base.back() != '/') base += '/';
    return base + std::to_string(shard) + "-of-" + std::to_string(shards) + "/";
}

bool WriteShardReportEnd(const std::string& shardFolder, const ShardEnd& end, std::string& error) {
    const std::string record = FormatShardEnd(end);
    // The record's name is simply appended, so shardFolder must end in a slash, as
    // ShardReportFolder makes it.
    if (report::WriteWhole(shardFolder + kEndRecord, record.data(), record.size())) return true;
    error = "the shard's end could not be recorded in " + shardFolder + kEndRecord;
    return false;
}

ReportMergeResult MergeShardReports(const std::string& folder, int shards) {
    ReportMergeResult result;
    ReviewReport merged(folder);
    if (!merged.Prepare()) {
        result.error = "the review cannot be written in " + folder;
        return result;
    }
    merged.DropEarlier();
    // The first shard whose report can be read sets the list length and digest that the later ones
    // must match. nextFile is the index, from 0, just after the last share accepted.
    std::optional<ShardEnd> first;
    size_t nextFile = 0;
    std::vector<RunProblem> problems;  // the shards', in their order
    for (int shard = 1; shard <= shards; ++shard) {
        const std::string part = ShardReportFolder(folder, shard, shards);
        const std::string name = ShardName(shard, shards);
        std::string text, problem;
        std::optional<ShardEnd> end;
        if (ReadWholeFile(part + kEndRecord, kMostRecordBytes, text, problem)) {
            end = ParseShardEnd(text);
        }
        // A record that names another shard or another number of shards counts as no record at
        // all.
        if (!end || end->shard != shard || end->shards != shards) {
            result.missing.push_back(name +
                                     " has not ended (it is still running, was killed or "
                                     "never started): its pages are not in this review");
            continue;
        }
        std::vector<ReportEntry> entries;
        std::vector<RunProblem> shardProblems;
        if (!ReadWholeFile(part + "report.json", kMostReportBytes, text, problem) ||
            !ReadReportJson(text, entries, problem, &shardProblems)) {
            result.missing.push_back(name + "'s review cannot be read (" + part + "report.json: " +
                                     problem + "): its pages are not in this review");
            continue;
        }
        if (!first) first = end;
        // Shares follow one another in list order; one missing leaves a gap, named above.
        if (end->listed != first->listed || end->listDigest != first->listDigest ||
            end->begin < nextFile) {
            result.missing.push_back(name +
                                     " split another list of files than the shards "
                                     "before it: its pages are not in this review");
            continue;
        }
        // This is the end of the share, not of the work done, so a shard that stopped early still
        // moves nextFile past all its files.
        nextFile = end->end;
        if (end->status != ShardStatus::Finished) {
            // Shares are half open and counted from 0, but told from 1: begin 10 and end 20 read
            // as "files 11 to 20".
            result.missing.push_back(
                name + (end->status == ShardStatus::Stopped ? " stopped" : " was interrupted") +
                " before the end of its share (files " + std::to_string(end->begin + 1) + " to " +
                std::to_string(end->end) + "): only the pages it did are in this review");
        }
        problems.insert(problems.end(), shardProblems.begin(), shardProblems.end());
        // A page's pictures where the shard made them: a page copied through damaged has none,
        // and a page to check has a preview unless it could not be made.
        const auto there = [&](const std::string& picture) {
            // The names in an entry are worked out from the page and say nothing of what was
            // really written, so the file itself is looked for.
            return !picture.empty() &&
                           platform::KindAt(part + picture) == platform::FileKind::Regular
                       ? part + picture
                       : std::string();
        };
        for (const ReportEntry& entry : entries)
            merged.AddPage(entry, there(entry.thumbnail), there(entry.preview));
    }
    // Asked only when nothing else is missing, since a missing shard already explains a short end.
    // With 30 files listed and the last share ending at 20, the sentence says 20 of 30.
    if (first && nextFile != first->listed && result.missing.empty()) {
        result.missing.push_back("the shards' shares end at file " + std::to_string(nextFile) +
                                 " of " + std::to_string(first->listed));
    }
    std::vector<std::string> notices;
    if (!result.missing.empty()) {
        notices.push_back("This review covers only part of the run:");
        // Copied and not moved, because the caller still reads the same sentences in
        // result.missing.
        notices.insert(notices.end(), result.missing.begin(), result.missing.end());
    }
    merged.SetRunEnd(std::move(notices), std::move(problems));
    std::string failed;
    if (!merged.Write(failed)) result.error = "the review could not be written: " + failed;
    result.pages = merged.Pages();
    return result;
}

}  // namespace marvane
