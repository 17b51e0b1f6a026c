// What the progress fields, the bar and the line under it show of a run's snapshots.
#pragma once

#include <cstdint>
#include <string>

#include "batch/run/RunListener.h"

namespace marvane::dialog {

/// The bar's steps: fine enough that the pages of one long file move it.
inline constexpr int kBarSteps = 1000;

/// Follows one run's snapshots.
class ProgressTracker {
public:
    /// The three fields' texts for a snapshot; currentFile empty means: leave the field as it
    /// is (between files it goes on showing the file begun last).
    struct Fields {
        std::string inputFiles;
        std::string currentFile;
        std::string filesProcessed;
    };

    /// A new run: nothing shown yet.
    void Begin();
    Fields Take(const RunSnapshot& snapshot);

    /// The bar's position (0 to kBarSteps): by pages once every file's pages are counted;
    /// until then by files, with the file in hand counted by its pages, so that the bar moves
    /// from the first file on.
    int BarPosition() const;
    /// "12 of 40 pages, 3 done before, 0:12 elapsed, about 0:30 left"; the time left only
    /// while running and once the pace is steady.
    std::string Detail(int64_t elapsedMilliseconds, bool running) const;

private:
    double Done(std::string* count) const;

    RunSnapshot shown_;
    std::string fileShown_;
    int pagesAtFileStart_ = 0;
};

}  // namespace marvane::dialog
