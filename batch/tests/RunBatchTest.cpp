#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/log/LogLines.h"
#include "batch/output/OutputPath.h"
#include "batch/plan/FileList.h"
#include "batch/plan/RunPlan.h"
#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"
#include "batch/tests/TestFolder.h"
#include "batch/tests/TinyTiff.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TestFolder;
using testing::TinyPage;
using testing::WriteText;
using testing::WriteTinyTiff;

// A snapshot as one line: what it is about, then the counts it shows.
std::string Describe(const RunSnapshot& s) {
    // The end is tested first, so a last snapshot reads "finished" whatever its currentFile holds.
    // An empty currentFile means that no file is in hand, as before the first file and between
    // two.
    std::string line = s.finished              ? "finished"
                       : s.currentFile.empty() ? "counts"
                                               : "file " + s.currentFile;
    return line + ": " + std::to_string(s.inputFileCount) + " files, " +
           std::to_string(s.filesProcessed) + " done, at " + std::to_string(s.progressPosition) +
           " of " + std::to_string(s.progressLower) + "-" + std::to_string(s.progressUpper);
}

// Keeps what a progress display would show, and every snapshot in order.
class RecordingProgress : public RunListener {
public:
    // The fields keep only the latest snapshot, while calls grows over every run given the same
    // object. A test that compares calls as a whole therefore needs a listener that has seen one
    // run only.
    void Update(const RunSnapshot& snapshot) override {
        currentFile = snapshot.currentFile;
        filesProcessed = snapshot.filesProcessed;
        rangeUpper = snapshot.progressUpper;
        position = snapshot.progressPosition;
        finished = snapshot.finished;
        calls.push_back(Describe(snapshot));
    }
    bool CancelRequested() override {
        // The answer rests on the count from the last Update, so a cancel can take effect only
        // after the run has reported a finished file. A negative cancelAfterFiles switches
        // cancelling off.
        return cancelAfterFiles >= 0 && filesProcessed >= cancelAfterFiles;
    }

    std::string currentFile;
    // The numbers start at -1, which no count takes, so a run that never calls Update cannot pass
    // for one that reported 0.
    int filesProcessed = -1;
    int rangeUpper = -1;
    int position = -1;
    bool finished = false;
    int cancelAfterFiles = -1;
    std::vector<std::string> calls;
};

struct OutputPathCase {
    const char* listed;
    bool mirror;
    const char* expected;
};

// The third argument is the length of the folder part of the specification. For "in/x/b.tif" and
// 3, mirroring keeps what follows the first 3 characters, "x/b.tif"; without mirroring only the
// name after the last separator is kept, "b.tif".
TEST(OutputPathFor, KeepsTheNameAndWithMirroringThePathBelowTheInputFolder) {
    // Specification folder "in/" (3 characters), output folder "out/".
    const OutputPathCase cases[] = {
        {"in/a.tif", false, "out/a.tif"},     {"in/a.tif", true, "out/a.tif"},
        {"in/x/b.tif", false, "out/b.tif"},   {"in/x/b.tif", true, "out/x/b.tif"},
        {"in/x/y/c.TIF", false, "out/c.TIF"}, {"in/x/y/c.TIF", true, "out/x/y/c.TIF"},
    };
    for (const OutputPathCase& c : cases) {
        EXPECT_EQ(OutputPathFor("out/", c.listed, 3, c.mirror), c.expected) << c.listed;
    }
    // With a length of 0 nothing is cut from the listed path. The output folder "out" comes
    // without its separator here, and one has to be put in before the name.
    EXPECT_EQ(OutputPathFor("out", "a.tif", 0, true), "out/a.tif");  // no folder part
    EXPECT_EQ(OutputPathFor("out/", "sub/a.tif", 0, true), "out/sub/a.tif");
}

