#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/Batch.h"
#include "batch/FileList.h"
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
    std::string line = s.finished              ? "finished"
                       : s.currentFile.empty() ? "counts"
                                               : "file " + s.currentFile;
    return line + ": " + std::to_string(s.inputFileCount) + " files, " +
           std::to_string(s.filesProcessed) + " done, at " + std::to_string(s.progressPosition) +
           " of " + std::to_string(s.progressLower) + "-" + std::to_string(s.progressUpper);
}

// Keeps what a progress display would show, and every snapshot in order.
class RecordingProgress : public RunProgress {
public:
    void Update(const RunSnapshot& snapshot) override {
        currentFile = snapshot.currentFile;
        filesProcessed = snapshot.filesProcessed;
        rangeUpper = snapshot.progressUpper;
        position = snapshot.progressPosition;
        finished = snapshot.finished;
        calls.push_back(Describe(snapshot));
    }
    bool CancelRequested() override {
        return cancelAfterFiles >= 0 && filesProcessed >= cancelAfterFiles;
    }

    std::string currentFile;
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
    EXPECT_EQ(OutputPathFor("out", "a.tif", 0, true), "out/a.tif");  // no folder part
    EXPECT_EQ(OutputPathFor("out/", "sub/a.tif", 0, true), "out/sub/a.tif");
}

class RunBatchTest : public ::testing::Test {
protected:
    void MakeInputs(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            fs::create_directories(fs::path(dir_ / ("in/" + name)).parent_path());
            ASSERT_TRUE(WriteTinyTiff(dir_ / ("in/" + name), {TinyPage::Grey}));
        }
    }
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
    options.outputFolder = dir_ / "flat";  // the separator is added
    result = RunBatch(options, progress_);
    EXPECT_EQ(result.succeeded, 2);
    EXPECT_TRUE(fs::exists(dir_ / "flat/a.tif"));
    EXPECT_TRUE(fs::exists(dir_ / "flat/b.tif"));
}

TEST_F(RunBatchTest, StopsAtAFileThatCannotBeOpened) {
    MakeInputs({"a.tif", "c.tif"});
    WriteText(dir_ / "in/b.tif", "not a TIFF file");
    const RunResult result = RunBatch(Options(), progress_);

    EXPECT_EQ(result.listed, 3);
    EXPECT_EQ(result.succeeded, 1);
    EXPECT_TRUE(result.stoppedOnFailure);
    EXPECT_EQ(result.failure, FileOutcome::OpenFailed);
    EXPECT_EQ(result.failedInput, dir_ / "in/b.tif");
    EXPECT_EQ(progress_.filesProcessed, 1);
    EXPECT_EQ(progress_.position, 1);
    EXPECT_EQ(progress_.rangeUpper, 3);
    EXPECT_TRUE(progress_.finished);
    EXPECT_EQ(progress_.currentFile, "");
    EXPECT_FALSE(fs::exists(dir_ / "out/c.tif"));
    const std::string a = dir_ / "in/a.tif";
    EXPECT_EQ(ReadText(dir_ / "log.txt"), "Starting file: " + a + "\nProcessed 1 images in " + a +
                                              "\nUnable to open file: " + dir_ / "in/b.tif" + "\n");
}

// b's output cannot be created (a folder has its name), c is no TIFF file, d's output exists.
TEST_F(RunBatchTest, KeepGoingPassesOverFilesThatFailAndTheResultCountsEachKind) {
    MakeInputs({"a.tif", "b.tif", "d.tif", "e.tif"});
    WriteText(dir_ / "in/c.tif", "not a TIFF file");
    fs::create_directories(dir_ / "out/b.tif");
    WriteText(dir_ / "out/d.tif", "old");
    struct Case {
        bool keepGoing;
        int processed, skipped, failed, pages, position;
        bool stopped;
        const char* last;
    };
    for (const Case& c :
         {Case{true, 2, 1, 2, 2, 5, false, "e.tif"}, Case{false, 1, 0, 1, 1, 1, true, "b.tif"}}) {
        SCOPED_TRACE(c.keepGoing);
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
        EXPECT_EQ(result.succeeded, c.processed + c.skipped);
        EXPECT_EQ(result.stoppedOnFailure, c.stopped);
        EXPECT_EQ(result.failure, FileOutcome::CreateFailed);  // the first failure
        EXPECT_EQ(result.failedInput, dir_ / "in/b.tif");
        EXPECT_EQ(result.failedOutput, dir_ / "out/b.tif");
        EXPECT_EQ(result.failureReason, "a folder of that name is there");
        EXPECT_EQ(result.lastFile, dir_ / ("in/" + std::string(c.last)));
        EXPECT_GE(result.seconds, 0.0);
        EXPECT_EQ(progress_.position, c.position);  // failed files move the bar on
        EXPECT_EQ(progress_.filesProcessed, c.processed + c.skipped);
        EXPECT_EQ(fs::exists(dir_ / "out/e.tif"), c.keepGoing);
    }
    const std::string log = ReadText(dir_ / "log.txt");
    EXPECT_NE(log.find("Unable to create file: " + dir_ / "out/b.tif\n"), std::string::npos);
    EXPECT_NE(log.find("Unable to open file: " + dir_ / "in/c.tif\n"), std::string::npos);
}

