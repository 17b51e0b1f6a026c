// Progress and libtiff's messages on standard error, for the command line.
#pragma once

#include <atomic>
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
/// it concerns, and a warning for every page on which the content guard kept a side. A message
/// first clears the bar, which is then drawn again below it.
class ConsoleProgress : public RunListener {
public:
    /// interrupt, when given, is read between files: true asks the run to stop.
    ConsoleProgress(std::FILE* stream, ProgressStyle style, int columns,
                    const std::atomic<bool>* interrupt = nullptr);

    void Update(const RunSnapshot& snapshot) override;
    bool CancelRequested() override;

    void TiffError(const std::string& module, const std::string& text) override;
    void TiffWarning(const std::string& module, const std::string& text) override;

    void PageDone(const PageRecord& page) override;

    /// Takes the bar off the screen, so that what follows starts on a clean line.
    void Finish();

    /// The line shown for a message: "marvane-cli: FILE: TEXT", where FILE is the module when
    /// libtiff gave a file name as module, and otherwise the file being worked on.
    static std::string MessageLine(const std::string& currentFile, const std::string& module,
                                   const std::string& text, bool warning);

    /// The bar's text for done of total files, fitted into columns characters.
    static std::string BarLine(int done, int total, const std::string& path, int columns);

private:
    void Draw();
    void Clear();
    void Print(const std::string& line);

    std::FILE* stream_;
    ProgressStyle style_;
    int columns_;
    const std::atomic<bool>* interrupt_;
    int total_ = 0;
    int done_ = 0;
    std::string currentFile_;  ///< the file begun last, until the run is finished
    bool barShown_ = false;
};

}  // namespace marvane::cli