// googletest builds a new fixture for each test, so tests share neither the folder nor the
// recorded snapshots. Runs within one test share both.
class RunBatchTest : public ::testing::Test {
protected:
    // Names are relative to in/ and may hold sub-folders, which are made first. Every file gets a
    // single page, which is why the logs below say "Processed 1 images". A failing ASSERT_TRUE
    // ends this helper, not the test that called it.
    void MakeInputs(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            fs::create_directories(fs::path(dir_ / ("in/" + name)).parent_path());
            ASSERT_TRUE(WriteTinyTiff(dir_ / ("in/" + name), {TinyPage::Grey}));
        }
    }
    // Options not set here keep the defaults of RunOptions, so each test shows only the settings
    // it depends on. The specification matches names ending in .tif directly in in/.
    RunOptions Options() const {
        RunOptions options;
        options.inputSpec = dir_ / "in/*.tif";
        options.outputFolder = dir_ / "out/";
        options.logFilePath = dir_ / "log.txt";
        return options;
    }

    TestFolder dir_;
    RecordingProgress progress_;
};

// Whether line has form, a line of the help's list: N stands for a number, INPUT and OUTPUT at
// its end for a path.
bool HasForm(const std::string& line, const std::string& form) {
    // The position in line moves apart from the one in form, because a number may have more digits
    // than the single N. With the form "Processed N images in INPUT" and the line "Processed 12
    // images in /x/a.tif", N stands at 10 in both; the digits end at 12 in the line, while form
    // goes on at 11.
    size_t at = 0;
    for (size_t i = 0; i < form.size();) {
        // A path may hold anything, so it is not compared: one character or more left in the line
        // is enough. This ends the match, so nothing that follows INPUT or OUTPUT in a form would
        // be checked.
        if (form.compare(i, 5, "INPUT") == 0 || form.compare(i, 6, "OUTPUT") == 0) {
            return at < line.size();
        }
        // The space is part of the test so that a capital N inside a word is not taken for a
        // number. Only the N is stepped over; the space is then compared like any other character.
        if (form.compare(i, 2, "N ") == 0) {
            const size_t digits = line.find_first_not_of("0123456789", at);
            // No digit at this place fails, and so does a line that ends in its digits, since the
            // space after N would be missing.
            if (digits == at || digits == std::string::npos) return false;
            at = digits;
            ++i;
            continue;
        }
        if (at >= line.size() || line[at] != form[i]) return false;
        ++at;
        ++i;
    }
    // The form is used up here, so text left over in the line means no match.
    return at == line.size();
}

// Every line a run logs has one of the forms the programs' help spells out, and the help
// spells out every form a run logs.
TEST_F(RunBatchTest, LogLinesHaveTheFormsTheHelpShows) {
    std::vector<std::string> forms;
    std::istringstream help(loglines::HelpText());
    for (std::string line; std::getline(help, line);) {
        // Only lines indented by at least four spaces count as forms; rfind with position 0 looks
        // at the start of the line and nowhere else.
        if (line.rfind("    ", 0) == 0) forms.push_back(line.substr(4));
    }
    ASSERT_EQ(forms.size(), 5u);

    // The first run meets a file to process (a), an output that exists (b) and a file that is no
    // TIFF (c). The second adds the missing kind: e, whose output cannot be created because a
    // folder has its name. Only the two runs together log all five forms, so the log has to keep
    // the lines of the first.
    MakeInputs({"a.tif", "b.tif"});
    WriteText(dir_ / "in/c.tif", "not a TIFF file");
    WriteText(dir_ / "out/b.tif", "an earlier output");
    fs::create_directories(dir_ / "in/d.tif");
    RunOptions options = Options();
    // Without this the run would stop at c.tif, and the second one would never reach e.tif.
    options.keepGoing = true;
    RunBatch(options, progress_);
    MakeInputs({"e.tif"});
    WriteText(dir_ / "out/e.tif/x", "a folder in the output's place");
    RunBatch(options, progress_);

    std::set<std::string> seen;
    std::istringstream log(ReadText(dir_ / "log.txt"));
    for (std::string line; std::getline(log, line);) {
        const auto form = std::find_if(forms.begin(), forms.end(),
                                       [&line](const std::string& f) { return HasForm(line, f); });
        ASSERT_NE(form, forms.end()) << line;
        seen.insert(*form);
    }
    // The loop has shown that each logged line has a form; equal sets show the other direction,
    // that no form in the help went unused.
    EXPECT_EQ(seen, std::set<std::string>(forms.begin(), forms.end()));
}