TEST_F(RunBatchTest, ExistingOutputsAreSkippedAndCountedAsDone) {
    MakeInputs({"a.tif", "b.tif", "c.tif"});
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
        WriteText(dir_ / (std::string("out/") + name), "old");
    }
    const RunResult result = RunBatch(Options(), progress_);
    EXPECT_EQ(result.succeeded, 3);
    EXPECT_FALSE(result.stoppedOnFailure);
    EXPECT_EQ(progress_.position, 3);
    EXPECT_EQ(progress_.rangeUpper, 3);
    EXPECT_EQ(ReadText(dir_ / "out/b.tif"), "old");
    EXPECT_EQ(ReadText(dir_ / "log.txt"),
              "Skipping file that exists: " + dir_ / "out/a.tif" + "\nSkipping file that exists: " +
                  dir_ / "out/b.tif" + "\nSkipping file that exists: " + dir_ / "out/c.tif" + "\n");
}

TEST_F(RunBatchTest, EmptyListFinishesAtOnceAndMakesNoOutputFolder) {
    fs::create_directories(dir_ / "in");
    const RunResult result = RunBatch(Options(), progress_);
    EXPECT_EQ(result.listed, 0);
    EXPECT_EQ(progress_.calls,
              (std::vector<std::string>{"counts: 0 files, 0 done, at 0 of 0-0",
                                        "finished: 0 files, 0 done, at 0 of 0-0"}));
    EXPECT_FALSE(fs::exists(dir_ / "out"));
    EXPECT_FALSE(fs::exists(dir_ / "log.txt"));
}

TEST_F(RunBatchTest, ReportsProgressInOrderAndCancelsBetweenFiles) {
    MakeInputs({"a.tif", "b.tif", "c.tif"});
    progress_.cancelAfterFiles = 2;
    const RunResult result = RunBatch(Options(), progress_);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.succeeded, 2);
    const std::string a = dir_ / "in/a.tif", b = dir_ / "in/b.tif";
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

TEST_F(RunBatchTest, OutputFolderThatIsTheInputFolderKeepsEveryInputReadable) {
    MakeInputs({"a.tif", "b.tif"});
    RunOptions options = Options();
    options.outputFolder = dir_ / "in/";
    options.overwrite = true;
    const RunResult result = RunBatch(options, progress_);
    EXPECT_EQ(result.succeeded, 2);
    for (const char* name : {"a.tif", "b.tif"}) {
        EXPECT_EQ(testing::CountTiffPages(dir_ / (std::string("in/") + name)), 1) << name;
    }
    EXPECT_EQ(BuildFileList(dir_ / "in/*", true).size(), 2u);  // no temporary file left
}

TEST_F(RunBatchTest, PathsLongerThan299CharactersAreKeptWhole) {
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
    testing::CurrentFolder here(dir_ / "in");
    RunOptions options = Options();
    options.inputSpec = "*.tif";
    options.recurse = true;
    options.createSubFolders = true;
    EXPECT_EQ(RunBatch(options, progress_).succeeded, 2);
    EXPECT_TRUE(fs::exists(dir_ / "out/a.tif"));
    EXPECT_TRUE(fs::exists(dir_ / "out/sub/b.tif"));
}

}  // namespace
}  // namespace marvane
