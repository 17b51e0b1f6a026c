// The sentences both front ends use to say how a run ended, in one wording for the command
// line and the dialog.
#pragma once

#include <string>
#include <vector>

#include "batch/run/RunOptions.h"

namespace marvane {

/// The reason a file of a run failed, in the system's words where it has them ("permission
/// denied", "not a directory"), found by looking at the paths after the failure.
std::string FailureReason(FileOutcome outcome, const std::string& input, const std::string& output);

/// "no file in scans/ matches *.tif" (with recurse: "in scans/ or its sub-folders").
std::string NothingMatchedNotice(const std::string& inputSpec, bool recurse);

/// The run's facts in one line: files listed, processed, skipped, failed; pages written, with
/// problems, kept by the content guard; the time; where the log is (logFilePath as given).
std::string SummaryLine(const RunResult& result, const std::string& logFilePath);

/// "Report of 40 pages in review/index.html: 3 pages to check" ("no page to check"): what the
/// review report holds and where it is (indexPath as given).
std::string ReportLine(int pages, int toCheck, const std::string& indexPath);

/// "the log file run.log could not be written (is the disk full?); some of its lines are
/// missing": a log line could not be written (RunResult::logFailed).
std::string LogNotWrittenNotice(const std::string& logFilePath);

/// How a run ended other than by working through its list: each folder or file that could not
/// be listed, where it stopped and why, after which file it was interrupted, which files failed
/// and were passed over. Empty for a run that did every file it should have.
std::vector<std::string> EndNotices(const RunResult& result);

}  // namespace marvane
