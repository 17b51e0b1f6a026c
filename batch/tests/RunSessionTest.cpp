// One run from its request to its end, as both programs drive it: the questions before it,
// the problems it meets, the notices at its end and the review written with them.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/session/RunProblems.h"
#include "batch/session/RunSession.h"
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

// Answers the question before a run as told, and keeps what it hears.
class Answers : public RunSessionListener {
public:
    explicit Answers(bool replace = false) : replace_(replace) {}
    bool ReplaceInputs() override {
        ++asked;
        return replace_;
    }
    void Refused(RunRefusal refusal, const std::string& path, const std::string& reason) override {
        refusals.push_back({refusal, path + ": " + reason});
    }
    void Problem(const RunProblem& problem) override { problems.push_back(problem); }

    int asked = 0;
    std::vector<std::pair<RunRefusal, std::string>> refusals;
    std::vector<RunProblem> problems;

private:
    bool replace_;
};

// The problems of a run from its reports, as the run tells them: a page's reports lead up to the
// program's account of it, which names its page even when the run tells no page progress; a
// file's reports with no account are one problem, with the reason of the first error; a file that
// fails takes the reports before it as its detail.
TEST(ProblemCollector, TurnsTheRunsReportsIntoProblems) {
    ProblemCollector collector;
    RunSnapshot snapshot;
    snapshot.currentFile = "in/a.tif";
    collector.Moved(snapshot);
    collector.Report(LibraryReport(false, "Fax4Decode", "Premature EOL at line 0"));
    collector.Report(LibraryReport(true, "Fax4Decode", "Bad code word at line 0"));
    collector.Report(OwnAccount(true, "in/a.tif", "Page 2 is damaged; it is left out", 1));
    collector.Report(LibraryReport(false, "TIFFReadDirectory", "Unknown field with tag 33000"));
    collector.Report(
        LibraryReport(true, "TIFFFetchDirectory", "Can not read TIFF directory count"));
    snapshot.currentFile = "in/b.tif";
    collector.Moved(snapshot);
    collector.Report(LibraryReport(true, "TIFFOpen", "in/b.tif: Cannot open: Permission denied"));
    collector.FileFailed("in/b.tif", "out/b.tif", FileOutcome::OpenFailed, "permission denied");
    collector.Flush();

    const std::vector<RunProblem> problems = collector.Take();
    const RunProblem expected[] = {
        {"in/a.tif", 1, "Page 2 is damaged; it is left out",
         "Fax4Decode: Premature EOL at line 0\nFax4Decode: Bad code word at line 0"},
        {"in/a.tif", -1, "a page's directory cannot be read: the file is damaged or cut short",
         "TIFFReadDirectory: Unknown field with tag 33000\n"
         "TIFFFetchDirectory: Can not read TIFF directory count"},
        {"in/b.tif", -1, "could not be opened: permission denied",
         "TIFFOpen: in/b.tif: Cannot open: Permission denied", true},
    };
    ASSERT_EQ(problems.size(), std::size(expected));
    for (size_t i = 0; i < problems.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(problems[i].file, expected[i].file);
        EXPECT_EQ(problems[i].page, expected[i].page);
        EXPECT_EQ(problems[i].reason, expected[i].reason);
        EXPECT_EQ(problems[i].detail, expected[i].detail);
        EXPECT_EQ(problems[i].fileStopped, expected[i].fileStopped);
    }
    EXPECT_TRUE(collector.Take().empty());
}

class RunSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "in");
        ASSERT_TRUE(WriteTinyTiff(dir_ / "in/a.tif", {TinyPage::Grey}, 120, 90));
    }
    RunRequest Request() const {
        RunRequest request;
        request.options.inputSpec = dir_ / "in/*.tif";
        request.options.outputFolder = dir_ / "out/";
        request.options.logFilePath = dir_ / "run.log";
        request.reviewFolder = dir_ / "review";
        request.overwriteWords = "overwriting is off";
        return request;
    }

    TestFolder dir_;
};

// A file that is no TIFF is one problem, heard as the run goes and listed in the review, with
// the run's end notices; the same problem whichever program drives the run.
TEST_F(RunSessionTest, AFailedFileIsOneProblemHeardAndReviewed) {
    WriteText(dir_ / "in/b.tif", "not a TIFF file at all");
    RunRequest request = Request();
    request.options.keepGoing = true;
    RunSession session(request);
    Answers answers;
    ASSERT_TRUE(session.Prepare(answers));
    const RunResult result = session.Run(answers);
    const RunEnd end = session.Finish(result);

    ASSERT_EQ(answers.problems.size(), 1u);
    const RunProblem& problem = answers.problems[0];
    EXPECT_EQ(problem.file, dir_ / "in/b.tif");
    EXPECT_EQ(problem.page, -1);
    EXPECT_EQ(problem.reason.rfind("could not be opened: ", 0), 0u) << problem.reason;
    EXPECT_FALSE(problem.detail.empty());
    ASSERT_EQ(session.Problems().size(), 1u);
    EXPECT_EQ(session.Problems()[0].reason, problem.reason);

    ASSERT_EQ(end.notices.size(), 1u);
    EXPECT_EQ(end.notices[0].text, "1 file failed and passed over");
    ASSERT_EQ(end.notices[0].lines.size(), 1u);
    EXPECT_EQ(end.notices[0].lines[0], dir_ / "in/b.tif: " + problem.reason);
    EXPECT_TRUE(end.reviewWritten) << end.reviewError;
    const std::string page = ReadText(dir_ / "review/index.html");
    EXPECT_NE(page.find("1 file failed and passed over: "), std::string::npos);
    EXPECT_NE(page.find(problem.reason), std::string::npos);
}

