// marvane-cli: removes the dark border around the pages of TIFF files, from the command line.
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "batch/log/ShownText.h"
#include "batch/report/ReportMerge.h"
#include "batch/run/Exceptions.h"
#include "batch/session/RunSession.h"
#include "batch/text/RunSummary.h"
#include "cli/CommandLine.h"
#include "cli/ConsoleProgress.h"
#include "cli/ShardRun.h"
#include "cli/Terminal.h"

namespace {

using namespace marvane;
using namespace marvane::cli;

// The signal may arrive on any of the run's threads; a lock-free atomic can be set from a
// handler and read by all of them.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The first Ctrl-C lets the file in hand finish so that its output is whole; a second one
// ends the program at once (the outputs in progress are then only hidden temporary files).
// SIGTERM, which a scheduler sends at a time limit or a cancel, is taken the same way, so that
// a shard it ends still records that it was interrupted.
void OnInterrupt() { gInterrupted.store(true); }

// Every page of a run takes blocks of a few megabytes on each thread and gives them back. Left
// to itself, the C library returns such blocks to the system and maps them anew for the next
// page, which costs a page fault for every 4 KiB and, with several threads, stalls them all
// while the mappings change. Kept, the blocks are reused from page to page; the peak of a run
// stays what it was.
void KeepLargeBlocks() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

// The command line's answers before the run: --in-place says whether the inputs may be
// replaced, and what stops the start is said on standard error.
class CommandLineAnswers : public RunSessionListener {
public:
    explicit CommandLineAnswers(bool inPlace) : inPlace_(inPlace) {}

    bool ReplaceInputs() override { return inPlace_; }
    void Refused(RunRefusal refusal, const std::string& path, const std::string& reason) override {
        switch (refusal) {
            case RunRefusal::InputFolder:
                std::fprintf(stderr, "marvane-cli: %s",
                             ShownLine("INPUT_SPEC: " + reason + ".\n").c_str());
                return;
            case RunRefusal::ReplacesInputs:
                std::fprintf(stderr,
                             "marvane-cli: OUTPUT_DIR holds the inputs and --overwrite is given: "
                             "every input would be replaced by its cleaned pages. Add --in-place "
                             "if that is what you want.\n");
                return;
            case RunRefusal::Review:
                std::fprintf(stderr, "marvane-cli: Unable to write the report in: %s\n",
                             ShownText(path).c_str());
                return;
            default:
                std::fprintf(stderr, "marvane-cli: %s.\n",
                             ShownText(RefusalNotice(refusal, path, reason)).c_str());
        }
    }
    bool BeginShare(RunPlan& plan) override { return BeginShard(plan, stderr); }
    void EarlierReviewUnread(const std::string& folder, const std::string& problem) override {
        std::fprintf(stderr,
                     "marvane-cli: warning: the report in %s cannot be read back (%s); this run's "
                     "report replaces it.\n",
                     ShownText(folder).c_str(), ShownText(problem).c_str());
    }

private:
    bool inPlace_;
};

// Says how the run ended, as the session tells it, on standard error.
void PrintEnd(const RunEnd& end) {
    for (const EndNotice& notice : end.notices) {
        if (notice.lines.empty()) {
            std::fprintf(stderr, "marvane-cli: %s.\n", ShownText(notice.text).c_str());
            continue;
        }
        std::fprintf(stderr, "marvane-cli: %s:\n", ShownText(notice.text).c_str());
        for (const std::string& line : notice.lines)
            std::fprintf(stderr, "  %s\n", ShownText(line).c_str());
    }
}

// Says what the guard did and where the review is. False when the review could not be written.
bool TellReview(const RunSession& session, const RunEnd& end) {
    if (!end.guardNotice.empty()) std::printf("%s\n", ShownText(end.guardNotice).c_str());
    if (session.Options().dryRun) std::printf("Dry run: no output file or log was written.\n");
    const ReviewReport* report = session.Review();
    if (!report) return true;
    if (!end.reviewWritten) {
        std::fprintf(stderr, "marvane-cli: the report could not be written: %s\n",
                     ShownText(end.reviewError).c_str());
        return false;
    }
    if (report->LeftAsItWas()) {
        std::printf("Nothing to review: the report in %s was left as it was\n",
                    ShownText(report->IndexPath()).c_str());
        return true;
    }
    std::printf("%s.\n", ShownText(ReportLine(report->Pages(), report->PagesKept(),
                                              report->ToCheck(), report->IndexPath()))
                             .c_str());
    return true;
}

}  // namespace

