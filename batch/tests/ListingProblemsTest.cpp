// Folders and files that cannot be listed are named, counted and make the run a failure,
// instead of their files being left out without a word.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "batch/plan/FileList.h"
#include "batch/plan/RunPlan.h"
#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"
#include "batch/tests/DeepTree.h"
#include "batch/tests/TestFolder.h"
#include "batch/tests/TinyTiff.h"
#include "batch/text/RunSummary.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using testing::DeepTree;
using testing::TestFolder;
using testing::TinyPage;
using testing::WriteTinyTiff;

class ListingProblemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "in");
        ASSERT_TRUE(WriteTinyTiff(dir_ / "in/a.tif", {TinyPage::Grey}, 120, 90));
        ASSERT_TRUE(WriteTinyTiff(dir_ / "deep.tif", {TinyPage::Grey}, 120, 90));
    }

    TestFolder dir_;
};

// A folder below a path too long to open: named with the system's reason when it is searched,
// and only then.
TEST_F(ListingProblemsTest, AFolderTooDeepToOpenIsNamed) {
    DeepTree deep(dir_ / "in", dir_ / "deep.tif", "b.tif");
    ASSERT_TRUE(deep.Made());

    ListingProblems problems;
    const FileList list = BuildFileList(dir_ / "in/*.tif", true, &problems);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].path, dir_ / "in/a.tif");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].path.rfind(dir_ / "in/" + DeepTree::FirstFolder() + "/", 0), 0u);
    EXPECT_GT(problems[0].path.size(), size_t{PATH_MAX});
    EXPECT_EQ(problems[0].reason, "file name too long");

    problems.clear();
    EXPECT_EQ(BuildFileList(dir_ / "in/*.tif", false, &problems).size(), 1u);
    EXPECT_TRUE(problems.empty());

    // Through a whole run: named first among the run's end notices, counted in its summary.
    RunOptions options;
    options.inputSpec = dir_ / "in/*.tif";
    options.outputFolder = dir_ / "out/";
    options.recurse = true;
    RunListener progress;  // hears nothing it keeps
    const RunResult result = RunBatch(options, progress);
    EXPECT_EQ(result.filesProcessed, 1);
    ASSERT_EQ(result.notListed.size(), 1u);
    const std::vector<std::string> notices = EndNotices(result);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("could not list " + dir_ / "in/d", 0), 0u) << notices[0];
    EXPECT_NE(notices[0].find(": file name too long; what it holds was not processed"),
              std::string::npos);
    EXPECT_NE(SummaryLine(result, "").find("0 failed, 1 folder or file could not be listed; "),
              std::string::npos)
        << SummaryLine(result, "");
}

// A folder the user may not read is named; one that is not there holds nothing and is no problem.
TEST_F(ListingProblemsTest, AFolderWithoutPermissionIsNamedAMissingOneIsNot) {
    ListingProblems problems;
    EXPECT_TRUE(BuildFileList(dir_ / "missing/*.tif", true, &problems).empty());
    EXPECT_TRUE(problems.empty());

    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    fs::create_directories(dir_ / "in/locked");
    ASSERT_TRUE(WriteTinyTiff(dir_ / "in/locked/b.tif", {TinyPage::Grey}, 120, 90));
    ::chmod((dir_ / "in/locked").c_str(), 0);
    const FileList list = BuildFileList(dir_ / "in/*.tif", true, &problems);
    ::chmod((dir_ / "in/locked").c_str(), 0755);
    EXPECT_EQ(list.size(), 1u);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].path, dir_ / "in/locked/");
    EXPECT_EQ(problems[0].reason, "permission denied");
}

}  // namespace
}  // namespace marvane
