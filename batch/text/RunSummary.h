// The sentences both front ends use to say how a run ended, in one wording for the command
// line and the dialog.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch/run/RunOptions.h"

namespace marvane {

/// "no file in scans/ matches *.tif" (with recurse: "in scans/ or its sub-folders"), of the
/// specification's folder (empty: the current folder) and pattern.
std::string NothingMatchedNotice(const std::string& folder, const std::string& pattern,
                                 bool recurse);

/// The run's facts in one line: files listed, processed, done before (output there already),
/// failed; pages written, with problems, kept by the content guard; the time; where the log is
/// (logFilePath as given). For a dry run, what a run would do.
std::string SummaryLine(const RunResult& result, const std::string& logFilePath,
                        bool dryRun = false);

/// "nothing to do: every output exists and OVERWRITE": a run of which every listed file was
/// done before; overwriteWords say how to replace them ("Overwrite is off"). Empty otherwise.
std::string NothingToDoNotice(const RunResult& result, const std::string& overwriteWords);

/// "the output folder clean/ lies inside the input folder and was left out of the listing"; empty
/// when the listing left nothing out.
std::string LeftOutNotice(const RunResult& result);

/// What went wrong with a file, after its name: "could not be opened: REASON", "its output
/// OUTPUT could not be created: REASON", or the reason itself.
std::string FailureText(FileOutcome outcome, const std::string& output, const std::string& reason);

/// One line for each file a run went past: "scans/b.tif: could not be opened: REASON".
std::vector<std::string> PassedOverLines(const RunResult& result);
/// "2 files failed and passed over", heading the lines of those files.
std::string PassedOverHeading(size_t files);

/// "the run stopped early: ERROR; the files after the one in hand were not processed".
std::string StoppedEarlyNotice(const std::string& error);
/// After a run that was stopped, where starting the same run again can go on from there.
std::string ResumeNotice();

/// The log file cannot be the run's log (RunPlan::LogProblem gives the reason).
std::string LogUnusableNotice(const std::string& logFilePath, const std::string& reason);
/// The log file cannot be created or written (CheckLogFile gives the reason).
std::string LogUncreatableNotice(const std::string& logFilePath, const std::string& reason);
/// The corrections file cannot be applied; nothing was written.
std::string CorrectionsRefusedNotice(const std::string& path, const std::string& reason);

/// Seconds left of a run done to the share done (0 to 1) in elapsedSeconds, once the pace is
/// steady enough to tell (a twentieth done and ten seconds gone: before that, listing and
/// counting pages weigh too much); -1 before.
double SteadySecondsLeft(double done, double elapsedSeconds);

/// "1:05" or "2:03:09".
std::string Clock(double seconds);

/// "Report of 40 pages in review/index.html (12 of them as the earlier report has them): 3 pages
/// to check" ("no page to check"; no words in brackets when kept is 0): what the review report
/// holds and where it is (indexPath as given).
std::string ReportLine(int pages, int kept, int toCheck, const std::string& indexPath);
/// What is said when the content guard kept sides of pagesGuarded pages, naming the first of
/// them (firstPages, as "a.tif page 3"), and where the review shows them: reviewWritten when
/// it was written; otherwise, when one was to be written, reviewPlace says where ("beside the
/// log file"), and the sentence says it could not be; an empty place says nothing of a review.
std::string GuardNotice(int pagesGuarded, const std::vector<std::string>& firstPages,
                        bool reviewWritten, const std::string& reviewPlace);

/// "the log file run.log could not be written (is the disk full?); some of its lines are
/// missing": a log line could not be written (RunResult::logFailed).
std::string LogNotWrittenNotice(const std::string& logFilePath);

/// How a run ended other than by working through its list: each folder or file that could not
/// be listed, where it stopped and why, after which file it was interrupted, which files failed
/// and were passed over. Empty for a run that did every file it should have.
std::vector<std::string> EndNotices(const RunResult& result);

}  // namespace marvane