TEST_F(RunBatchTest, MirroringDecidesWhereNestedFilesGo) {
    MakeInputs({"a.tif", "x/b.tif"});
    RunOptions options = Options();
    options.recurse = true;

    options.createSubFolders = true;
    RunResult result = RunBatch(options, progress_);
    EXPECT_EQ(result.succeeded, 2);
    EXPECT_TRUE(fs::exists(dir_ / "out/a.tif"));
    EXPECT_TRUE(fs::exists(dir_ / "out/x/b.tif"));

    options.createSubFolders = false;
    // A new folder also keeps the second run away from the outputs of the first. An a.tif already
    // there would be skipped and still counted in succeeded, so the count alone would not show
    // where files go.
    options.outputFolder = dir_ / "flat";  // the separator is added
    result = RunBatch(options, progress_);
    EXPECT_EQ(result.succeeded, 2);
    EXPECT_TRUE(fs::exists(dir_ / "flat/a.tif"));
    EXPECT_TRUE(fs::exists(dir_ / "flat/b.tif"));
}

TEST_F(RunBatchTest, StopsAtAFileThatCannotBeOpened) {
    // The list is in order of name, so the bad b.tif lies between a file that is done and one that
    // must not be begun.
    MakeInputs({"a.tif", "c.tif"});
    WriteText(dir_ / "in/b.tif", "not a TIFF file");
    const RunResult result = RunBatch(Options(), progress_);

    EXPECT_EQ(result.listed, 3);
    EXPECT_EQ(result.succeeded, 1);
    EXPECT_TRUE(result.stoppedOnFailure);
    EXPECT_EQ(result.failure, FileOutcome::OpenFailed);
    EXPECT_EQ(result.failedInput, dir_ / "in/b.tif");
    // The file that stops the run moves neither the count nor the bar: both stay at 1 of 3,
    // although the run is finished.
    EXPECT_EQ(progress_.filesProcessed, 1);
    EXPECT_EQ(progress_.position, 1);
    EXPECT_EQ(progress_.rangeUpper, 3);
    EXPECT_TRUE(progress_.finished);
    EXPECT_EQ(progress_.currentFile, "");
    EXPECT_FALSE(fs::exists(dir_ / "out/c.tif"));
    const std::string a = dir_ / "in/a.tif";
    // The / binds tighter than the +, so each path is joined to the folder before the texts are
    // put together. The bad file has no "Starting file" line, since it fails before its processing
    // begins.
    EXPECT_EQ(ReadText(dir_ / "log.txt"), "Starting file: " + a + "\nProcessed 1 images in " + a +
                                              "\nUnable to open file: " + dir_ / "in/b.tif" + "\n");
}

// b's output cannot be created (a folder has its name), c is no TIFF file, d's output exists.
TEST_F(RunBatchTest, KeepGoingPassesOverFilesThatFailAndTheResultCountsEachKind) {
    MakeInputs({"a.tif", "b.tif", "d.tif", "e.tif"});
    WriteText(dir_ / "in/c.tif", "not a TIFF file");
    fs::create_directories(dir_ / "out/b.tif");
    WriteText(dir_ / "out/d.tif", "old");
    // In list order a is processed, b and c fail, d is skipped and e is processed: 2 processed, 1
    // skipped, 2 failed and the bar at 5. When the run stops at b, only a is done and the bar
    // stays at 1.
    struct Case {
        bool keepGoing;
        int processed, skipped, failed, pages, position;
        bool stopped;
        const char* last;
    };
    for (const Case& c :
         {Case{true, 2, 1, 2, 2, 5, false, "e.tif"}, Case{false, 1, 0, 1, 1, 1, true, "b.tif"}}) {
        SCOPED_TRACE(c.keepGoing);
        // Outputs of the case before would be skipped in this one and change its counts. With
        // e.tif gone as well, its absence after the second case proves that the run did not get
        // that far.
        fs::remove(dir_ / "out/a.tif");
        fs::remove(dir_ / "out/e.tif");
        RunOptions options = Options();
        options.keepGoing = c.keepGoing;
        const RunResult result = RunBatch(options, progress_);
        EXPECT_EQ(result.listed, 5);
        EXPECT_EQ(result.filesProcessed, c.processed);
        EXPECT_EQ(result.filesSkipped, c.skipped);
        EXPECT_EQ(result.filesFailed, c.failed);
        EXPECT_EQ(result.pagesWritten, c.pages);
        // A skipped file is a success in the result, though filesProcessed leaves it out.
        EXPECT_EQ(result.succeeded, c.processed + c.skipped);
        EXPECT_EQ(result.stoppedOnFailure, c.stopped);
        EXPECT_EQ(result.failure, FileOutcome::CreateFailed);  // the first failure
        // When the run keeps going, c fails after b, yet the result still describes b. Later
        // failures add to filesFailed only.
        EXPECT_EQ(result.failedInput, dir_ / "in/b.tif");
        EXPECT_EQ(result.failedOutput, dir_ / "out/b.tif");
        EXPECT_EQ(result.failureReason, "a folder of that name is there");
        EXPECT_EQ(result.lastFile, dir_ / ("in/" + std::string(c.last)));
        EXPECT_GE(result.seconds, 0.0);
        EXPECT_EQ(progress_.position, c.position);  // failed files move the bar on
        // This count includes skipped files, unlike the field of the same name in the result. With
        // keepGoing it ends at 3 while the bar is at 5, the difference being the two failures.
        EXPECT_EQ(progress_.filesProcessed, c.processed + c.skipped);
        EXPECT_EQ(fs::exists(dir_ / "out/e.tif"), c.keepGoing);
    }
    // The log holds both cases. The line about c.tif can only come from the first, as the second
    // stops at b.
    const std::string log = ReadText(dir_ / "log.txt");
    EXPECT_NE(log.find("Unable to create file: " + dir_ / "out/b.tif\n"), std::string::npos);
    EXPECT_NE(log.find("Unable to open file: " + dir_ / "in/c.tif\n"), std::string::npos);
}

