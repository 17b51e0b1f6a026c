// A run planned from its options and worked through: the questions asked before it, the share
// of a shard, and the run told to one listener.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/plan/RunPlan.h"
#include "batch/tests/TestFolder.h"
#include "batch/tests/TinyTiff.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using testing::TestFolder;
using testing::TinyPage;
using testing::WriteText;
using testing::WriteTinyTiff;

// Puts real two-page TIFF files on disk, plans runs over them and compares what the plan foretells
// with what a run does. A test lays out its files under dir_, takes Options(), changes a few
// fields and only then builds a RunPlan, which gets its options through the constructor; other
// options need another plan. InputProblem, ReplacesInputs and LogProblem are asked of plans that
// are never run. The remaining tests call Run and check its RunResult, the files left in the
// output folder or what the listener heard.
class RunPlanTest : public ::testing::Test {
protected:
    // Parent folders are made first, so a name such as in/sub/b.tif needs no setup of its own.
    // ASSERT_TRUE returns from the function it stands in, which is why this helper returns void.
    void MakeInputs(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            fs::create_directories(fs::path(dir_ / name).parent_path());
            // Two pages per file are relied on by RunsItsOwnListThroughOneListener, which expects
            // pages 0 and 1 of each file it processes.
            ASSERT_TRUE(WriteTinyTiff(dir_ / name, {TinyPage::Grey, TinyPage::Grey}));
        }
    }
    // Returns a fresh set each time, so a loop over cases can change fields without one case
    // reaching the next.
    RunOptions Options() const {
        RunOptions options;
        options.inputSpec = dir_ / "in/*.tif";
        options.outputFolder = dir_ / "out/";
        options.recurse = true;
        return options;
    }

    TestFolder dir_;
};

