// Progress and the reports of a run on standard error, for the command line.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "batch/run/RunListener.h"

namespace marvane::cli {

enum class ProgressStyle {
    None,   ///< messages only
    Lines,  ///< one line per file, for logs and pipes
    Bar,    ///< a bar with the current file, redrawn in place on a terminal
};

/// Shows a run's progress on stream and prints libtiff's messages there, each with the file
/// it concerns. A page's messages give one line: the program's own account of the page with the
/// library's first words, or the library's first message; verbose prints every message, and a
/// warning for every page on which the content guard kept a side. A message first clears the
/// bar, which is then drawn again below it.
class ConsoleProgress : public RunListener {
public:
    /// interrupt, when given, is read between files: true asks the run to stop.
    ConsoleProgress(std::FILE* stream, ProgressStyle style, int columns,
                    const std::atomic<bool>* interrupt = nullptr, bool verbose = false);

    void Update(const RunSnapshot& snapshot) override;
    bool CancelRequested() override;

    void Report(const TiffReport& report) override;

    void PageDone(const PageRecord& page) override;

    /// Takes the bar off the screen, so that what follows starts on a clean line.
    void Finish();

    /// The line shown for a report: "marvane-cli: FILE: TEXT", where FILE is the module when
    /// it names the report's file, and otherwise the file being worked on.
    static std::string MessageLine(const std::string& currentFile, const TiffReport& report);

    /// The bar's text for done of total files, with the time left when known ("3:05 left"),
    /// fitted into columns characters.
    static std::string BarLine(int done, int total, const std::string& path, int columns,
                               const std::string& timeLeft = {});

private:
    void Draw();
    void Clear();
    void Print(const std::string& line);
    /// Prints the library's messages held back for the page left behind.
    void FlushHeld();
    std::string MoreText() const;
    /// "3:05 left" once the pace is steady; empty before.
    std::string TimeLeft() const;

    // The library's messages of the page in hand, held back until the program's own account of
    // the page or the next page: the first one, and how many came after it.
    std::string held_;
    int heldMore_ = 0;
    int page_ = -1;
    int position_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::string linePrinted_;  ///< the file the last progress line named

    std::FILE* stream_;
    ProgressStyle style_;
    int columns_;
    const std::atomic<bool>* interrupt_;
    bool verbose_;
    int total_ = 0;
    int done_ = 0;
    std::string currentFile_;  ///< the file begun last, until the run is finished
    bool barShown_ = false;
};

}  // namespace marvane::cli
