// Turning marvane-cli's arguments into a batch run's options.
#pragma once

#include <string>

#include "batch/Batch.h"

namespace marvane::cli {

struct CliOptions {
    RunOptions batch;    ///< outputFolder ends with a separator
    bool quiet = false;  ///< no progress display
    std::string reportFolder;  ///< --report: where the review report goes; empty: none
};

enum class ParseStatus {
    Run,         ///< options are filled in
    Help,        ///< text is the help or the version, for standard output; exit 0
    UsageError,  ///< text explains the mistake, for standard error; exit 2
};

struct ParseResult {
    ParseStatus status = ParseStatus::Run;
    std::string text;
};

/// Exit statuses of marvane-cli.
inline constexpr int kExitDone = 0;           ///< every listed file was done
inline constexpr int kExitStopped = 1;        ///< the run stopped at a file that failed
inline constexpr int kExitUsage = 2;          ///< usage error or log file that cannot be created
inline constexpr int kExitInterrupted = 130;  ///< interrupted between files (Ctrl-C)

/// Parses argv (argv[0] is the program). Touches nothing on disk.
ParseResult ParseCommandLine(int argc, const char* const argv[], CliOptions& options);

}  // namespace marvane::cli
