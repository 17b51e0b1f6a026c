/*
 * Builds the dialog's words from the values handed in and keeps nothing between calls, so the
 * functions can be called in any order. Notices, summaries and refusals that come from a run pass
 * through NoticeSentence, directly or by way of Sentence, and so get the same form. HelpFor
 * decodes the option flags with OptionsOf, as DecideStart does, so the help describes the options
 * the run would get.
 */
#include "dialog/Texts.h"

#include "batch/text/RunSummary.h"
#include "dialog/Settings.h"
#include "dialog/Text.h"

namespace marvane::dialog {
namespace {

// Words of the fields for the buttons' help: a path in quotes, or what an empty field means.
std::string Shown(const std::string& text, const char* empty) {
    const std::string trimmed = TrimBlanks(text);
    return trimmed.empty() ? std::string(empty) : "\u201c" + trimmed + "\u201d";
}

// For n of 0 or more: 5 gives "05", while 123 stays "123". Duration passes remainders of 60 that
// it has kept from being negative.
std::string TwoDigits(int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

std::string MissingFieldsMessage(bool inputEmpty, bool outputEmpty) {
    // At least one argument has to be true, since with both false the last branch would blame the
    // output directory. DecideStart calls this only after it has found an empty field.
    const char* empty = inputEmpty && outputEmpty
                            ? "the input file specification and the output directory are"
                        : inputEmpty ? "the input file specification is"
                                     : "the output directory is";
    return std::string("You must specify input and output file specifications: ") + empty +
           " empty.";
}

ButtonHelp HelpFor(const std::string& inputField, const std::string& outputField,
                   const std::string& logField, uint32_t optionFlags, bool running) {
    const Options options = OptionsOf(optionFlags);
    const std::string input = Shown(inputField, "(no input files given yet)");
    const std::string output = Shown(outputField, "(no output folder given yet)");
    // The blank test stands here as well as in Shown because the words "logging to" have to go too
    // when there is no log; Shown's own words for an empty field are therefore not needed.
    const std::string log = TrimBlanks(logField).empty() ? std::string("without a log")
                                                         : "logging to " + Shown(logField, "");
    ButtonHelp help;
    help.start = "Start (Alt+S, Enter) cleans the files " + input +
                 (options.recurse ? " and those in its sub-folders" : "") + " into " + output +
                 ", " + log + "; ";
    help.start += options.overwrite ? "outputs that exist are replaced."
                                    : "files whose output exists are skipped as done before.";
    help.start += options.keepGoing ? " A file that cannot be opened is passed over."
                                    : " The run stops at a file that cannot be opened.";
    help.stop =
        "Stop (Alt+T) ends the run after the page in hand; the window stays. The file in hand "
        "gets no output. Start again goes on where the run stopped: the files done are left "
        "alone.";
    // The texts differ because Exit during a run has to ask first; only this button's help depends
    // on running.
    help.exit = running ? "Exit (Alt+X, Escape) asks, then lets the run stop after the file in "
                          "hand and closes the program."
                        : "Exit (Alt+X, Escape) stores the fields and options and closes the "
                          "program.";
    return help;
}

std::string Sentence(const std::string& words) { return NoticeSentence({words, {}}); }

std::string SummaryText(const RunEnd& end, size_t problems) {
    std::string text;
    // Each notice ends its own line, so the summary starts on a fresh one; without notices the
    // text begins with the summary.
    for (const EndNotice& notice : end.notices)
        text += NoticeSentence(notice, kNoticeLinesNamed) + "\n";
    text += Sentence(end.summary);
    // Zero problems add nothing, as no list needs pointing to; one problem needs the singular.
    if (problems == 1)
        text += " 1 problem, listed below.";
    else if (problems > 1)
        text += " " + std::to_string(problems) + " problems, listed below.";
    return text;
}

std::string ReviewSentence(int pages, int kept, int toCheck, const std::string& indexPath,
                           bool leftAsItWas) {
    // The counts are not used here, since they would not describe the earlier report that still
    // stands in that place.
    if (leftAsItWas)
        return "Nothing to review: the report in " + indexPath + " was left as it was.";
    return Sentence(ReportLine(pages, kept, toCheck, indexPath));
}

std::string ReviewSentence(const ReviewReport* review, const RunEnd& end) {
    // The null test comes first because the members of review are read below.
    if (!review || !end.reviewWritten) return {};
    return ReviewSentence(review->Pages(), review->PagesKept(), review->ToCheck(),
                          review->IndexPath(), review->LeftAsItWas());
}

std::string Duration(int64_t milliseconds) {
    // Part seconds are dropped and negative times show as 0:00. For example 7,389,000 ms are 7389
    // s: 2 hours, 123 % 60 = 3 minutes and 9 seconds, shown as "2:03:09".
    const int64_t seconds = milliseconds < 0 ? 0 : milliseconds / 1000;
    const int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0) return std::to_string(h) + ":" + TwoDigits(m) + ":" + TwoDigits(s);
    return std::to_string(m) + ":" + TwoDigits(s);
}

std::string ProblemsHeading(size_t problems) {
    if (problems == 0) return "Probl&ems: none";
    return "Probl&ems: " + std::to_string(problems) +
           " (file, page, reason, and the library's own words; hover for the whole text)";
}

std::string ReportFolderLine(const std::string& folder) { return "Review report in " + folder; }

std::string NoBrowserLine(const std::string& indexPath) {
    return "No browser could be started to show the report; open " + indexPath + " in one.";
}

ProblemRow RowFor(const RunProblem& problem) {
    // Pages arrive counted from 0, and a negative page marks a problem of the whole file: 2 is
    // shown as "3", -1 as an empty cell. Line breaks in the detail are replaced so that it stays
    // on one line.
    return {FileNamePart(problem.file), problem.page < 0 ? "" : std::to_string(problem.page + 1),
            problem.reason, ReplaceAll(problem.detail, "\n", " / ")};
}

RefusalShown ShownRefusal(RunRefusal refusal, const std::string& path, const std::string& reason) {
    // The last member of each result tells the caller to keep the typed log path out of the
    // settings, so it is true for the two log refusals alone. The cases that break out reach the
    // empty result below, which means there is nothing to show.
    switch (refusal) {
        case RunRefusal::InputFolder:
            return {Sentence(reason), kInputFilesCaption, false};
        case RunRefusal::LogUnusable:
        case RunRefusal::LogUncreatable:
            return {Sentence(RefusalNotice(refusal, path, reason)), kLogProblemCaption, true};
        case RunRefusal::Corrections:
            return {Sentence(RefusalNotice(refusal, path, reason)), kCorrectionsCaption, false};
        case RunRefusal::ReplacesInputs:  // the user said no
        case RunRefusal::Review:          // the dialog's review is not required
            break;
    }
    return {};
}

}  // namespace marvane::dialog
