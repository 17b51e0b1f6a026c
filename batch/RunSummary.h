// What both front ends tell the user around a run: checks made before it starts and the
// sentences that say how it ended, in one wording for the command line and the dialog.
#pragma once

#include <string>
#include <vector>

#include "batch/Batch.h"

namespace marvane {

/// The system's words for an error number, to go inside a sentence: "permission denied".
std::string SystemReason(int error);

/// Why the folder of an input specification cannot be searched: "the folder scans/ does not
/// exist", "scans/ is not a folder", "the folder scans/ cannot be read: permission denied".
/// Empty when it can be (a specification without a folder means the current folder).
std::string InputFolderProblem(const std::string& inputSpec);

/// True when the run would write some output over its own input: overwriting is on and the
/// output folder is the specification's folder, or, with recurse, one of its sub-folders in
/// which some listed file's output is that file itself.
bool ReplacesInputs(const RunOptions& options);

/// The reason a file of a run failed, in the system's words where it has them ("permission
/// denied", "not a directory"), found by looking at the paths after the failure.
std::string FailureReason(FileOutcome outcome, const std::string& input, const std::string& output);

/// "no file in scans/ matches *.tif" (with recurse: "in scans/ or its sub-folders").
std::string NothingMatchedNotice(const std::string& inputSpec, bool recurse);

/// The run's facts in one line: files listed, processed, skipped, failed; pages written, with
/// problems, kept by the content guard; the time; where the log is (logFilePath as given).
std::string SummaryLine(const RunResult& result, const std::string& logFilePath);

/// How a run ended other than by working through its list: each folder or file that could not
/// be listed, where it stopped and why, after which file it was interrupted, which files failed
/// and were passed over. Empty for a run that did every file it should have.
std::vector<std::string> EndNotices(const RunResult& result);

}  // namespace marvane