// Overwriting into the input folder asks first; no leaves every file as it was, yes runs.
TEST_F(RunSessionTest, ReplacingTheInputsIsAskedAndNoWritesNothing) {
    const std::string before = ReadText(dir_ / "in/a.tif");
    RunRequest request = Request();
    request.options.outputFolder = dir_ / "in/";
    request.options.overwrite = true;
    {
        RunSession session(request);
        Answers no(false);
        EXPECT_FALSE(session.Prepare(no));
        EXPECT_EQ(no.asked, 1);
        ASSERT_EQ(no.refusals.size(), 1u);
        EXPECT_EQ(no.refusals[0].first, RunRefusal::ReplacesInputs);
        EXPECT_EQ(ReadText(dir_ / "in/a.tif"), before);
        EXPECT_FALSE(fs::exists(dir_ / "run.log"));
        EXPECT_FALSE(fs::exists(dir_ / "review"));
    }
    RunSession session(request);
    Answers yes(true);
    ASSERT_TRUE(session.Prepare(yes));
    const RunResult result = session.Run(yes);
    EXPECT_EQ(result.filesProcessed, 1);
    EXPECT_TRUE(yes.refusals.empty());
}

// What stops a start is told once, with its sentence for the refusals both programs word alike.
TEST_F(RunSessionTest, RefusalsBeforeTheRunAreToldWithTheirReason) {
    struct Case {
        const char* name;
        RunRequest request;
        RunRefusal refusal;
        const char* words;  // in RefusalNotice's sentence, or in the reason
    };
    RunRequest missing = Request();
    missing.options.inputSpec = dir_ / "nowhere/*.tif";
    RunRequest logIsInput = Request();
    logIsInput.options.logFilePath = dir_ / "in/a.tif";
    RunRequest badCorrections = Request();
    WriteText(dir_ / "fix.json", "not json");
    badCorrections.correctionsPath = dir_ / "fix.json";
    WriteText(dir_ / "blocker", "a file");
    RunRequest logUnder = Request();
    logUnder.options.logFilePath = dir_ / "blocker/run.log";
    const Case cases[] = {
        {"missing input folder", missing, RunRefusal::InputFolder, "does not exist"},
        {"log is an input", logIsInput, RunRefusal::LogUnusable, "cannot be used: it is one of"},
        {"corrections not JSON", badCorrections, RunRefusal::Corrections,
         "cannot be applied: line 1"},
        {"log below a file", logUnder, RunRefusal::LogUncreatable, "unable to create log file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSession session(c.request);
        Answers answers;
        EXPECT_FALSE(session.Prepare(answers));
        ASSERT_EQ(answers.refusals.size(), 1u);
        EXPECT_EQ(answers.refusals[0].first, c.refusal);
        const std::string::size_type cut = answers.refusals[0].second.find(": ");
        const std::string path = answers.refusals[0].second.substr(0, cut);
        const std::string reason = answers.refusals[0].second.substr(cut + 2);
        const std::string said = RefusalNotice(c.refusal, path, reason) + " " + reason;
        EXPECT_NE(said.find(c.words), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(dir_ / "out"));
    }
}

// Nothing matched is said of a list that holds nothing, not of a run that stopped by an error.
TEST_F(RunSessionTest, NothingMatchedIsSaidOnlyOfAnEmptyList) {
    RunRequest empty = Request();
    empty.options.inputSpec = dir_ / "in/*.png";
    RunSession none(empty);
    Answers answers;
    ASSERT_TRUE(none.Prepare(answers));
    const RunEnd ended = none.Finish(none.Run(answers));
    ASSERT_EQ(ended.notices.size(), 1u);
    EXPECT_EQ(ended.notices[0].text, "no file in " + dir_ / "in/" + " matches *.png");

    RunSession failing(Request());
    ASSERT_TRUE(failing.Prepare(answers));
    const RunResult result = failing.Run(answers, [](const RunPlan&, RunListener&) -> RunResult {
        throw std::runtime_error("disk on fire");
    });
    EXPECT_EQ(result.error, "disk on fire");
    const RunEnd end = failing.Finish(result);
    ASSERT_EQ(end.notices.size(), 1u);
    EXPECT_EQ(NoticeSentence(end.notices[0]),
              "The run stopped early: disk on fire; the files after the one in hand were not "
              "processed.");
}

}  // namespace
}  // namespace marvane
