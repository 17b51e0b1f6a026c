// The words a person reads in the dialog, whichever toolkit draws it: messages and their
// captions, the choosers' titles, the buttons' help, the summary and the problems list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "batch/run/RunOptions.h"
#include "batch/session/RunSession.h"

namespace marvane::dialog {

inline constexpr char kMissingInformationCaption[] = "Missing information";
inline constexpr char kLogProblemCaption[] = "Log file problem";
inline constexpr char kInputFilesCaption[] = "Input files";
inline constexpr char kCorrectionsCaption[] = "Corrections";
inline constexpr char kStoppedEarlyCaption[] = "Marvane";
inline constexpr char kReplaceInputsCaption[] = "Replace the scans?";
inline constexpr char kReplaceInputsQuestion[] =
    "The output folder is the input folder and Overwrite is ticked: every scan will be replaced "
    "by its cleaned page. Continue?";
inline constexpr char kExitCaption[] = "Exit";
inline constexpr char kExitQuestion[] =
    "A run is under way. Stop it after the current file and close?";

inline constexpr char kInputFolderTitle[] = "Select input file base folder";
inline constexpr char kOutputFolderTitle[] = "Select output file base folder";
inline constexpr char kAnyFolderTitle[] = "Select a folder";
inline constexpr char kLogFileTitle[] = "Select the log file";
inline constexpr char kCorrectionsTitle[] = "Choose the corrections to apply";

inline constexpr char kFinishedText[] = "(Finished)";
inline constexpr char kKeepGoingText[] = "&Go on past files that cannot be opened";
inline constexpr char kOpenReportText[] = "Ope&n report";
inline constexpr char kApplyCorrectionsText[] = "Apply corrections\u2026";
inline constexpr char kStopText[] = "Stop";
inline constexpr char kInputSpecHint[] =
    "A folder and a pattern, such as scans/*.tif; a folder alone means its *.tif files";
/// The review's corrections: what the run is told about Overwrite when every output is there.
inline constexpr char kOverwriteWords[] = "Overwrite is off (tick it to replace them)";

/// The columns of the problems list.
inline constexpr const char* kProblemColumns[] = {"File", "Page", "Reason", "Library's words"};

/// "You must specify input and output file specifications: the output directory is empty."
std::string MissingFieldsMessage(bool inputEmpty, bool outputEmpty);

/// What each of the three run buttons does, with the fields and options as they are now.
struct ButtonHelp {
    std::string start;
    std::string stop;
    std::string exit;
};
ButtonHelp HelpFor(const std::string& inputField, const std::string& outputField,
                   const std::string& logField, uint32_t optionFlags, bool running);

/// A sentence the run tells, as the window shows it: a capital first, a full stop last.
std::string Sentence(const std::string& words);
/// The end of a run: its notices, then its summary with the number of problems listed.
std::string SummaryText(const RunEnd& end, size_t problems);
/// What the review holds, in the command line's words: "Report of 14 pages in
/// R/index.html: 3 pages to check."; when the run left an earlier review as it was, that.
std::string ReviewSentence(int pages, int kept, int toCheck, const std::string& indexPath,
                           bool leftAsItWas);
/// The same of a run's review; empty when the run wrote none.
std::string ReviewSentence(const ReviewReport* review, const RunEnd& end);
/// "1:05" or "2:03:09".
std::string Duration(int64_t milliseconds);
/// The heading over the problems list.
std::string ProblemsHeading(size_t problems);
/// "Review report in FOLDER".
std::string ReportFolderLine(const std::string& folder);
/// What the dialog says when nothing could show the report.
std::string NoBrowserLine(const std::string& indexPath);

/// One row of the problems list, in the columns' order.
struct ProblemRow {
    std::string file;  ///< the file's name without its folder
    std::string page;  ///< counted from 1; empty for a problem of the whole file
    std::string reason;
    std::string detail;  ///< the library's words, their lines joined by " / "
};
ProblemRow RowFor(const RunProblem& problem);

/// What the user sees of a refusal before a run: a message and its caption (none for a
/// refusal the user answered already), and whether the log path typed is to be kept out of
/// the settings.
struct RefusalShown {
    std::string text;
    std::string caption;
    bool refusesLog = false;
};
RefusalShown ShownRefusal(RunRefusal refusal, const std::string& path, const std::string& reason);

}  // namespace marvane::dialog
