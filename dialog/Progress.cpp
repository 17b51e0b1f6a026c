#include "dialog/Progress.h"

#include <algorithm>
#include <cmath>

#include "batch/text/RunSummary.h"
#include "dialog/Texts.h"

namespace marvane::dialog {

void ProgressTracker::Begin() { *this = ProgressTracker{}; }

ProgressTracker::Fields ProgressTracker::Take(const RunSnapshot& snapshot) {
    Fields fields;
    fields.inputFiles = std::to_string(snapshot.inputFileCount);
    if (snapshot.finished)
        fields.currentFile = kFinishedText;
    else
        fields.currentFile = snapshot.currentFile;
    // Files done before (their outputs were there) are not counted as processed.
    fields.filesProcessed = std::to_string(snapshot.filesProcessed - snapshot.filesDoneBefore);
    if (!snapshot.currentFile.empty() && snapshot.currentFile != fileShown_) {
        fileShown_ = snapshot.currentFile;
        pagesAtFileStart_ = snapshot.pagesDone;
    }
    shown_ = snapshot;
    return fields;
}

double ProgressTracker::Done(std::string* count) const {
    const RunSnapshot& shown = shown_;
    double done = 0;
    if (shown.pagesKnown && shown.pagesListed > 0) {
        done = double(shown.pagesDone) / shown.pagesListed;
        *count =
            std::to_string(shown.pagesDone) + " of " + std::to_string(shown.pagesListed) + " pages";
    } else if (shown.inputFileCount > 0) {
        double inFile = 0;
        if (!shown.currentFile.empty() && shown.currentFilePages > 0)
            inFile = double(shown.pagesDone - pagesAtFileStart_) / shown.currentFilePages;
        done = (shown.progressPosition + std::clamp(inFile, 0.0, 1.0)) / shown.inputFileCount;
        *count = std::to_string(shown.progressPosition) + " of " +
                 std::to_string(shown.inputFileCount) + " files";
    }
    return std::clamp(done, 0.0, 1.0);
}

int ProgressTracker::BarPosition() const {
    std::string count;
    return int(std::lround(Done(&count) * kBarSteps));
}

std::string ProgressTracker::Detail(int64_t elapsedMilliseconds, bool running) const {
    std::string count;
    const double done = Done(&count);
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (!count.empty()) add(count);
    if (shown_.filesDoneBefore > 0) add(std::to_string(shown_.filesDoneBefore) + " done before");
    add(Duration(elapsedMilliseconds) + " elapsed");
    // Only once the pace is steady: at first, listing and counting pages weigh too much.
    const double left = SteadySecondsLeft(done, elapsedMilliseconds / 1000.0);
    if (running && left >= 0) add("about " + Duration(int64_t(left * 1000)) + " left");
    return text;
}

}  // namespace marvane::dialog
