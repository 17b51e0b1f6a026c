#include "batch/session/RunProblems.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "batch/text/RunSummary.h"

namespace marvane {
namespace {

bool Has(const std::string& text, const char* words) {
    return text.find(words) != std::string::npos;
}

std::string Lowered(std::string text) {
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string Detail(const std::string& module, const std::string& text) {
    return module.empty() ? text : module + ": " + text;
}

}  // namespace

std::string PlainReason(const std::string& module, const std::string& text) {
    if (const size_t at = text.find("Cannot open: "); at != std::string::npos)
        return "could not be opened: " + Lowered(text.substr(at + 13));
    if (Has(text, "Not a regular file")) return "not a regular file; it is not read";
    if (Has(text, "Not a TIFF") || Has(text, "bad magic number")) return "not a TIFF file";
    if (Has(text, "No space left")) return "the disk is full";
    if (Has(text, "Permission denied")) return "permission denied";
    if (Has(module, "Directory") || Has(text, "directory") || Has(text, "Directory"))
        return "a page's directory cannot be read: the file is damaged or cut short";
    if (Has(text, "Premature EOF") || Has(text, "Premature EOL") || Has(text, "Read error") ||
        Has(text, "Corrupted") || Has(text, "corrupt"))
        return "a page's data is damaged or cut short";
    if (Has(text, "Unknown field with tag") || Has(text, "unknown tag"))
        return "the file holds a tag this program does not know; the page is read without it";
    return text;
}

void ProblemCollector::Moved(const RunSnapshot& snapshot) {
    if (snapshot.currentFile == currentFile_ && snapshot.currentPage == currentPage_) return;
    Flush();
    // Between files the run goes on speaking of the file done last.
    if (!snapshot.currentFile.empty()) currentFile_ = snapshot.currentFile;
    currentPage_ = snapshot.currentPage;
}

void ProblemCollector::Report(bool error, bool own, const std::string& module,
                              const std::string& text) {
    RunProblem problem;
    problem.file = currentFile_;
    problem.page = currentPage_;
    if (own) {
        problem.reason = text;
        problem.detail = PendingDetail();
        pending_.clear();
        found_.push_back(std::move(problem));
        return;
    }
    problem.reason = PlainReason(module, text);
    problem.detail = Detail(module, text);
    pending_.push_back({error, std::move(problem)});
}

void ProblemCollector::FileFailed(const std::string& input, const std::string& output,
                                  FileOutcome outcome, const std::string& reason) {
    RunProblem problem;
    problem.file = input;
    problem.reason = FailureText(outcome, output, reason);
    problem.detail = PendingDetail();
    pending_.clear();
    found_.push_back(std::move(problem));
}

void ProblemCollector::Flush() {
    if (pending_.empty()) return;
    // Reports that came together are one problem, with the reason of the first error.
    const auto first = std::find_if(pending_.begin(), pending_.end(),
                                    [](const Pending& report) { return report.error; });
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

std::vector<RunProblem> ProblemCollector::Take() { return std::exchange(found_, {}); }

}  // namespace marvane