// Why an output could not be created is told as the step that failed found it, naming what is
// in the way.
TEST_F(RunBatchTest, AnOutputThatCannotBeCreatedIsToldWhy) {
    MakeInputs({"a.tif"});
    WriteText(dir_ / "blocked", "a file where a folder should be");
    WriteText(dir_ / "ro/a.tif", "old");
    fs::permissions(dir_ / "ro/a.tif", fs::perms::owner_read);
    const struct {
        std::string outputFolder;
        std::string reason;
    } cases[] = {
        {dir_ / "blocked/out/", dir_ / "blocked is not a folder"},
        {dir_ / "ro/", "the file is read-only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outputFolder);
        RunOptions options = Options();
        options.outputFolder = c.outputFolder;
        options.overwrite = true;
        const RunResult result = RunBatch(options, progress_);
        EXPECT_EQ(result.failure, FileOutcome::CreateFailed);
        EXPECT_EQ(result.failureReason, c.reason);
    }
    EXPECT_EQ(ReadText(dir_ / "blocked"), "a file where a folder should be");
    EXPECT_EQ(ReadText(dir_ / "ro/a.tif"), "old");
}

TEST_F(RunBatchTest, ExistingOutputsAreSkippedAndCountedAsDone) {
    MakeInputs({"a.tif", "b.tif", "c.tif"});
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
        WriteText(dir_ / (std::string("out/") + name), "old");
    }
    // Overwriting is left off. The bar has to move for skipped files too, or it would end short of
    // its range.
    const RunResult result = RunBatch(Options(), progress_);
    EXPECT_EQ(result.succeeded, 3);
    EXPECT_FALSE(result.stoppedOnFailure);
    EXPECT_EQ(progress_.position, 3);
    EXPECT_EQ(progress_.rangeUpper, 3);
    EXPECT_EQ(ReadText(dir_ / "out/b.tif"), "old");
    // A skipped file gets this one line and no "Starting file", because the output is looked for
    // before any work on the input.
    EXPECT_EQ(ReadText(dir_ / "log.txt"),
              "Skipping file that exists: " + dir_ / "out/a.tif" + "\nSkipping file that exists: " +
                  dir_ / "out/b.tif" + "\nSkipping file that exists: " + dir_ / "out/c.tif" + "\n");
}

