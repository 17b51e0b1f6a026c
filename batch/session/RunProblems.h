// A run's problems as a person reads them: the file (and page) each belongs to, the reason in
// plain words and the library's own words as detail.
#pragma once

#include <string>
#include <vector>

#include "batch/report/ReviewReport.h"
#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"

namespace marvane {

/// Turns libtiff's reports and the run's failures into problems. The library's reports that
/// lead up to the program's own account of a page or a file become its detail; the others are
/// problems of their own. Called in the run's order, one call at a time.
class ProblemCollector {
public:
    /// The run's state moved on: reports pending for the file or page left behind are listed.
    void Moved(const RunSnapshot& snapshot);
    /// A report of the library, or the program's own account of a page or file.
    void Report(const TiffReport& report);
    void FileFailed(const std::string& input, const std::string& output, FileOutcome outcome,
                    const std::string& reason);
    /// Lists what is still pending; the run has ended.
    void Flush();

    /// The problems found since the last call, in order.
    std::vector<RunProblem> Take();

private:
    struct Pending {
        bool error = false;
        RunProblem problem;  ///< its detail "module: text"
    };
    std::string PendingDetail() const;

    std::string currentFile_;
    int currentPage_ = -1;
    std::vector<Pending> pending_;  ///< the library's reports not yet part of a problem
    std::vector<RunProblem> found_;
};

}  // namespace marvane
