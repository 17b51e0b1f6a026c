// The work of a run for one input file: the skip rule, opening, the page loop, closing, and
// putting the finished output in place.
#pragma once

#include <string>

#include "batch/Batch.h"

namespace marvane {

/// Processes files into outputs with one set of engine settings and one log file.
/// The per-file step of a run; holds nothing between files.
class FileProcessor {
public:
    /// messages receives libtiff's reports (null: dropped); progress, when given, is yielded
    /// to between pages and log lines.
    FileProcessor(std::string logFilePath, const BorderSettings& settings,
                  TiffMessageSink* messages = nullptr, BatchProgress* progress = nullptr);

    /// Notes:
    ///  1. With overwrite off, an existing output is left alone and the input is not opened.
    ///  2. The output is written to a hidden temporary file beside it and renamed over the
    ///     output's name only when complete, so no output is ever half-written and an input
    ///     that is its own output is read whole before it is replaced. On failure the
    ///     temporary file is removed.
    ///  3. An output that would replace its own input but lacks some of its pages is not put
    ///     in place: the input is kept.
    FileOutcome Process(const std::string& inputPath, const std::string& outputPath,
                        bool overwrite);

    /// True when the file is done (processed or skipped).
    bool ProcessFile(const std::string& inputPath, const std::string& outputPath,
                     bool overwrite) {
        return IsDone(Process(inputPath, outputPath, overwrite));
    }

    /// Appends a line to this processor's log, then yields.
    void LogMessage(const char* format, ...) const MARVANE_PRINTF_FORMAT(2, 3);

private:
    void Yield() const;

    std::string logFilePath_;
    BorderSettings settings_;
    TiffMessageSink* messages_;
    BatchProgress* progress_;
};

}  // namespace marvane