TEST_F(RunBatchTest, EmptyListFinishesAtOnceAndMakesNoOutputFolder) {
    // The input folder exists but is empty, so what is tested is a list without files and not a
    // folder that cannot be found.
    fs::create_directories(dir_ / "in");
    const RunResult result = RunBatch(Options(), progress_);
    EXPECT_EQ(result.listed, 0);
    // Even with nothing to do a listener hears twice: the counts, giving a range of 0-0, and then
    // the end.
    EXPECT_EQ(progress_.calls,
              (std::vector<std::string>{"counts: 0 files, 0 done, at 0 of 0-0",
                                        "finished: 0 files, 0 done, at 0 of 0-0"}));
    EXPECT_FALSE(fs::exists(dir_ / "out"));
    EXPECT_FALSE(fs::exists(dir_ / "log.txt"));
}

TEST_F(RunBatchTest, ReportsProgressInOrderAndCancelsBetweenFiles) {
    MakeInputs({"a.tif", "b.tif", "c.tif"});
    // The run is asked to stop once two files are reported done, with the third still to come.
    progress_.cancelAfterFiles = 2;
    const RunResult result = RunBatch(Options(), progress_);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.succeeded, 2);
    const std::string a = dir_ / "in/a.tif", b = dir_ / "in/b.tif";
    // Each file gives two snapshots: one naming it before the count changes, then one without a
    // name after it has. The cancel falls between the second "counts" line and c, so c is never
    // named, and the range still ends at 3 because the list did not shrink.
    EXPECT_EQ(progress_.calls, (std::vector<std::string>{
                                   "counts: 3 files, 0 done, at 0 of 0-3",
                                   "file " + a + ": 3 files, 0 done, at 0 of 0-3",
                                   "counts: 3 files, 1 done, at 1 of 0-3",
                                   "file " + b + ": 3 files, 1 done, at 1 of 0-3",
                                   "counts: 3 files, 2 done, at 2 of 0-3",
                                   "finished: 3 files, 2 done, at 2 of 0-3",
                               }));
    EXPECT_FALSE(fs::exists(dir_ / "out/c.tif"));
}

// With pages followed, each page begins and ends in the snapshots, the pages gone through
// grow one by one, a failed file is told with its reason before the bar moves past it, and
// the pages listed never pass what the files hold. Without, the snapshots keep to files.
TEST_F(RunBatchTest, PageProgressFollowsEveryPageAndTellsEachFailure) {
    fs::create_directories(dir_ / "in");
    // The files hold 3 + 0 + 1 pages, which gives the 4 expected below. The page that cannot be
    // decoded counts as gone through and does not make its file fail.
    ASSERT_TRUE(
        WriteTinyTiff(dir_ / "in/a.tif", {TinyPage::Grey, TinyPage::Undecodable, TinyPage::Grey}));
    WriteText(dir_ / "in/b.tif", "not a TIFF file");
    ASSERT_TRUE(WriteTinyTiff(dir_ / "in/c.tif", {TinyPage::Grey}));
    // Checks that hold for every snapshot sit in Update, so they are tried at each step and not
    // just at the end. It calls the base class first, so calls and position stay up to date for
    // FileFailed.
    struct Followed : RecordingProgress {
        void Update(const RunSnapshot& snapshot) override {
            RecordingProgress::Update(snapshot);
            EXPECT_GE(snapshot.pagesDone, last.pagesDone);
            EXPECT_LE(snapshot.pagesListed, 4);
            if (snapshot.pagesKnown) {
                EXPECT_EQ(snapshot.pagesListed, 4);
            }
            // A negative currentPage means that no page is in hand. Page numbers start at 0 in
            // each file.
            if (snapshot.currentPage >= 0) pagesBegun.push_back(snapshot.currentPage);
            last = snapshot;
        }
        void FileFailed(const std::string& input, const std::string&, FileOutcome outcome,
                        const std::string& reason) override {
            // The position is noted at the moment of the call. For b.tif it must be 1: a is done,
            // and the bar has not yet moved on for the failure.
            failed.push_back(input + " " + std::to_string(int(outcome)) + " " + reason + " at " +
                             std::to_string(position));
        }
        RunSnapshot last;
        std::vector<int> pagesBegun;
        std::vector<std::string> failed;
    };
    for (const bool follow : {true, false}) {
        SCOPED_TRACE(follow);
        // The outputs of the first pass would otherwise be skipped in the second, and
        // filesProcessed would be 0 instead of 2.
        fs::remove_all(dir_ / "out");
        // A new listener for each pass, because the check that pagesDone never falls compares with
        // the snapshot before, and calls is counted from empty.
        Followed progress;
        RunOptions options = Options();
        options.keepGoing = true;
        // Two jobs must not disturb the order told to the listener: pages 0, 1, 2 of a.tif come
        // before page 0 of c.tif.
        options.jobs = 2;
        options.pageProgress = follow;
        const RunResult result = RunBatch(options, progress);
        EXPECT_EQ(result.filesProcessed, 2);
        EXPECT_EQ(progress.failed,
                  (std::vector<std::string>{dir_ / "in/b.tif" + " " +
                                            std::to_string(int(FileOutcome::OpenFailed)) +
                                            " not a TIFF file that can be read at 1"}));
        EXPECT_EQ(progress.last.pagesDone, follow ? 4 : 0);
        EXPECT_EQ(progress.pagesBegun,
                  follow ? std::vector<int>({0, 1, 2, 0}) : std::vector<int>{});
        EXPECT_EQ(progress.last.currentPage, -1);
        if (!follow) {
            EXPECT_EQ(progress.calls.size(), 8u);  // the list, 3 files begun and done, the end
        }
    }
}

