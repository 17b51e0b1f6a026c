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

#include "batch/log/LogFile.h"
#include "batch/plan/RunPlan.h"
#include "batch/report/Corrections.h"
#include "batch/report/ReportMerge.h"
#include "batch/report/ReviewReport.h"
#include "batch/run/OrderedRun.h"
#include "batch/run/RunOptions.h"
#include "batch/text/RunSummary.h"
#include "batch/text/ShownText.h"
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

// What must hold before a run may start, checked before the log of an earlier run is removed.
// An empty result means the run may start.
std::string RefuseToStart(const RunPlan& plan, bool inPlace) {
    if (!plan.InputProblem().empty()) return "INPUT_SPEC: " + plan.InputProblem() + ".\n";
    // A dry run writes nothing, so it replaces nothing either.
    if (!inPlace && !plan.Options().dryRun && plan.ReplacesInputs()) {
        return "OUTPUT_DIR holds the inputs and --overwrite is given: every input would be "
               "replaced by its cleaned pages. Add --in-place if that is what you want.\n";
    }
    return {};
}

// Writes the review report, when one is asked for, and says what the guard did. False when the
// report could not be written.
bool WriteReport(ReviewReport* report, const RunResult& result, const RunOptions& options) {
    if (result.pagesGuarded > 0) {
        std::printf("%d page%s guarded: a side kept, the measured cut would remove page content.\n",
                    result.pagesGuarded, result.pagesGuarded == 1 ? "" : "s");
    }
    if (options.dryRun) std::printf("Dry run: no output file or log was written.\n");
    if (!report) return true;
    std::string failed;
    if (!report->Write(failed)) {
        std::fprintf(stderr, "marvane-cli: the report could not be written: %s\n",
                     ShownText(failed).c_str());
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

// Reads the corrections and checks them against the run's list, before anything is written.
// False, after saying what is wrong, when they cannot be applied.
bool PlanCorrectionRun(const std::string& path, const RunPlan& plan, CorrectionRun& run) {
    std::string error;
    if (!LoadCorrections(path, plan.Files(), run, error)) {
        std::fprintf(stderr, "marvane-cli: corrections %s: %s; nothing was written.\n",
                     ShownText(path).c_str(), ShownText(error).c_str());
        return false;
    }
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

    RunOptions& batch = options.batch;
    if (batch.dryRun) batch.logFilePath.clear();  // a dry run writes no log
    if (!options.reportFolder.empty()) ReviewReport::AskForPictures(batch);
    const bool correcting = !options.correctionsPath.empty();
    if (correcting) batch.overwrite = true;  // the files corrected are written again
    // Every question before the run is answered from the plan's one listing of the input tree.
    RunPlan plan(batch);
    const std::string refusal = RefuseToStart(plan, options.inPlace);
    if (!refusal.empty()) {
        std::fprintf(stderr, "marvane-cli: %s", ShownLine(refusal).c_str());
        return kExitUsage;
    }
    if (const std::string problem = plan.LogProblem(options.reportFolder); !problem.empty()) {
        std::fprintf(stderr, "marvane-cli: log file %s: %s\n", ShownText(batch.logFilePath).c_str(),
                     ShownText(problem).c_str());
        return kExitUsage;
    }
    CorrectionRun corrections;
    if (correcting && !PlanCorrectionRun(options.correctionsPath, plan, corrections)) {
        return kExitUsage;
    }
    // A shard logs to FILE.K-of-N beside the run's log FILE.
    const std::string shardedLog = batch.shards > 0 ? batch.logFilePath : std::string();
    if (!shardedLog.empty() && !BeginShard(plan, stderr)) return kExitUsage;
    std::string logProblem;
    // An earlier log stays until the run's first line.
    if (shardedLog.empty()) plan.SetFreshLog();
    if (shardedLog.empty() && !CheckLogFile(batch.logFilePath, &logProblem)) {
        std::fprintf(stderr, "marvane-cli: Unable to create log file: %s: %s\n",
                     ShownText(batch.logFilePath).c_str(), ShownText(logProblem).c_str());
        return kExitUsage;
    }

    const ProgressStyle style = options.quiet        ? ProgressStyle::None
                                : IsTerminal(stderr) ? ProgressStyle::Bar
                                                     : ProgressStyle::Lines;
    ConsoleProgress progress(stderr, style, TerminalColumns(stderr), &gInterrupted,
                             options.verbose);
    RunListeners listeners;
    listeners.Add(&progress);
    std::unique_ptr<ReviewReport> report;
    // A shard's review goes into a folder of its own, DIR/K-of-N/, for the merge.
    const std::string reportFolder =
        batch.shards > 0 && !options.reportFolder.empty()
            ? ShardReportFolder(options.reportFolder, batch.shard, batch.shards)
            : options.reportFolder;
    if (!reportFolder.empty()) {
        report = std::make_unique<ReviewReport>(reportFolder);
        if (!report->Prepare()) {
            std::fprintf(stderr, "marvane-cli: Unable to write the report in: %s\n",
                         ShownText(reportFolder).c_str());
            return kExitUsage;
        }
        if (!report->EarlierProblem().empty()) {
            std::fprintf(stderr,
                         "marvane-cli: warning: the report in %s cannot be read back (%s); "
                         "this run's report replaces it.\n",
                         ShownText(reportFolder).c_str(),
                         ShownText(report->EarlierProblem()).c_str());
        }
        report->SetInputs(ShareInputs(plan));
        listeners.Add(report.get());
    }
    CatchStopRequests(OnInterrupt);
    const RunResult result =
        correcting ? RunCorrections(corrections, plan.Options(), listeners) : plan.Run(listeners);
    ReleaseStopRequests();
    progress.Finish();
    // From here on the options as the run had them: a shard's log is its own.
    const RunOptions& ran = plan.Options();
    const bool shardEnded = shardedLog.empty() || EndShard(shardedLog, ran, result, stderr);

    if (const std::string leftOut = LeftOutNotice(result); !leftOut.empty())
        std::fprintf(stderr, "marvane-cli: %s.\n", ShownText(leftOut).c_str());
    for (const std::string& notice : EndNotices(result))
        std::fprintf(stderr, "marvane-cli: %s.\n", ShownText(notice).c_str());
    const std::vector<std::string> passedOver = PassedOverLines(result);
    if (!passedOver.empty()) {
        std::fprintf(stderr, "marvane-cli: %zu file%s failed and passed over:\n", passedOver.size(),
                     passedOver.size() == 1 ? "" : "s");
        for (const std::string& line : passedOver)
            std::fprintf(stderr, "  %s\n", ShownText(line).c_str());
    }
    if (const std::string idle = NothingToDoNotice(result, "--overwrite is not given");
        !idle.empty() && !ran.dryRun)
        std::fprintf(stderr, "marvane-cli: %s.\n", ShownText(idle).c_str());
    if (!result.error.empty()) {
        std::fprintf(stderr,
                     "marvane-cli: the run stopped early: %s; the files after the one in "
                     "hand were not processed.\n",
                     ShownText(result.error).c_str());
    }
    if (result.logFailed) {
        std::fprintf(stderr, "marvane-cli: %s.\n",
                     ShownText(LogNotWrittenNotice(ran.logFilePath)).c_str());
    }
    // A shard's share may be empty while the list is not, and so may the files corrected.
    if ((ran.shards > 0 || correcting ? plan.Files().size() : size_t(result.listed)) == 0 &&
        result.notListed.empty()) {
        std::fprintf(stderr, "marvane-cli: %s.\n",
                     ShownText(NothingMatchedNotice(ran.inputSpec, ran.recurse)).c_str());
    }
    if (ran.shards > 0) std::printf("%s.\n", ShareSummary(ran, result).c_str());
    std::printf("%s.\n", ShownText(SummaryLine(result, ran.logFilePath, ran.dryRun)).c_str());

    if (result.pagesWithProblems > 0) {
        std::fprintf(stderr, "marvane-cli: %d page%s had problems (see the messages above).\n",
                     result.pagesWithProblems, result.pagesWithProblems == 1 ? "" : "s");
    }

    if (result.logKept) {
        std::printf("Nothing was done: the log of the earlier run was left as it was.\n");
    }
    if (correcting) {
        std::printf("%zu corrected page%s in %zu file%s.\n", corrections.rectangles->size(),
                    corrections.rectangles->size() == 1 ? "" : "s", corrections.files.size(),
                    corrections.files.size() == 1 ? "" : "s");
    }
    bool reportWritten = WriteReport(report.get(), result, ran);
    if (reportWritten && report && ran.shards > 0) {
        std::string error;
        reportWritten = WriteShardReportEnd(reportFolder, ShardEndOf(ran, result), error);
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
