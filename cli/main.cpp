// marvane-cli: removes the dark border around the pages of TIFF files, from the command line.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "batch/Batch.h"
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

    if (result.pagesWithProblems > 0) {
        std::fprintf(stderr, "marvane-cli: %d page%s had problems (see the messages above).\n",
                     result.pagesWithProblems, result.pagesWithProblems == 1 ? "" : "s");
    }

    if (result.stoppedOnFailure) return kExitStopped;
    if (result.cancelled) return kExitInterrupted;
    if (result.pagesWithProblems > 0) return kExitProblems;
    return kExitDone;
}
