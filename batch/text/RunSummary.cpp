/*
 * Builds the plain sentences that tell a user how a run went: its closing totals, why files
 * failed, what was left out and how much time remains. The functions hold no shared state and
 * print nothing; each returns text without a line break at its end, so the caller decides where it
 * goes. Several return an empty string or list when there is nothing to say, which the caller has
 * to test before printing. FailureText supplies the wording of a failure both to the per-file
 * lines and to the notices at the end of a run, so the two agree. SummaryLine alone looks at the
 * disk, to see whether a log exists.
 */
#include "batch/text/RunSummary.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "batch/platform/Platform.h"

namespace marvane {

namespace fs = std::filesystem;

namespace {

// The singular is taken for exactly 1, so zero reads as a plural: Plural(0, "file", "files") gives
// "0 files".
std::string Plural(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// ", 2 folders or files could not be listed", when any could not be.
std::string NotListedText(const RunResult& result) {
    const size_t count = result.notListed.size();
    if (count == 0) return {};
    // The text brings its own leading comma because SummaryLine joins it straight onto the failed
    // count; with nothing unlisted the empty string leaves no stray punctuation.
    return ", " + std::to_string(count) + (count == 1 ? " folder or file" : " folders or files") +
           " could not be listed";
}

}  // namespace

std::string NothingMatchedNotice(const std::string& folder, const std::string& pattern,
                                 bool recurse) {
    const std::string where = folder.empty() ? "the current folder" : folder;
    return "no file in " + where + (recurse ? " or its sub-folders" : "") + " matches " + pattern;
}

std::string SummaryLine(const RunResult& result, const std::string& logFilePath, bool dryRun) {
    // Set between a count and its verb: "3 processed" becomes "3 would be processed". The count of
    // files done before takes no such words, since those outputs exist in a dry run too.
    const char* would = dryRun ? " would be" : "";
    std::string line =
        (dryRun ? "dry run, nothing written: " : "") + Plural(result.listed, "file", "files") +
        " listed: " + std::to_string(result.filesProcessed) + would + " processed, " +
        std::to_string(result.filesSkipped) + " done before (output there already), " +
        std::to_string(result.filesFailed) + (dryRun ? " would fail" : " failed") +
        NotListedText(result) + "; " + Plural(result.pagesWritten, "page", "pages") + would +
        " written, " + std::to_string(result.pagesWithProblems) + " with problems, " +
        std::to_string(result.pagesGuarded) + would + " kept whole by the content guard; ";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s; ", result.seconds);
    line += seconds;
    // With an error code, exists reports a failed lookup by returning false instead of throwing,
    // so a log path that cannot be examined reads as nothing logged and the summary still comes
    // out.
    std::error_code error;
    if (logFilePath.empty()) {
        line += "no log";
    } else if (!fs::exists(platform::PathOf(logFilePath), error)) {
        line += "nothing logged to " + logFilePath;
    } else {
        line += "log in " + logFilePath;
    }
    return line;
}

std::string ReportLine(int pages, int kept, int toCheck, const std::string& indexPath) {
    std::string line = "Report of " + Plural(pages, "page", "pages") + " in " + indexPath;
    if (kept > 0) line += " (" + std::to_string(kept) + " of them as the earlier report has them)";
    return line + ": " +
           (toCheck == 0 ? std::string("no page") : Plural(toCheck, "page", "pages")) + " to check";
}

std::string NothingToDoNotice(const RunResult& result, const std::string& overwriteWords) {
    // The test for an empty listing is needed: with 0 listed and 0 skipped the counts are equal,
    // and the notice would claim that every output exists. A cancelled or failed run gets no such
    // notice either.
    if (result.listed == 0 || result.filesSkipped != result.listed || result.cancelled ||
        !result.error.empty())
        return {};
    // overwriteWords follows "and" directly, so it must be a clause that finishes the sentence.
    return "nothing to do: every output exists and " + overwriteWords;
}

std::string LeftOutNotice(const RunResult& result) {
    if (result.leftOut.empty()) return {};
    return "the output folder " + result.leftOut +
           " lies inside the input folder; it was left out of the listing, so that no output is "
           "taken for an input";
}

// Only a failed creation names the output; outcomes other than the two open and create failures
// give the reason as it stands, so it must make sense alone.
std::string FailureText(FileOutcome outcome, const std::string& output, const std::string& reason) {
    switch (outcome) {
        case FileOutcome::OpenFailed:
            return "could not be opened: " + reason;
        case FileOutcome::CreateFailed:
            return "its output " + output + " could not be created: " + reason;
        default:
            return reason;
    }
}

// EndNotices leaves out its own line on passed-over failures when this list has entries, so a
// caller has to show these lines too or those failures go untold.
std::vector<std::string> PassedOverLines(const RunResult& result) {
    std::vector<std::string> lines;
    for (const PassedOver& file : result.passedOver)
        lines.push_back(file.input + ": " + FailureText(file.outcome, file.output, file.reason));
    return lines;
}

std::string PassedOverHeading(size_t files) {
    return std::to_string(files) + (files == 1 ? " file" : " files") + " failed and passed over";
}

std::string StoppedEarlyNotice(const std::string& error) {
    return "the run stopped early: " + error +
           "; the files after the one in hand were not processed";
}

std::string ResumeNotice() {
    return "start again goes on where the run stopped: the files it did are left alone and "
           "counted as done before";
}

std::string LogUnusableNotice(const std::string& logFilePath, const std::string& reason) {
    return "the log file " + logFilePath + " cannot be used: " + reason;
}

std::string LogUncreatableNotice(const std::string& logFilePath, const std::string& reason) {
    return "unable to create log file " + logFilePath + ": " + reason;
}

std::string CorrectionsRefusedNotice(const std::string& path, const std::string& reason) {
    return "the corrections in " + path + " cannot be applied: " + reason + "; nothing was written";
}

double SteadySecondsLeft(double done, double elapsedSeconds) {
    if (done < 0.05 || done >= 1 || elapsedSeconds < 10) return -1;
    return elapsedSeconds * (1 - done) / done;
}

// Rounds to the nearest second before splitting, so 59.6 gives "1:00" and not "0:60"; 3725 gives
// "1:02:05". Negative input shows as "0:00", so the -1 of SteadySecondsLeft must be caught before
// it gets here.
std::string Clock(double seconds) {
    const long whole = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}

std::string GuardNotice(int pagesGuarded, const std::vector<std::string>& firstPages,
                        bool reviewWritten, const std::string& reviewPlace) {
    if (pagesGuarded <= 0) return {};
    std::string text =
        pagesGuarded == 1
            ? std::string(
                  "On 1 page the measured crop would have cut away page content; that "
                  "side was kept")
            : "On " + std::to_string(pagesGuarded) +
                  " pages the measured crop would have cut away page content; those sides were "
                  "kept";
    if (!firstPages.empty()) {
        text += ": ";
        for (size_t i = 0; i < firstPages.size(); ++i) text += (i == 0 ? "" : ", ") + firstPages[i];
        // firstPages may name fewer pages than were guarded: 5 guarded with 3 named ends in "and 2
        // more". The comparison also keeps the unsigned subtraction from wrapping.
        if (static_cast<size_t>(pagesGuarded) > firstPages.size())
            text += " and " + std::to_string(pagesGuarded - firstPages.size()) + " more";
    }
    text += '.';
    // An empty reviewPlace with no report written adds nothing. Otherwise the place comes right
    // after "written", so it must bring its own preposition.
    if (reviewWritten)
        text += " The review report shows every page with its crop.";
    else if (!reviewPlace.empty())
        text += " The review report could not be written " + reviewPlace + ".";
    return text;
}

std::string LogNotWrittenNotice(const std::string& logFilePath) {
    return "the log file " + logFilePath +
           " could not be written (is the disk full?); some of its lines are missing";
}

std::vector<std::string> EndNotices(const RunResult& result) {
    // What could not be listed comes first: it was never part of the run.
    std::vector<std::string> notices;
    for (const std::string& unlisted : result.notListed) {
        notices.push_back("could not list " + unlisted + "; what it holds was not processed");
    }
    const auto what = [&result] {
        return FailureText(result.failure, result.failedOutput, result.failureReason);
    };
    // A stop on failure and a cancellation are tested separately, so a run with both gets both
    // notices, the failure first.
    if (result.stoppedOnFailure) {
        notices.push_back("stopped at " + result.failedInput + ": " + what() +
                          "; the files after it were not processed");
    } else if (result.filesFailed > 0 && result.passedOver.empty()) {
        // (A run that kept the list of the files it went past tells them one by one.)
        notices.push_back(Plural(result.filesFailed, "file", "files") +
                          " failed and passed over, the first " + result.failedInput + ": " +
                          what());
    }
    // A non-empty stoppedIn means the run was interrupted inside a file, which then counts among
    // those not processed; otherwise the break fell between files and lastFile is the last one
    // finished.
    if (result.cancelled && !result.stoppedIn.empty()) {
        notices.push_back("stopped after page " + std::to_string(result.stoppedAfterPage) + " of " +
                          result.stoppedIn +
                          ", whose output was not kept; it and the files after " +
                          "it were not processed");
    } else if (result.cancelled) {
        notices.push_back(result.lastFile.empty()
                              ? "interrupted before the first file; no file was processed"
                              : "interrupted after " + result.lastFile +
                                    "; the files after it were not processed");
    }
    return notices;
}

}  // namespace marvane
