// The dialog's decisions without a window: field rules, settings and their fallbacks, what
// Start asks of a run, what a stopped run leaves to the next, the progress shown and the words.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "batch/tests/TestFolder.h"
#include "dialog/FieldRules.h"
#include "dialog/Progress.h"
#include "dialog/Settings.h"
#include "dialog/StartRun.h"
#include "dialog/Text.h"
#include "dialog/Texts.h"

namespace marvane::dialog {
namespace {

using testing::TestFolder;

// Each row checks both functions on the same text: cut is what remains at max, while units is the
// length of the whole text before cutting.
TEST(TextTest, CutsAndMeasuresInUtf16Units) {
    struct Case {
        std::string text;
        size_t max;
        std::string cut;
        size_t units;
    };
    const std::string clef = "\xF0\x9D\x84\x9E";  // one character, two UTF-16 units
    // The stray byte and the "b" stand in two adjoining literals because "\xFFb" would be read as
    // a single, too large hex escape.
    const Case cases[] = {
        {"abc", 3, "abc", 3},
        {"abcd", 3, "abc", 4},
        {"\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t", 3},  // "été": whole characters only
        {"a" + clef, 2, "a", 3},                   // never half of a surrogate pair
        {"a" + clef, 3, "a" + clef, 3},
        {"\xFF"
         "b",
         1, "\xFF", 2},  // a stray byte counts as one
        {"", 0, "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CutToUtf16(c.text, c.max), c.cut) << c.text;
        EXPECT_EQ(Utf16Length(c.text), c.units) << c.text;
    }
}

// The two trims differ on purpose: the one for the input and output fields takes spaces at the end
// only, keeping leading spaces and a final tab, while the one for the log path also takes tabs,
// line ends and other control characters.
TEST(FieldRulesTest, TrimsOnlyWhatEachFieldAllows) {
    EXPECT_EQ(TrimTrailingSpaces("  in/*.tif   "), "  in/*.tif");
    EXPECT_EQ(TrimTrailingSpaces("in\t"), "in\t");
    // Bytes above 0x7F are negative where char is signed, so a plain comparison with a space would
    // also strip the end of an accented name; the last check of this test guards against that.
    EXPECT_EQ(TrimTrailingControls("log.txt \t\r\n\x01"), "log.txt");
    EXPECT_EQ(TrimTrailingControls("   "), "");
    // Bytes of a character beyond ASCII are no control characters.
    EXPECT_EQ(TrimTrailingControls("r\xC3\xA9"), "r\xC3\xA9");
}

// A real folder is needed, because a text without a final separator becomes a "*.tif" pattern only
// if it names a folder that exists.
TEST(FieldRulesTest, FoldersGetOneSeparatorAndTypedFoldersMeanTheirTifFiles) {
    TestFolder dir;
#ifdef _WIN32
    const std::string sep = "\\";
#else
    const std::string sep = "/";
#endif
    const std::string folder = dir.root().string();
    struct Case {
        std::string typed;
        std::string spec;
    };
    // The first row gets the system's separator, but the second keeps the slash that was typed, so
    // on Windows a specification may hold both kinds.
    const Case cases[] = {
        {folder, folder + sep + "*.tif"},        // a folder that exists
        {folder + "/", folder + "/*.tif"},       // any text ending in a separator
        {"missing/", "missing/*.tif"},           // even one that does not exist
        {folder + "/*.TIF", folder + "/*.TIF"},  // a pattern stays
        {dir / "not-there", dir / "not-there"},  // neither: taken as folder and pattern
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(InputSpecForTyped(c.typed), c.spec) << c.typed;
    EXPECT_EQ(WithTrailingSeparator("out/"), "out/");
    EXPECT_EQ(WithTrailingSeparator("out"), "out" + sep);
    EXPECT_EQ(InputSpecForFolder("/"), "/*.tif");
    // The chooser starts from the folder part of the field, with trailing spaces and the pattern
    // removed; a folder that does not exist gives an empty text instead.
    EXPECT_EQ(InputFolderToBrowse(folder + "/*.tif  "), folder + "/");
    EXPECT_EQ(InputFolderToBrowse(dir / "gone/*.tif"), "");
    EXPECT_EQ(ExistingFolder(""), "");
}

// A settings store in memory, with a user's and a machine's scope.
class MemorySource : public SettingsSource {
public:
    // Scope and name together form the key, so a user's and a machine's value of the same name can
    // stand side by side, as the fallback tests need.
    std::map<std::pair<Scope, std::string>, std::string> texts;
    std::map<std::pair<Scope, std::string>, uint32_t> numbers;
    int writes = 0;

    // Uses find because the method is const and operator[] would add an entry. A stored empty text
    // is returned as a text, not as none, which is what lets an empty log setting hold against the
    // default.
    std::optional<std::string> ReadText(Scope scope, const char* name) const override {
        const auto found = texts.find({scope, name});
        if (found == texts.end()) return std::nullopt;
        return found->second;
    }
    std::optional<uint32_t> ReadNumber(Scope scope, const char* name) const override {
        const auto found = numbers.find({scope, name});
        if (found == numbers.end()) return std::nullopt;
        return found->second;
    }
    // Goes to the user's scope only, as the interface demands; tests that want a machine value put
    // it into the map themselves.
    bool WriteText(const char* name, const std::string& text) override {
        ++writes;
        texts[{Scope::User, name}] = text;
        return true;
    }
    bool WriteNumber(const char* name, uint32_t value) override {
        ++writes;
        numbers[{Scope::User, name}] = value;
        return true;
    }
    // The maps are ready from the start, so there is nothing to create and nothing that can fail.
    bool EnsureUserStore() override { return true; }
};

using Scope = SettingsSource::Scope;

// With nothing in either scope, the texts come back empty, the log path is the default handed in,
// and the default flags have every bit set, so all four options are ticked.
TEST(SettingsTest, FirstStartShowsTheDefaults) {
    const Settings settings = LoadSettings(MemorySource{}, kWindowsDefaultLogFile);
    EXPECT_EQ(settings.inputFiles, "");
    EXPECT_EQ(settings.outputFiles, "");
    EXPECT_EQ(settings.logFile, "C:\\Marvane.txt");
    EXPECT_EQ(OptionsOf(settings.optionFlags), (Options{true, true, true, true}));
}

// Each setting takes another route in the same load: input files fall back to the machine, output
// files prefer the user's value, the empty log is kept, and the flags exist for the machine only.
// This shows that one missing value does not send the others to the machine's scope.
TEST(SettingsTest, ValuesFallBackOneByOneToTheMachineAndLongTextsCountAsAbsent) {
    MemorySource source;
    source.texts[{Scope::Machine, kInputFilesSetting}] = "machine/*.tif";
    source.texts[{Scope::User, kOutputFilesSetting}] = "user-out";
    source.texts[{Scope::Machine, kOutputFilesSetting}] = "machine-out";
    source.texts[{Scope::User, kLogFileSetting}] = "";  // an empty log stays empty
    source.numbers[{Scope::Machine, kOptionFlagsSetting}] = kRecurseFlag;
    // Too long to have been written by the program: the machine's value serves.
    source.texts[{Scope::User, kInputFilesSetting}] = std::string(300, 'x');
    // The user's 300 characters are one more than kMaxSettingTextLength, so the text is passed
    // over rather than cut, and the machine's value is used.
    const Settings settings = LoadSettings(source, "default.log");
    EXPECT_EQ(settings.inputFiles, "machine/*.tif");
    EXPECT_EQ(settings.outputFiles, "user-out");
    EXPECT_EQ(settings.logFile, "");
    // The machine's flags hold only the recurse bit, value 2, so the other three options are off;
    // stored flags replace the defaults as a whole and are not merged with them.
    EXPECT_EQ(OptionsOf(settings.optionFlags), (Options{false, true, false, false}));
}

TEST(SettingsTest, SavingCutsTextsAndClearsUnknownBits) {
    MemorySource source;
    Settings settings;
    // The last character takes two units, so 298 + 2 exceeds 299 and it is dropped whole, which
    // leaves 298 units and not 299.
    settings.inputFiles = std::string(298, 'a') + "\xF0\x9D\x84\x9E";  // 300 units: the pair goes
    // Exactly at the limit, so it has to be saved uncut and, when read back, must not count as too
    // long.
    settings.outputFiles = std::string(299, 'b');
    settings.logFile = "log.txt";
    // The bits of 0xF0 belong to no option. Together with 1 and 8 the value is 0xF9, and only 0x9
    // may come back.
    settings.optionFlags = 0xF0 | kOverwriteFlag | kKeepGoingFlag;
    ASSERT_TRUE(SaveSettings(source, settings));
    const Settings back = LoadSettings(source, "unused");
    EXPECT_EQ(back.inputFiles, std::string(298, 'a'));
    EXPECT_EQ(back.outputFiles, settings.outputFiles);
    EXPECT_EQ(back.logFile, "log.txt");
    EXPECT_EQ(back.optionFlags, kOverwriteFlag | kKeepGoingFlag);
    // 0xB is 8 + 2 + 1, every option but the sub-folder one, so the way through Options and back
    // must neither lose a known bit nor move it.
    EXPECT_EQ(FlagsOf(OptionsOf(0xB)), 0xBu);
}

// Ticks only the recurse option, so that a test can tell an overwrite set by DecideStart itself
// from one that was asked for.
StartFields Fields(std::string input, std::string output, std::string log = "") {
    StartFields fields;
    fields.inputSpec = std::move(input);
    fields.outputFolder = std::move(output);
    fields.logFile = std::move(log);
    fields.optionFlags = kRecurseFlag;
    return fields;
}

// Fields of spaces count as empty because DecideStart trims before it tests. When both are empty
// the focus goes to the input field.
TEST(StartRunTest, EmptyFieldsStopTheStartAndSayWhich) {
    struct Case {
        std::string input, output;
        const char* says;
        Field focus;
    };
    const Case cases[] = {
        {"   ", "out", "the input file specification is empty.", Field::InputSpec},
        {"in/*.tif", "   ", "the output directory is empty.", Field::OutputFolder},
        {"", "", "the input file specification and the output directory are empty.",
         Field::InputSpec},
    };
    for (const Case& c : cases) {
        // A new one for each row, so that no row can depend on what another left behind.
        ResumePoint resume;
        const StartDecision decision = DecideStart(Fields(c.input, c.output), {}, resume);
        ASSERT_TRUE(decision.refused) << c.says;
        EXPECT_EQ(decision.refused->text,
                  std::string("You must specify input and output file specifications: ") + c.says);
        EXPECT_EQ(decision.refused->caption, "Missing information");
        EXPECT_EQ(decision.refused->focus, c.focus);
    }
}

TEST(StartRunTest, TheRunGetsTrimmedFieldsAFinalSeparatorAndTheReviewBesideTheLog) {
    ResumePoint resume;
    const StartDecision decision =
        DecideStart(Fields("in/*.tif   ", "out", "run.log \t"), {}, resume);
    ASSERT_FALSE(decision.refused);
    const RunOptions& options = decision.request.options;
    EXPECT_EQ(options.inputSpec, "in/*.tif");
    // The expected text comes from the same helper because the separator added to "out" depends on
    // the system.
    EXPECT_EQ(options.outputFolder, WithTrailingSeparator("out"));
    EXPECT_EQ(options.logFilePath, "run.log");
    EXPECT_EQ(decision.logFilePath, "run.log");
    EXPECT_TRUE(options.recurse);
    EXPECT_FALSE(options.overwrite);
    EXPECT_FALSE(options.exact);
    EXPECT_TRUE(options.pageProgress);
    EXPECT_EQ(decision.request.reviewFolder, "run.log.review");
    EXPECT_EQ(decision.request.reviewPlace, "beside the log file");

    // Without a log the review goes beside the output folder; corrections overwrite.
    StartFields corrections = Fields("in/*.tif", "out/", "");
    corrections.correctionsFile = "fix.json";
    const StartDecision fixing = DecideStart(corrections, {}, resume);
    // The final slash is removed before ".review" is added; otherwise the report would land inside
    // the output folder as "out/.review".
    EXPECT_EQ(fixing.request.reviewFolder, "out.review");
    // The flags from Fields leave Overwrite clear, so this can only come from the corrections file
    // being given.
    EXPECT_TRUE(fixing.request.options.overwrite);
    EXPECT_EQ(fixing.request.correctionsPath, "fix.json");
}

// The order shows in the input: the cut removes "tail", and only then do the two spaces stand at
// the end where trimming can reach them. Trimming first would find no space at the end, and the
// cut could leave some behind.
TEST(StartRunTest, LongFieldsAreCutBeforeTheyAreTrimmed) {
    ResumePoint resume;
    const std::string input = std::string(398, 'i') + "  tail";
    const StartDecision decision =
        DecideStart(Fields(input, "out/", std::string(299, 'l') + "xyz"), {}, resume);
    EXPECT_EQ(decision.request.options.inputSpec, std::string(398, 'i'));
    EXPECT_EQ(decision.logFilePath, std::string(299, 'l'));
}

// A log decides the place even when an output folder is given. Without one, all final separators
// go, of both kinds on every system, and the root keeps its slash because it has nothing beside
// it.
TEST(ReviewFolderTest, BesideTheLogOrTheOutputFolder) {
    EXPECT_EQ(ReviewFolderFor("a/run.log", "out/"), "a/run.log.review");
    EXPECT_EQ(ReviewFolderFor("", "out///"), "out.review");
    EXPECT_EQ(ReviewFolderFor("", "/"), "/marvane.review");
    EXPECT_EQ(ReviewFolderFor("", "C:\\scans\\"), "C:\\scans.review");
}

// No file is processed here: the session is prepared only for its plan, the ordered list that
// After walks, and the result of the stopped run is filled in by hand.
TEST(ResumePointTest, AStoppedRunLeavesWhatItDidToTheSameRunOnly) {
    TestFolder dir;
    for (const char* name : {"a.tif", "b.tif", "c.tif"})
        testing::WriteText(dir / name, "not a tiff");
    RunRequest request;
    request.options.inputSpec = dir / "*.tif";
    request.options.outputFolder = dir / "out/";
    RunSession session(request);
    RunSessionListener quiet;
    // Has to succeed before Plan() is used below, since the expected lists depend on the three
    // files being in it.
    ASSERT_TRUE(session.Prepare(quiet));

    ResumePoint resume;
    RunResult stopped;
    stopped.cancelled = true;
    // Has to be spelled as the plan spells its inputs, because After compares the two texts to
    // know where to stop.
    stopped.lastFile = dir / "b.tif";
    stopped.passedOver.push_back({dir / "a.tif", {}, {}, {}});
    resume.After(stopped, request.options, &session.Plan());
    // After takes a.tif and b.tif from the plan and stops at the last file, so c.tif is not
    // included; a.tif is then removed because the run failed on it, and the next run tries it
    // again.
    EXPECT_EQ(resume.DoneBefore(), std::vector<std::string>{dir / "b.tif"});
    EXPECT_EQ(resume.DoneBeforeFor(request.options), std::vector<std::string>{dir / "b.tif"});

    // Another run forgets it; so does a run that was not stopped.
    RunOptions other = request.options;
    // Overwrite is part of the key that ResumePoint compares, so changing this one option is
    // enough to make it another run.
    other.overwrite = !other.overwrite;
    EXPECT_TRUE(resume.DoneBeforeFor(other).empty());
    // Puts the stopped run back, as the question for the other options has just cleared it;
    // without this the next check would pass on an empty list.
    resume.After(stopped, request.options, &session.Plan());
    resume.After(RunResult{}, request.options, &session.Plan());
    EXPECT_TRUE(resume.DoneBeforeFor(request.options).empty());
}

// One tracker takes a series of growing snapshots, so each step relies on those before it: first
// progress by files, then by pages, then the end of the run.
TEST(ProgressTest, FieldsBarAndDetailFollowTheSnapshots) {
    ProgressTracker tracker;
    tracker.Begin();
    RunSnapshot snapshot;
    snapshot.inputFileCount = 4;
    snapshot.filesProcessed = 1;
    snapshot.filesDoneBefore = 1;
    snapshot.progressPosition = 1;
    snapshot.currentFile = "b.tif";
    snapshot.currentFilePages = 4;
    snapshot.pagesDone = 3;
    // The first sight of b.tif, with 3 pages done in all. The tracker counts this file's pages
    // from there, so they do not move the bar yet.
    ProgressTracker::Fields fields = tracker.Take(snapshot);
    EXPECT_EQ(fields.inputFiles, "4");
    EXPECT_EQ(fields.currentFile, "b.tif");
    EXPECT_EQ(fields.filesProcessed, "0");  // the one done before is not counted
    EXPECT_EQ(tracker.BarPosition(), 250);  // one file of four, the new file's pages not yet
    snapshot.pagesDone = 5;                 // two of b.tif's four pages
    tracker.Take(snapshot);
    // The bar runs in thousandths. Pages 4 and 5 are two of the four in b.tif, half a file, so (1
    // + 0.5) / 4 gives 375.
    EXPECT_EQ(tracker.BarPosition(), 375);
    // At 375 of 1000 after 65 seconds, the remaining 625 take 65 * 625 / 375, about 108 seconds,
    // or 1:48. The call after it shows that no estimate is given as early as 5 seconds.
    EXPECT_EQ(tracker.Detail(65'000, true),
              "1 of 4 files, 1 done before, 1:05 elapsed, about 1:48 left");
    EXPECT_EQ(tracker.Detail(5'000, true), "1 of 4 files, 1 done before, 0:05 elapsed");

    // Once every page is counted the bar goes by pages, and a steady pace tells the time left.
    snapshot.pagesKnown = true;
    snapshot.pagesListed = 10;
    tracker.Take(snapshot);
    // Now 5 of 10 listed pages give 500, whatever share of the files is done; half the work in 20
    // seconds leaves about 20 more.
    EXPECT_EQ(tracker.BarPosition(), 500);
    EXPECT_EQ(tracker.Detail(20'000, true),
              "5 of 10 pages, 1 done before, 0:20 elapsed, about 0:20 left");
    EXPECT_EQ(tracker.Detail(20'000, false), "5 of 10 pages, 1 done before, 0:20 elapsed");

    // Between files the field is left alone; at the end it says so.
    snapshot.currentFile.clear();
    // An empty text here tells the window to leave the field as it is, not to clear it.
    EXPECT_EQ(tracker.Take(snapshot).currentFile, "");
    snapshot.finished = true;
    EXPECT_EQ(tracker.Take(snapshot).currentFile, "(Finished)");
}

// Times are cut to whole seconds, not rounded: 65,999 ms is still 1:05. A negative time shows as
// zero.
TEST(TextsTest, DurationsProblemsAndRows) {
    EXPECT_EQ(Duration(-5), "0:00");
    EXPECT_EQ(Duration(65'999), "1:05");
    EXPECT_EQ(Duration(7'389'000), "2:03:09");
    EXPECT_EQ(ProblemsHeading(0), "Probl&ems: none");
    // rfind from position 0 can match only at the start, so this checks the beginning of the
    // heading without fixing the explanation after it.
    EXPECT_EQ(ProblemsHeading(2).rfind("Probl&ems: 2 (", 0), 0u);
    RunProblem problem{"scans/deep/a.tif", 2, "the page could not be read", "line one\nline two"};
    const ProblemRow row = RowFor(problem);
    EXPECT_EQ(row.file, "a.tif");
    EXPECT_EQ(row.page, "3");
    EXPECT_EQ(row.detail, "line one / line two");
    EXPECT_EQ(RowFor({"a.tif", -1, "r", ""}).page, "");
}

// The summary and the notice are given without capital or full stop, as a run tells them, so the
// expected texts also show that both become sentences, each notice on a line of its own.
TEST(TextsTest, SummaryEndsWithTheProblemsListed) {
    RunEnd end;
    end.summary = "2 files listed";
    end.notices.push_back({"the run was stopped", {}});
    EXPECT_EQ(SummaryText(end, 0), "The run was stopped.\n2 files listed.");
    EXPECT_EQ(SummaryText(end, 1),
              "The run was stopped.\n2 files listed. 1 problem, listed below.");
    end.notices.clear();
    EXPECT_EQ(SummaryText(end, 3), "2 files listed. 3 problems, listed below.");
}

// The numbers are pages, pages kept and pages to check. The rows cover the plural, the singular
// and the wording for none to check.
TEST(TextsTest, TheReviewIsToldInTheCommandLinesWords) {
    EXPECT_EQ(ReviewSentence(14, 0, 3, "r/index.html", false),
              "Report of 14 pages in r/index.html: 3 pages to check.");
    EXPECT_EQ(ReviewSentence(1, 0, 0, "r/index.html", false),
              "Report of 1 page in r/index.html: no page to check.");
    EXPECT_EQ(ReviewSentence(0, 0, 0, "r/index.html", true),
              "Nothing to review: the report in r/index.html was left as it was.");
    // Without a report the two-argument form returns an empty text and must not reach through the
    // null pointer.
    EXPECT_EQ(ReviewSentence(nullptr, RunEnd{}), "");
}

// The two calls take opposite sides of nearly every choice: recursion, output folder, log,
// overwrite, going on past failures, and whether a run is under way. The blanks around the first
// input must not appear inside the quotes.
TEST(TextsTest, ButtonHelpFollowsTheFieldsAndOptions) {
    const ButtonHelp idle = HelpFor(" in/*.tif ", "", "", kRecurseFlag, false);
    EXPECT_EQ(idle.start,
              "Start (Alt+S, Enter) cleans the files \u201cin/*.tif\u201d and those in its "
              "sub-folders into (no output folder given yet), without a log; files whose output "
              "exists are skipped as done before. The run stops at a file that cannot be "
              "opened.");
    const ButtonHelp busy = HelpFor("", "out", "run.log", kOverwriteFlag | kKeepGoingFlag, true);
    EXPECT_NE(busy.start.find("into \u201cout\u201d, logging to \u201crun.log\u201d; outputs that "
                              "exist are replaced. A file that cannot be opened is passed over."),
              std::string::npos);
    EXPECT_NE(busy.exit.find("asks"), std::string::npos);
    EXPECT_NE(idle.exit.find("stores the fields"), std::string::npos);
}

// Only a log refusal keeps the typed path out of the settings. Replacing the inputs was already
// answered by the user, and the dialog does not require its review, so these two give empty texts
// and nothing is shown.
TEST(TextsTest, RefusalsNameTheirCaptionAndWhetherTheLogIsKeptOut) {
    const RefusalShown log = ShownRefusal(RunRefusal::LogUncreatable, "x.log", "no room");
    EXPECT_EQ(log.caption, "Log file problem");
    EXPECT_TRUE(log.refusesLog);
    EXPECT_EQ(ShownRefusal(RunRefusal::InputFolder, "", "no such folder").text, "No such folder.");
    EXPECT_EQ(ShownRefusal(RunRefusal::Corrections, "c.json", "bad").caption, "Corrections");
    EXPECT_TRUE(ShownRefusal(RunRefusal::ReplacesInputs, "", "").caption.empty());
    EXPECT_TRUE(ShownRefusal(RunRefusal::Review, "", "").text.empty());
    EXPECT_NE(MissingFieldsMessage(false, true).find(": the output directory is empty."),
              std::string::npos);
}

}  // namespace
}  // namespace marvane::dialog