// The pages are counted from the one reading of the list that the run goes through: those of
// files skipped for their output count as gone through, and a run that reads every file knows
// them all at its end, at any number of threads.
TEST_F(RunBatchTest, PageProgressCountsThePagesOfFilesSkippedAndDone) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(dir_ / "in/a.tif", {TinyPage::Grey, TinyPage::Grey}));
    ASSERT_TRUE(WriteTinyTiff(dir_ / "in/b.tif", {TinyPage::Grey, TinyPage::Grey, TinyPage::Grey}));
    ASSERT_TRUE(WriteTinyTiff(dir_ / "in/c.tif", {TinyPage::Grey}));
    for (const int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(dir_ / "out");
        WriteText(dir_ / "out/b.tif", "an earlier output");
        RunOptions options = Options();
        options.jobs = jobs;
        options.pageProgress = true;
        struct Last : RecordingProgress {
            void Update(const RunSnapshot& snapshot) override { last = snapshot; }
            RunSnapshot last;
        } last;
        const RunResult result = RunBatch(options, last);
        EXPECT_EQ(result.filesProcessed, 2);
        EXPECT_EQ(result.filesSkipped, 1);
        EXPECT_TRUE(last.last.finished);
        EXPECT_TRUE(last.last.pagesKnown);
        EXPECT_EQ(last.last.pagesListed, 6);
        EXPECT_EQ(last.last.pagesDone, 6);
    }
}

TEST_F(RunBatchTest, OutputFolderThatIsTheInputFolderKeepsEveryInputReadable) {
    MakeInputs({"a.tif", "b.tif"});
    RunOptions options = Options();
    // Each output path is then the path of its own input. This is allowed with overwrite, unlike
    // an output that lands on a different input.
    options.outputFolder = dir_ / "in/";
    options.overwrite = true;
    const RunResult result = RunBatch(options, progress_);
    EXPECT_EQ(result.succeeded, 2);
    for (const char* name : {"a.tif", "b.tif"}) {
        EXPECT_EQ(testing::CountTiffPages(dir_ / (std::string("in/") + name)), 1) << name;
    }
    // Searching everything in the folder, sub-folders included, would also find a partly written
    // output left beside the inputs.
    EXPECT_EQ(BuildFileList(dir_ / "in/*", true).size(), 2u);  // no temporary file left
}

struct CollisionCase {
    const char* name;
    std::vector<std::string> inputs;  // below in/, in list order
    const char* failing;              // the input whose output would replace another input
    const char* expectedLog;          // with IN for the input folder
};

