/*
 * Groups a run's reports into problems. Library reports wait in a pending list until the program's
 * own account or a file failure takes their text as detail, or a change of file or page, or a
 * final flush, turns them into one problem. Finished problems gather in a second list for the
 * caller to take.
 */
#include "batch/session/RunProblems.h"

#include <algorithm>
#include <utility>

#include "batch/text/RunSummary.h"

namespace marvane {
namespace {

std::string Detail(const std::string& module, const std::string& text) {
    return module.empty() ? text : module + ": " + text;
}

}  // namespace

void ProblemCollector::Moved(const RunSnapshot& snapshot) {
    // A repeated state keeps the reports pending, so a later account of the same page can still
    // take them.
    if (snapshot.currentFile == currentFile_ && snapshot.currentPage == currentPage_) return;
    Flush();
    // Between files the run goes on speaking of the file done last.
    if (!snapshot.currentFile.empty()) currentFile_ = snapshot.currentFile;
    currentPage_ = snapshot.currentPage;
}

void ProblemCollector::Report(const TiffReport& report) {
    RunProblem problem;
    problem.file = currentFile_;
    // Where page progress is not told, the report says of which page it is.
    problem.page = report.page >= 0 ? report.page : currentPage_;
    problem.reason = report.reason;
    if (report.own) {
        // An own account gives only its reason; its module and text are not used, and with nothing
        // pending the detail is empty.
        problem.detail = PendingDetail();
        pending_.clear();
        found_.push_back(std::move(problem));
        return;
    }
    problem.detail = Detail(report.module, report.text);
    pending_.push_back({report.error, std::move(problem)});
}

void ProblemCollector::FileFailed(const std::string& input, const std::string& output,
                                  FileOutcome outcome, const std::string& reason) {
    RunProblem problem;
    problem.file = input;
    problem.reason = FailureText(outcome, output, reason);
    problem.detail = PendingDetail();
    problem.fileStopped = true;
    pending_.clear();
    found_.push_back(std::move(problem));
}

void ProblemCollector::Flush() {
    if (pending_.empty()) return;
    // Reports that came together are one problem, with the reason of the first error.
    const auto first = std::find_if(pending_.begin(), pending_.end(),
                                    [](const Pending& report) { return report.error; });
    // With a warning and then an error pending, the error gives file, page and reason, and both
    // texts form the detail.
    RunProblem problem = (first != pending_.end() ? *first : pending_.front()).problem;
    problem.detail = PendingDetail();
    pending_.clear();
    found_.push_back(std::move(problem));
}

std::string ProblemCollector::PendingDetail() const {
    std::string detail;
    for (const Pending& report : pending_) {
        if (!detail.empty()) detail += '\n';
        detail += report.problem.detail;
    }
    return detail;
}

// Empties the list, so each problem is handed out once; pending reports stay.
std::vector<RunProblem> ProblemCollector::Take() { return std::exchange(found_, {}); }

}  // namespace marvane
