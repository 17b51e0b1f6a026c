// Turning marvane-cli's arguments into a batch run's options.
#pragma once

#include <cstdint>
#include <string>

#include "batch/run/RunOptions.h"

namespace marvane::cli {

struct CliOptions {
    RunOptions batch;      ///< outputFolder ends with a separator
    bool quiet = false;    ///< no progress display: problems and the summary only
    bool verbose = false;  ///< every page the guard kept a side of, and all of libtiff's words
    bool inPlace = false;  ///< --overwrite may replace the inputs themselves
    /// With --merge-logs FILE N: no run; the shard logs of FILE are joined (mergeShards > 0).
    std::string mergeLogPath;
    int mergeShards = 0;
    std::string reportFolder;  ///< --report: where the review report goes; empty: none
    /// --corrections FILE: the run writes again only the files of the pages FILE corrects.
    std::string correctionsPath;
    /// With --merge-reports DIR N: no run; the shards' reviews in DIR are joined (N > 0).
    std::string mergeReportFolder;
    int mergeReportShards = 0;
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
inline constexpr int kExitStopped = 1;        ///< a file failed: the run stopped, or went on
                                              ///< (-k); an error; the log incomplete; or a
                                              ///< merge found unfinished shards
inline constexpr int kExitUsage = 2;          ///< usage error or log file that cannot be created
inline constexpr int kExitProblems = 3;       ///< finished, but some pages had problems
inline constexpr int kExitInterrupted = 130;  ///< interrupted between files (Ctrl-C)

/// Reads a memory size: a whole number of bytes, or followed by K, M, G or T (powers of
/// 1024, either case, an optional B or iB after them), as in 512M or 4G. False when text is
/// no such size, is 0, or does not fit in 64 bits.
bool ParseMemorySize(const std::string& text, uint64_t& bytes);

/// Parses argv (argv[0] is the program). Writes nothing; it only looks at the disk to tell an
/// OUTPUT_DIR that is a file and an INPUT_SPEC that names a folder.
ParseResult ParseCommandLine(int argc, const char* const argv[], CliOptions& options);

}  // namespace marvane::cli