namespace {

int Main(int argc, char** argv) {
    CliOptions options;
    const ParseResult parsed = ParseCommandLine(argc, argv, options);
    if (parsed.status == ParseStatus::Help) {
        std::fputs(parsed.text.c_str(), stdout);
        return kExitDone;
    }
    if (parsed.status == ParseStatus::UsageError) {
        std::fprintf(stderr, "marvane-cli: %s", parsed.text.c_str());
        return kExitUsage;
    }

    if (options.mergeShards > 0) {
        return MergeLogs(options.mergeLogPath, options.mergeShards, stdout, stderr);
    }
    if (options.mergeReportShards > 0) {
        return MergeReports(options.mergeReportFolder, options.mergeReportShards, stdout, stderr);
    }

    RunRequest request;
    request.options = options.batch;
    // A shard's review goes into a folder of its own, DIR/K-of-N/, for the merge.
    request.reviewFolder =
        options.batch.shards > 0 && !options.reportFolder.empty()
            ? ShardReportFolder(options.reportFolder, options.batch.shard, options.batch.shards)
            : options.reportFolder;
    request.reviewRequired = true;
    request.correctionsPath = options.correctionsPath;
    request.overwriteWords = "--overwrite is not given";
    RunSession session(std::move(request));
    // The log's checks are those of the run's log, FILE, also for a shard that logs beside it.
    const std::string shardedLog =
        options.batch.shards > 0 && !options.batch.dryRun ? options.batch.logFilePath : "";
    CommandLineAnswers answers(options.inPlace);
    if (!session.Prepare(answers)) return kExitUsage;

    const ProgressStyle style = options.quiet        ? ProgressStyle::None
                                : IsTerminal(stderr) ? ProgressStyle::Bar
                                                     : ProgressStyle::Lines;
    ConsoleProgress progress(stderr, style, TerminalColumns(stderr), &gInterrupted,
                             options.verbose);
    CatchStopRequests(OnInterrupt);
    const RunResult result = session.Run(progress);
    ReleaseStopRequests();
    progress.Finish();
    // From here on the options as the run had them: a shard's log is its own.
    const RunOptions& ran = session.Options();
    const bool shardEnded = shardedLog.empty() || EndShard(shardedLog, ran, result, stderr);
    const RunEnd end = session.Finish(result);

    PrintEnd(end);
    if (ran.shards > 0) std::printf("%s.\n", ShareSummary(ran, result).c_str());
    std::printf("%s.\n", ShownText(end.summary).c_str());

    if (result.pagesWithProblems > 0) {
        std::fprintf(stderr, "marvane-cli: %d page%s had problems (see the messages above).\n",
                     result.pagesWithProblems, result.pagesWithProblems == 1 ? "" : "s");
    }

    if (result.logKept) {
        std::printf("Nothing was done: the log of the earlier run was left as it was.\n");
    }
    if (session.Correcting()) {
        const CorrectionRun& corrections = session.Corrections();
        std::printf("%zu corrected page%s in %zu file%s.\n", corrections.rectangles->size(),
                    corrections.rectangles->size() == 1 ? "" : "s", corrections.files.size(),
                    corrections.files.size() == 1 ? "" : "s");
    }
    bool reportWritten = TellReview(session, end);
    if (reportWritten && session.Review() && ran.shards > 0) {
        std::string error;
        reportWritten = WriteShardReportEnd(session.ReviewFolder(), ShardEndOf(ran, result), error);
        if (!reportWritten) std::fprintf(stderr, "marvane-cli: %s\n", ShownText(error).c_str());
    }
    if (!shardEnded) return kExitUsage;
    if (!reportWritten) return kExitStopped;
    if (result.stoppedOnFailure || !result.error.empty() || result.logFailed) return kExitStopped;
    if (result.cancelled) return kExitInterrupted;
    if (result.filesFailed > 0) return kExitStopped;  // passed over with --keep-going
    if (!result.notListed.empty()) return kExitStopped;
    if (result.pagesWithProblems > 0) return kExitProblems;
    return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    KeepLargeBlocks();
    // Whatever escapes the front end still ends the program with a message and a status, not
    // by std::terminate.
    try {
        const std::vector<std::string> arguments = Utf8Arguments(argc, argv);
        std::vector<char*> pointers;
        for (const std::string& argument : arguments)
            pointers.push_back(const_cast<char*>(argument.c_str()));
        pointers.push_back(nullptr);
        return Main(static_cast<int>(arguments.size()), pointers.data());
    } catch (...) {
        std::fprintf(stderr, "marvane-cli: stopped by an unexpected error: %s\n",
                     DescribeException(std::current_exception()).c_str());
        return kExitStopped;
    }
}