// Recursing without mirroring into the input folder itself: an output lands on another listed
// input, which would then be read as this output (or, read already, lost). The run stops there
// with "Unable to create file", as for any output that cannot be created.
TEST_F(RunBatchTest, OutputNeverReplacesAnotherListedInput) {
    const CollisionCase cases[] = {
        {"nested input first",
         {"2005/a.tif", "a.tif"},
         "2005/a.tif",
         "Unable to create file: IN/a.tif\n"},
        {"nested input after its namesake",
         {"a.tif", "zz/a.tif"},
         "zz/a.tif",
         "Starting file: IN/a.tif\nProcessed 1 images in IN/a.tif\n"
         "Unable to create file: IN/a.tif\n"},
    };
    for (const CollisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "in");
        fs::remove(dir_ / "log.txt");
        MakeInputs(c.inputs);
        // Told apart from any output: an output of a tiny page is never these bytes.
        WriteText(dir_ / "in/a.tif", ReadText(dir_ / "in/a.tif") + "untouched");
        const std::string failing = dir_ / (std::string("in/") + c.failing);
        const std::string failingBefore = ReadText(failing);
        RunOptions options = Options();
        options.outputFolder = dir_ / "in/";
        options.recurse = true;
        options.overwrite = true;
        const RunResult result = RunBatch(options, progress_);
        EXPECT_TRUE(result.stoppedOnFailure);
        EXPECT_EQ(result.failure, FileOutcome::CreateFailed);
        EXPECT_EQ(result.failedInput, failing);
        EXPECT_EQ(result.failureReason,
                  "another of the run's inputs is there, which it would replace");
        EXPECT_EQ(ReadText(failing), failingBefore);
        std::string expected = c.expectedLog;
        for (size_t at = expected.find("IN"); at != std::string::npos;
             at = expected.find("IN", at)) {
            expected.replace(at, 2, dir_ / "in");
        }
        EXPECT_EQ(ReadText(dir_ / "log.txt"), expected);
        const std::string first = ReadText(dir_ / "in/a.tif");
        // Either untouched, or its own output: never the other input's output.
        if (c.inputs.front() != "a.tif") {
            EXPECT_NE(first.find("untouched"), std::string::npos);
        } else {
            EXPECT_EQ(first.find("untouched"), std::string::npos);
            EXPECT_EQ(testing::CountTiffPages(dir_ / "in/a.tif"), 1);
        }
    }
}

// Fails at a chosen point of a run, with an exception of a chosen kind.
class FailingProgress : public RecordingProgress {
public:
    FailingProgress(std::string log, std::function<void()> fail)
        : log_(std::move(log)), fail_(std::move(fail)) {}
    void PageDone(const PageRecord&) override {
        // Waiting for the first "Starting file" line puts the failure inside the work on a file,
        // when an output is in hand.
        if (!failed_ && ReadText(log_).find("Starting file") != std::string::npos) {
            // Set before the call, because fail_ may throw and not return. The object therefore
            // acts once only, and each run needs its own.
            failed_ = true;
            fail_();
        }
    }

private:
    std::string log_;
    std::function<void()> fail_;
    bool failed_ = false;
};

struct UnexpectedCase {
    const char* name;
    std::function<void()> fail;
    const char* error;
};

// An unexpected exception in the middle of a file ends the run as a stop does: the output in
// hand leaves nothing behind, progress shows the end, and the result says what happened.
TEST_F(RunBatchTest, UnexpectedErrorEndsTheRunNormally) {
    // The out of memory case has its own text although std::bad_alloc is a std::exception too, so
    // its kind has to be recognised before the general one. A thrown int has no message at all and
    // gets a fixed text.
    const UnexpectedCase cases[] = {
        {"standard exception", [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
        {"out of memory", [] { throw std::bad_alloc(); }, "out of memory"},
        {"anything else", [] { throw 42; }, "an unexpected error"},
    };
    for (const UnexpectedCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "in");
        fs::remove_all(dir_ / "out");
        fs::remove(dir_ / "log.txt");
        fs::create_directories(dir_ / "in");
        // With two pages, a failure at the first leaves the file half done, where a partial output
        // could remain.
        ASSERT_TRUE(WriteTinyTiff(dir_ / "in/a.tif", {TinyPage::Grey, TinyPage::Grey}));
        MakeInputs({"b.tif"});
        // The same outcome is asked of one job and of several.
        for (const int jobs : {1, 4}) {
            RunOptions options = Options();
            options.jobs = jobs;
            FailingProgress progress(dir_ / "log.txt", c.fail);
            const RunResult result = RunBatch(options, progress);
            EXPECT_EQ(result.error, c.error);
            EXPECT_TRUE(progress.finished);
            EXPECT_FALSE(fs::exists(dir_ / "out/a.tif"));
            EXPECT_FALSE(fs::exists(dir_ / "out/b.tif"));
            if (fs::exists(dir_ / "out")) {  // not even a temporary file
                // Counts everything below out/; a default-constructed iterator is the end. The
                // folder itself may exist or not.
                EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir_ / "out"),
                                        fs::recursive_directory_iterator()),
                          0);
            }
            // An old "Starting file" line would set off the next listener before its own run had
            // begun a file.
            fs::remove(dir_ / "log.txt");
        }
    }
}

