// The folders a run opens, as the system sees it: the input tree is listed once, whatever the
// checks made before the run ask of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "batch/tests/TestFolder.h"
#include "batch/tests/TinyTiff.h"
#include "cli/tests/ProgramRun.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using testing::TestFolder;
using testing::TinyPage;

// How often each folder below in/ was opened for listing, from an strace record of open calls.
std::map<std::string, int> InputFoldersOpened(const std::string& trace) {
    std::map<std::string, int> opened;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("O_DIRECTORY") == std::string::npos) continue;
        const size_t begin = line.find('"');
        const size_t end = begin == std::string::npos ? begin : line.find('"', begin + 1);
        if (end == std::string::npos) continue;
        const std::string path = line.substr(begin + 1, end - begin - 1);
        if (path.rfind("in/", 0) == 0) ++opened[path];
    }
    return opened;
}

TEST(TracedRun, OpensEachFolderOfTheInputTreeOnce) {
    const char* bin = std::getenv("MARVANE_BIN_DIR");
    ASSERT_NE(bin, nullptr) << "run through ctest, which sets MARVANE_BIN_DIR";
    TestFolder dir;
    // The leak checker of a sanitized build cannot work under a tracer; the run's own checks do.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    if (testing::RunProgram(dir.root(), "strace", {"-o", "/dev/null", "true"}).status != 0) {
        if (std::getenv("CI")) FAIL() << "strace cannot run here";
        GTEST_SKIP() << "strace is missing or may not trace here: the folders a run opens are "
                        "not counted";
    }
    const std::vector<std::string> folders = {"in/", "in/sub/", "in/sub/deeper/", "in/other/"};
    for (const std::string& folder : folders) {
        fs::create_directories(dir / folder);
        ASSERT_TRUE(testing::WriteTinyTiff(dir / (folder + "a.tif"), {TinyPage::Grey}));
    }

    // Recursing with a log and overwriting into a folder below the inputs asks every question
    // there is before a run: the input folder, the inputs replaced, the log's place.
    const testing::ProgramRun run =
        testing::RunProgram(dir.root(), "strace",
                            {"-f", "-qq", "-e", "trace=open,openat", "-o", "trace.txt",
                             std::string(bin) + "/marvane-cli", "-q", "-r", "--overwrite", "--log",
                             "run.log", "in/*.tif", "in/cleaned/"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir / "in/cleaned/a.tif"));

    std::map<std::string, int> expected;
    for (const std::string& folder : folders) expected[folder] = 1;
    expected["in/cleaned/"] = 1;  // made by the run, and looked through for its old temporary files
    EXPECT_EQ(InputFoldersOpened(testing::ReadText(dir / "trace.txt")), expected);
}

}  // namespace
}  // namespace marvane
