// A run worked out before it starts, from its options: the input tree listed once, every input
// mapped to its output, the shard's share taken. Every question asked before a run is answered
// from that one list, and the run itself works through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "batch/plan/RunShare.h"
#include "batch/run/OrderedRun.h"
#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"

namespace marvane {

class RunPlan {
public:
    /// Lists options.inputSpec, unless its folder cannot be searched (InputProblem). Errors
    /// while listing (out of memory, say) are kept for Run to tell; the plan then holds no file.
    explicit RunPlan(RunOptions options);

    const RunOptions& Options() const { return options_; }

    /// Why the folder of the input specification cannot be searched: "the folder scans/ does
    /// not exist", "scans/ is not a folder", "the folder scans/ cannot be read: permission
    /// denied". Empty when it can be (a specification without a folder means the current folder).
    const std::string& InputProblem() const { return inputProblem_; }

    /// True when the run would write some output over its own input: overwriting is on and the
    /// output folder is the specification's folder, or, with recurse, one of its sub-folders in
    /// which some listed file's output is that file itself.
    bool ReplacesInputs() const;

    /// Why options.logFilePath cannot be the run's log, in words that follow "log file PATH: ";
    /// empty when it can (or is empty). A log is refused where it would destroy or mix with
    /// something: a listed input, an output path of the run (or a folder of one), the output
    /// folder, a folder, or anything but a regular file (a symbolic link, a device, a pipe);
    /// and, when the run writes a review report into reportFolder, a file of the report.
    std::string LogProblem(const std::string& reportFolder = {}) const;

    /// Every listed input with its output, in list order (the whole list, not only the share).
    const std::vector<FileJob>& Files() const { return files_; }
    /// With shards: the share this run works on.
    const ListShare& Share() const { return share_; }

    /// Works through the plan's files (the share, with shards) into the output folder, telling
    /// listener as it goes. The options' log path is the one at the time of the call: a shard
    /// points the run at its own log with SetLogFile.
    RunResult Run(RunListener& listener) const;

    /// The log the run writes to, when it is not the one the checks were made for (a shard's
    /// own log beside the run's).
    void SetLogFile(std::string path) { options_.logFilePath = std::move(path); }
    /// The run makes its log anew from its first line (RunOptions::freshLog).
    void SetFreshLog() { options_.freshLog = true; }
    /// The width of the thumbnails the run makes for each page record (RunOptions).
    void SetThumbnailWidth(uint32_t width) { options_.thumbnailWidth = width; }
    /// The larger pictures the run makes for the pages previewFor picks (RunOptions).
    void SetPreviews(uint32_t size, std::function<bool(const PageRecord&)> previewFor) {
        options_.previewSize = size;
        options_.previewFor = std::move(previewFor);
    }
    /// Files of the list an earlier run of the same plan did before it was stopped: the run
    /// leaves them alone and counts them as done before, whatever overwriting says. Inputs that
    /// are not in the list are no matter.
    void SetDoneBefore(std::vector<std::string> inputs) { doneBefore_ = std::move(inputs); }

private:
    RunOptions options_;
    std::string inputProblem_;
    std::string listError_;
    std::vector<FileJob> files_;
    std::vector<std::string> notListed_;
    std::string leftOut_;  ///< the output folder, left out of the listing
    std::vector<std::string> doneBefore_;
    ListShare share_;
};

/// Plans and runs in one step, for a caller that asks nothing before the run.
RunResult RunBatch(const RunOptions& options, RunListener& listener);

}  // namespace marvane