// A log line that cannot be written does not stop the run, but the result says so.
TEST_F(RunBatchTest, LogThatCannotBeWrittenIsReported) {
    MakeInputs({"a.tif", "b.tif"});
    RunOptions options = Options();
    const RunResult fine = RunBatch(options, progress_);
    EXPECT_FALSE(fine.logFailed);
    // The outputs of the first run exist by now; without this the second would skip both files
    // instead of writing them.
    options.overwrite = true;
    options.logFilePath = dir_ / "gone/log.txt";  // its folder is never made by a run
    const RunResult result = RunBatch(options, progress_);
    EXPECT_TRUE(result.logFailed);
    EXPECT_EQ(result.succeeded, 2);
    // A lost log line is told through logFailed alone and does not turn a written file into a
    // failure.
    EXPECT_FALSE(result.stoppedOnFailure);
}

// Without overwriting, an output that another program puts in place while this run writes it
// is kept: the file counts as skipped, as it would had it been there before.
TEST_F(RunBatchTest, OutputThatAppearsDuringTheRunIsKeptWithoutOverwrite) {
    MakeInputs({"a.tif"});
    RunOptions options = Options();
    // The function given here does not throw. It puts a file at the output's path after the run
    // found that place free, so the check before the work is not enough and the place must be
    // looked at again when the output is finished.
    FailingProgress progress(dir_ / "log.txt",
                             [this] { WriteText(dir_ / "out/a.tif", "another program's"); });
    const RunResult result = RunBatch(options, progress);
    EXPECT_EQ(result.succeeded, 1);
    EXPECT_FALSE(result.stoppedOnFailure);
    EXPECT_EQ(ReadText(dir_ / "out/a.tif"), "another program's");
    // The line "Processed 1 images" is absent: the file was begun, then ended as skipped.
    EXPECT_EQ(ReadText(dir_ / "log.txt"),
              "Starting file: " + (dir_ / "in/a.tif") +
                  "\nSkipping file that exists: " + (dir_ / "out/a.tif") + "\n");
}

TEST_F(RunBatchTest, PathsLongerThan299CharactersAreKeptWhole) {
    // This makes 120 + 1 + 120 + 1 + 100 + 4 = 346 characters, while each name by itself stays
    // below the 255 that common file systems allow.
    const std::string deep =
        std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(100, 'f') + ".tif";
    MakeInputs({deep});
    RunOptions options = Options();
    options.recurse = true;
    options.createSubFolders = true;
    const RunResult result = RunBatch(options, progress_);
    EXPECT_EQ(result.succeeded, 1);
    ASSERT_GT((dir_ / ("out/" + deep)).size(), 400u);
    EXPECT_EQ(testing::CountTiffPages(dir_ / ("out/" + deep)), 1);
    EXPECT_NE(ReadText(dir_ / "log.txt").find("Processed 1 images in " + dir_ / ("in/" + deep)),
              std::string::npos);
}

TEST_F(RunBatchTest, SpecificationWithoutFolderWorksInTheCurrentFolder) {
    MakeInputs({"a.tif", "sub/b.tif"});
    // The object has a name so that it lives until the test ends; a temporary would be destroyed
    // at once, before the run.
    testing::CurrentFolder here(dir_ / "in");
    RunOptions options = Options();
    // There is no folder part to cut off here, so mirroring keeps the whole path below the current
    // folder, and sub/b.tif goes to out/sub/b.tif.
    options.inputSpec = "*.tif";
    options.recurse = true;
    options.createSubFolders = true;
    EXPECT_EQ(RunBatch(options, progress_).succeeded, 2);
    EXPECT_TRUE(fs::exists(dir_ / "out/a.tif"));
    EXPECT_TRUE(fs::exists(dir_ / "out/sub/b.tif"));
}

}  // namespace
}  // namespace marvane