TEST_F(RunPlanTest, TellsWhyTheInputFolderCannotBeSearched) {
    MakeInputs({"in/a.tif"});
    WriteText(dir_ / "file", "not a folder");
    fs::create_directories(dir_ / "locked");
    ::chmod((dir_ / "locked").c_str(), 0);
    struct Case {
        std::string spec;
        std::string problem;
    };
    // An empty problem means the folder can be searched. The messages quote the folder part of the
    // spec with its closing slash, and "*.tif" has no folder part at all.
    std::vector<Case> cases = {
        {dir_ / "in/*.tif", ""},
        {"*.tif", ""},  // the current folder
        {dir_ / "missing/*.tif", "the folder " + (dir_ / "missing/") + " does not exist"},
        {dir_ / "file/*.tif",
         "the folder " + (dir_ / "file/") + " cannot be reached: not a directory"},
    };
    // Only a user without every right is kept out of a folder it may not read.
    if (::geteuid() != 0) {
        cases.push_back({dir_ / "locked/*.tif", "the folder " + (dir_ / "locked/") +
                                                    " cannot be read: permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        RunOptions options = Options();
        options.inputSpec = c.spec;
        options.recurse = false;
        EXPECT_EQ(RunPlan(options).InputProblem(), c.problem);
    }
    ::chmod((dir_ / "locked").c_str(), 0700);
}

TEST_F(RunPlanTest, SeesInputsThatWouldBeReplaced) {
    MakeInputs({"in/a.tif", "in/sub/b.tif"});
    struct Case {
        const char* name;
        std::string output;
        bool overwrite;
        bool mirror;
        bool replaces;
    };
    // Output names are flat unless mirrored, so in/a.tif written to in/ lands on itself, and that
    // counts only with overwriting on. With in/sub/ as output, in/sub/b.tif would land on itself
    // too if it were listed.
    const Case cases[] = {
        {"elsewhere", dir_ / "out/", true, false, false},
        {"the input folder without overwriting", dir_ / "in/", false, false, false},
        {"the input folder", dir_ / "in/", true, false, true},
        // Left out of the listing: what it holds are outputs, never inputs.
        {"a sub-folder, as output folder", dir_ / "in/sub/", true, false, false},
        {"a sub-folder mirrored into", dir_ / "in/sub/", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options = Options();
        options.outputFolder = c.output;
        options.overwrite = c.overwrite;
        options.createSubFolders = c.mirror;
        EXPECT_EQ(RunPlan(options).ReplacesInputs(), c.replaces);
    }
}

// Three runs into an output folder inside the input tree give one level of outputs: the
// listing leaves the output folder out, however it is spelled, and says so.
TEST_F(RunPlanTest, LeavesOutAnOutputFolderInsideTheInputTree) {
    // The two files under in/clean stand for the outputs of earlier runs, one level deeper each
    // time.
    MakeInputs({"in/a.tif", "in/sub/b.tif", "in/clean/old.tif", "in/clean/clean/older.tif"});
    struct Case {
        const char* name;
        std::string output;
        bool recurse;
        std::vector<std::string> inputs;
        bool leftOut;
    };
    // The inputs are compared in order, sorted by path: in/clean/clean/older.tif comes before
    // in/clean/old.tif. leftOut is expected only where the listing would have entered the output
    // folder. With recurse off, in/clean is never entered, so nothing is reported even though it
    // lies inside the input tree.
    const Case cases[] = {
        {"inside", dir_ / "in/clean/", true, {dir_ / "in/a.tif", dir_ / "in/sub/b.tif"}, true},
        {"inside, spelled another way",
         dir_ / "in/sub/../clean",
         true,
         {dir_ / "in/a.tif", dir_ / "in/sub/b.tif"},
         true},
        {"not made yet",
         dir_ / "in/new/",
         true,
         {dir_ / "in/a.tif", dir_ / "in/clean/clean/older.tif", dir_ / "in/clean/old.tif",
          dir_ / "in/sub/b.tif"},
         false},
        {"without sub-folders", dir_ / "in/clean/", false, {dir_ / "in/a.tif"}, false},
        {"elsewhere", dir_ / "out/", false, {dir_ / "in/a.tif"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options = Options();
        options.outputFolder = c.output;
        options.recurse = c.recurse;
        const RunPlan plan(options);
        std::vector<std::string> inputs;
        for (const FileJob& job : plan.Files()) inputs.push_back(job.input);
        EXPECT_EQ(inputs, c.inputs);
        // A dry run keeps the tree unchanged between cases. Were files written, the first case
        // would leave in/clean/a.tif behind, and the "not made yet" case would list it as a fifth
        // input.
        options.dryRun = true;
        RunListener quiet;
        const RunResult result = RunPlan(options).Run(quiet);
        EXPECT_EQ(!result.leftOut.empty(), c.leftOut);
    }
}

// A run started again after a stop leaves the files done before alone, even overwriting, and
// counts them apart from those processed.
TEST_F(RunPlanTest, FilesDoneBeforeAreLeftAloneAndCounted) {
    MakeInputs({"in/a.tif", "in/b.tif", "in/c.tif"});
    fs::create_directories(dir_ / "out");
    // Plain text instead of a TIFF, so a rewrite of this output would show in the comparison
    // below.
    WriteText(dir_ / "out/a.tif", "done before");
    RunOptions options = Options();
    options.overwrite = true;
    RunPlan plan(options);
    // The second path is not in the run's list and must not be counted: 3 listed are 2 processed
    // and 1 skipped, not 2 skipped.
    plan.SetDoneBefore({dir_ / "in/a.tif", dir_ / "elsewhere/x.tif"});
    RunListener quiet;
    const RunResult result = plan.Run(quiet);
    EXPECT_EQ(result.listed, 3);
    EXPECT_EQ(result.filesProcessed, 2);
    EXPECT_EQ(result.filesSkipped, 1);
    EXPECT_EQ(testing::ReadText(dir_ / "out/a.tif"), "done before");
    EXPECT_TRUE(fs::exists(dir_ / "out/c.tif"));
}

TEST_F(RunPlanTest, RefusesALogThatIsPartOfTheRun) {
    MakeInputs({"in/a.tif", "in/sub/b.tif"});
    // No run has taken place, so out/a.tif does not exist yet; it is recognised from the planned
    // outputs. The output folder is matched although the option ends in a slash and the log path
    // does not.
    const std::pair<std::string, std::string> cases[] = {
        {dir_ / "run.log", ""},
        {dir_ / "in/sub/b.tif", "it is one of the input files"},
        {dir_ / "out/a.tif", "it is the output file of " + (dir_ / "in/a.tif")},
        {dir_ / "out", "it is the output folder"},
    };
    for (const auto& [log, problem] : cases) {
        SCOPED_TRACE(log);
        RunOptions options = Options();
        options.logFilePath = log;
        EXPECT_EQ(RunPlan(options).LogProblem(), problem);
    }
}

TEST_F(RunPlanTest, MapsEveryInputAndTakesTheShardsShare) {
    MakeInputs({"in/a.tif", "in/b.tif", "in/sub/c.tif", "in/sub/d.tif", "in/e.tif"});
    RunOptions options = Options();
    options.createSubFolders = true;
    const RunPlan whole(options);
    ASSERT_EQ(whole.Files().size(), 5u);
    // Index 3 follows the sorted list, not the order of creation: a, b, e, sub/c, sub/d.
    EXPECT_EQ(whole.Files()[3].input, dir_ / "in/sub/c.tif");
    EXPECT_EQ(whole.Files()[3].output, dir_ / "out/sub/c.tif");

    // The shares of every shard together are the list, each file once, in order.
    size_t next = 0;
    for (int shard = 1; shard <= 2; ++shard) {
        SCOPED_TRACE(shard);
        options.shard = shard;
        options.shards = 2;
        const RunPlan plan(options);
        // Each share must begin where the one before ended. From 0 to the final 5, shares of 0 to
        // 3 and 3 to 5 would pass, while 0 to 3 and 4 to 5 would fail on the gap.
        EXPECT_EQ(plan.Share().begin, next);
        EXPECT_EQ(plan.Share().listed, 5u);
        RunListener quiet;
        const RunResult result = plan.Run(quiet);
        EXPECT_EQ(result.shareBegin, plan.Share().begin);
        EXPECT_EQ(result.shareEnd, plan.Share().end);
        // The end of a share is exclusive, so the difference is its number of files.
        EXPECT_EQ(size_t(result.filesProcessed), plan.Share().end - plan.Share().begin);
        next = plan.Share().end;
    }
    EXPECT_EQ(next, 5u);
}

// The listener hears the run: progress, the pages decided, and the answer to whether to stop.
TEST_F(RunPlanTest, RunsItsOwnListThroughOneListener) {
    MakeInputs({"in/a.tif", "in/b.tif", "in/c.tif"});
    RunOptions options = Options();
    options.logFilePath = dir_ / "run.log";
    // The plan must be built before in/aa.tif is made. That name sorts between a.tif and b.tif, so
    // a list read again by Run would process it second and count 4 files.
    const RunPlan plan(options);
    // A file that arrives after the plan was made is not part of the run.
    MakeInputs({"in/aa.tif"});

    struct Listener : RunListener {
        void Update(const RunSnapshot& snapshot) override {
            filesDone = snapshot.filesProcessed;
            finished = snapshot.finished;
        }
        // Turns true once a snapshot has told of two files done, which stops the run before c.tif.
        bool CancelRequested() override { return filesDone >= 2; }
        void PageDone(const PageRecord& page) override {
            pages.push_back(page.input + " " + std::to_string(page.page));
        }
        int filesDone = 0;
        bool finished = false;
        std::vector<std::string> pages;
    } listener;
    const RunResult result = plan.Run(listener);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.listed, 3);
    EXPECT_EQ(result.filesProcessed, 2);
    // A cancelled run still ends with a snapshot marked finished, as each Update overwrites the
    // value before it.
    EXPECT_TRUE(listener.finished);
    EXPECT_EQ(listener.pages, (std::vector<std::string>{dir_ / "in/a.tif 0", dir_ / "in/a.tif 1",
                                                        dir_ / "in/b.tif 0", dir_ / "in/b.tif 1"}));
    EXPECT_FALSE(fs::exists(dir_ / "out/aa.tif"));
    EXPECT_FALSE(fs::exists(dir_ / "out/c.tif"));
}

}  // namespace
}  // namespace marvane
