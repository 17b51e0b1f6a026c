// marvane-cli: removes the dark border around the pages of TIFF files, from the command line.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "batch/Batch.h"
#include "batch/Report.h"
#include "cli/CommandLine.h"
#include "cli/ConsoleProgress.h"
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
extern "C" void OnInterrupt(int) {
    gInterrupted.store(true);
    std::signal(SIGINT, SIG_DFL);
}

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

void ReportStop(const RunResult& result) {
    const char* input = result.failedInput.c_str();
    switch (result.failure) {
        case FileOutcome::OpenFailed:
            std::fprintf(stderr,
                         "marvane-cli: stopped at %s: it could not be opened as a TIFF file.\n",
                         input);
            break;
        case FileOutcome::InputKept:
            std::fprintf(stderr,
                         "marvane-cli: stopped at %s: some of its pages could not be read, so it "
                         "was left as it was rather than replaced by its own output.\n",
                         input);
            break;
        default:
            std::fprintf(stderr,
                         "marvane-cli: stopped at %s: its output file %s could not be created.\n",
                         input, result.failedOutput.c_str());
            break;
    }
    std::fprintf(stderr, "marvane-cli: the files after it were not processed.\n");
}

std::string LogSummary(const std::string& logPath) {
    if (logPath.empty()) return "no log (use --log FILE)";
    std::error_code error;
    if (!std::filesystem::exists(logPath, error)) return "log " + logPath + " (nothing logged)";
    return "log in " + logPath;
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
        std::fprintf(stderr, "marvane-cli: the report could not be written: %s\n", failed.c_str());
        return false;
    }
    std::printf("Report of %d page%s in %s\n", report->Pages(), report->Pages() == 1 ? "" : "s",
                report->IndexPath().c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    KeepLargeBlocks();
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

    RunOptions& batch = options.batch;
    if (batch.dryRun) batch.logFilePath.clear();  // a dry run writes no log
    if (!PrepareLogFile(batch.logFilePath)) {
        std::fprintf(stderr, "marvane-cli: Unable to create log file: %s\n",
                     batch.logFilePath.c_str());
        return kExitUsage;
    }

    const ProgressStyle style = options.quiet        ? ProgressStyle::None
                                : IsTerminal(stderr) ? ProgressStyle::Bar
                                                     : ProgressStyle::Lines;
    ConsoleProgress progress(stderr, style, TerminalColumns(stderr), &gInterrupted);
    batch.messages = &progress;
    PageObservers pages;
    pages.Add(&progress);
    std::unique_ptr<ReviewReport> report;
    if (!options.reportFolder.empty()) {
        report = std::make_unique<ReviewReport>(options.reportFolder);
        if (!report->Prepare()) {
            std::fprintf(stderr, "marvane-cli: Unable to write the report in: %s\n",
                         options.reportFolder.c_str());
            return kExitUsage;
        }
        pages.Add(report.get());
        batch.thumbnailWidth = ReviewReport::kThumbnailWidth;
    }
    batch.pages = &pages;
    std::signal(SIGINT, OnInterrupt);
    const RunResult result = RunBatch(batch, progress);
    std::signal(SIGINT, SIG_DFL);
    progress.Finish();

    if (result.stoppedOnFailure) ReportStop(result);
    if (result.cancelled)
        std::fprintf(stderr, "marvane-cli: interrupted; the remaining files were not processed.\n");
    std::printf("%d file%s listed, %d done (processed or skipped); %s.\n", result.listed,
                result.listed == 1 ? "" : "s", result.succeeded,
                LogSummary(batch.logFilePath).c_str());

    const bool reportWritten = WriteReport(report.get(), result, batch);
    if (!reportWritten) return kExitStopped;
    if (result.stoppedOnFailure) return kExitStopped;
    if (result.cancelled) return kExitInterrupted;
    return kExitDone;
}
