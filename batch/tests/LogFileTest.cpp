/*
 * Exercises log handling around a batch run, from making the folders a log path needs, through
 * clearing an old log and checking the path against the planned inputs and outputs, to appending
 * lines. The tests judge results by return values and by what is then on disk, each in a
 * TestFolder of its own. Their calls follow the order a log needs: the folders must exist before a
 * line can be appended, because appending does not make them. Process-wide state, such as the file
 * size limit, is changed only around the calls that need it.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "batch/log/LogFile.h"
#include "batch/output/OutputPath.h"
#include "batch/plan/RunPlan.h"
#include "batch/run/RunOptions.h"
#include "batch/tests/TestFolder.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using testing::CurrentFolder;
using testing::ReadText;
using testing::TestFolder;
using testing::WriteText;

// The second argument tells whether the last part of the path is a file name; with true, c.tif is
// left out and creation stops at a/b.
TEST(CreateFolderPath, CreatesEachFolderOfAFilePathButNotTheFile) {
    TestFolder dir;
    CreateFolderPath(dir / "a/b/c.tif", true);
    EXPECT_TRUE(fs::is_directory(dir / "a/b"));
    EXPECT_FALSE(fs::exists(dir / "a/b/c.tif"));
}

TEST(CreateFolderPath, FolderPathWithTrailingSeparatorCreatesTheSameFolders) {
    TestFolder dir;
    CreateFolderPath(dir / "a/b/", false);
    EXPECT_TRUE(fs::is_directory(dir / "a/b"));
    // The empty part between the two separators is passed over, so this gives x/y.
    CreateFolderPath(dir / "x//y", false);
    EXPECT_TRUE(fs::is_directory(dir / "x/y"));
}

TEST(CreateFolderPath, BareFileNameCreatesNothingAndRelativePathsStayInTheCurrentFolder) {
    TestFolder dir;
    // Relative paths resolve against the process's current folder, so it has to be the test folder
    // before the calls below.
    CurrentFolder here(dir.root());
    CreateFolderPath("c.tif", true);
    EXPECT_TRUE(fs::is_empty(dir.root()));
    CreateFolderPath("out/2005/page.tif", true);
    EXPECT_TRUE(fs::is_directory(dir / "out/2005"));
}

TEST(CreateFolderPath, GoesOnPastAFolderThatCannotBeMade) {
    TestFolder dir;
    WriteText(dir / "file", "x");
    CreateFolderPath(dir / "file/sub/page.tif", true);  // "file" is a file: nothing below it
    EXPECT_FALSE(fs::exists(dir / "file/sub"));
    CreateFolderPath(dir / "ok/sub/page.tif", true);
    EXPECT_TRUE(fs::is_directory(dir / "ok/sub"));
}

TEST(PrepareLogFile, CreatesTheFoldersAndRemovesAnOldLog) {
    TestFolder dir;
    const std::string log = dir / "logs/2024/run.txt";
    // Success leaves no file behind, not even an empty one; the log comes into being with its
    // first line.
    EXPECT_TRUE(PrepareLogFile(log));
    EXPECT_TRUE(fs::is_directory(dir / "logs/2024"));
    EXPECT_FALSE(fs::exists(log));

    WriteText(log, "Starting file: old\n");
    EXPECT_TRUE(PrepareLogFile(log));
    EXPECT_FALSE(fs::exists(log));
}

TEST(PrepareLogFile, FailsWhenTheFileCannotBeCreated) {
    TestFolder dir;
    fs::create_directories(dir / "taken.txt");  // a folder where the log should go
    EXPECT_FALSE(PrepareLogFile(dir / "taken.txt"));
    WriteText(dir / "plain", "x");
    EXPECT_FALSE(PrepareLogFile(dir / "plain/run.txt"));
    // An empty path means that no log is wanted, which counts as success, just as it does for
    // LogMessage.
    EXPECT_TRUE(PrepareLogFile(""));
}

// Whatever stands at a log path that is not a regular file is refused and left as it was.
TEST(PrepareLogFile, NeverEmptiesOrRemovesAnythingButARegularFile) {
    TestFolder dir;
    WriteText(dir / "target.tif", "precious");
    fs::create_symlink(dir / "target.tif", dir / "link.txt");
    fs::create_symlink(dir / "nowhere.txt", dir / "dangling.txt");
    // Opening a pipe for writing normally waits for a reader, and there is none here, so a plain
    // open would hang the test.
    ASSERT_EQ(mkfifo((dir / "fifo.txt").c_str(), 0644), 0);
    for (const std::string& path :
         {dir / "link.txt", dir / "dangling.txt", dir / "fifo.txt", std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        // symlink_status looks at the link itself; following it would report the target's type and
        // hide that a link had been replaced.
        const fs::file_status before = fs::symlink_status(path);
        EXPECT_FALSE(PrepareLogFile(path));  // and a pipe does not block
        EXPECT_EQ(fs::symlink_status(path).type(), before.type());
    }
    EXPECT_EQ(ReadText(dir / "target.tif"), "precious");
    // Opening the dangling link for writing could have created its target, so the target must
    // still be absent.
    EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
}

struct LogProblemCase {
    const char* name;
    const char* log;         // below the test folder; "/dev/null" as it is
    const char* reasonPart;  // empty: the log is fine
    // Becomes createSubFolders: in/sub/b.tif goes to out/sub/b.tif when true and to out/b.tif when
    // false, which changes the log paths that collide.
    bool mirror = false;
};

// The run lists in/a.tif, in/c.tif and in/sub/b.tif into out/; the log must harm none of them.
TEST(RunPlanLogProblem, RefusesAPathThatWouldHarmTheRunOrIsNoFile) {
    const LogProblemCase cases[] = {
        {"fresh file", "logs/run.txt", ""},
        {"old log", "old.txt", ""},
        {"input", "in/a.tif", "input files"},
        {"input in a sub-folder", "in/sub/b.tif", "input files"},
        {"input by another spelling", "in/sub/../a.tif", "input files"},
        {"output file", "out/a.tif", "output file of"},
        {"output of a nested input", "out/b.tif", "output file of"},
        {"mirrored output", "out/sub/b.tif", "output file of", true},
        {"folder of a mirrored output", "out/sub", "folder", true},
        {"output folder", "out", "output folder"},
        {"a folder", "in/sub", "folder"},
        {"ends with a separator", "logs/", "folder"},
        {"link to a file", "link.txt", "symbolic link"},
        {"link to the input", "inputlink.txt", "symbolic link"},
        {"device", "/dev/null", "not a regular file"},
        {"file an output links to", "linked.txt", "output file of"},
        // The review report writes into review/.
        {"the report's JSON", "review/report.json", "review report's folder"},
        {"the report's page", "review/index.html", "review report's folder"},
        {"a thumbnail", "review/thumbs/p000001.png", "review report's folder"},
        {"the report's folder", "review", "the review report's folder"},
        {"the report's folder by another spelling", "logs/../review/", "folder"},
        {"a folder of the report's folder", ".", "folder"},
        {"beside the report's folder", "review.log", ""},
    };
    TestFolder dir;
    WriteText(dir / "in/a.tif", "a");
    WriteText(dir / "in/sub/b.tif", "b");
    WriteText(dir / "old.txt", "old log");
    WriteText(dir / "elsewhere.txt", "x");
    fs::create_directories(dir / "out");
    fs::create_symlink(dir / "elsewhere.txt", dir / "link.txt");
    fs::create_symlink(dir / "in/a.tif", dir / "inputlink.txt");
    WriteText(dir / "in/c.tif", "c");
    WriteText(dir / "linked.txt", "an old log");
    fs::create_symlink(dir / "linked.txt", dir / "out/c.tif");
    for (const LogProblemCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.inputSpec = dir / "in/*.tif";
        options.outputFolder = dir / "out/";
        options.recurse = true;
        options.createSubFolders = c.mirror;
        options.logFilePath = c.log[0] == '/' ? std::string(c.log) : dir / c.log;
        const std::string problem = RunPlan(options).LogProblem(dir / "review/");
        // An empty string from LogProblem means the path is accepted; otherwise only a part of the
        // message is compared, so its full wording may change.
        if (c.reasonPart[0] == '\0') {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.reasonPart), std::string::npos) << problem;
        }
    }
    // Checked after all cases: asking about a path, even one that is refused or holds an old log,
    // must leave the files there unchanged.
    EXPECT_EQ(ReadText(dir / "in/a.tif"), "a");
    EXPECT_EQ(ReadText(dir / "old.txt"), "old log");
}

TEST(LogMessage, AppendsLinesInOrderAndKeepsLongPathsWhole) {
    TestFolder dir;
    const std::string log = dir / "log.txt";
    // The name is too long for common file systems, but it is only text to be logged and no such
    // file is made.
    const std::string longPath = dir.root().string() + "/" + std::string(400, 'p') + ".tif";
    LogMessage(log, "Starting file: %s\n", longPath.c_str());
    LogMessage(log, "Processed %d images in %s\n", 3, longPath.c_str());
    EXPECT_EQ(ReadText(log),
              "Starting file: " + longPath + "\nProcessed 3 images in " + longPath + "\n");
}

TEST(LogMessage, EmptyPathWritesNothingAndAnUnopenableLogIsAFailure) {
    TestFolder dir;
    CurrentFolder here(dir.root());
    EXPECT_TRUE(LogMessage("", "Starting file: %s\n", "a.tif"));
    // LogMessage does not create the missing folder; that is the work of PrepareLogFile
    // beforehand.
    EXPECT_FALSE(LogMessage(dir / "missing/log.txt", "Starting file: %s\n", "a.tif"));
    EXPECT_TRUE(fs::is_empty(dir.root()));
}

// A disk that fills up: the process may write only so many bytes to any file, and learns of
// it as a failed write, as on a full disk, instead of by a signal.
TEST(LogMessage, LineThatDoesNotFitOnTheDiskIsAFailure) {
    TestFolder dir;
    const std::string log = dir / "log.txt";
    const std::string path(600, 'p');
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The first line takes 15 + 600 + 1 = 616 bytes and fits. The second needs 22 + 600 + 1 = 623
    // more, 1239 in all, and runs past the limit. Only the soft limit is lowered, so it can be
    // raised again without privileges.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool first = LogMessage(log, "Starting file: %s\n", path.c_str());
    const bool second = LogMessage(log, "Processed %d images in %s\n", 1, path.c_str());
    // Limit and signal handler apply to the whole process, so both are put back before any
    // expectation can write output; the results wait in first and second until then.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
}

TEST(LogMessage, UsesOnlyTheFirst980CharactersOfTheFormat) {
    TestFolder dir;
    const std::string log = dir / "log.txt";
    const std::string format = std::string(1000, 'x');
    LogMessage(log, "%s", format.c_str());  // the value is not cut
    // Here the 1000 characters are the format itself, so 980 are written after the 1000 of the
    // call above, 1980 in all. No line end is added, and the unused 0 is ignored.
    LogMessage(log, format.c_str(), 0);     // the format is
    EXPECT_EQ(ReadText(log), format + std::string(980, 'x'));
}

}  // namespace
}  // namespace marvane
