#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "batch/Batch.h"
#include "batch/tests/TestFolder.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using testing::CurrentFolder;
using testing::ReadText;
using testing::TestFolder;
using testing::WriteText;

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
    CreateFolderPath(dir / "x//y", false);
    EXPECT_TRUE(fs::is_directory(dir / "x/y"));
}

TEST(CreateFolderPath, BareFileNameCreatesNothingAndRelativePathsStayInTheCurrentFolder) {
    TestFolder dir;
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
    EXPECT_TRUE(PrepareLogFile(""));
}

TEST(LogMessage, AppendsLinesInOrderAndKeepsLongPathsWhole) {
    TestFolder dir;
    const std::string log = dir / "log.txt";
    const std::string longPath = dir.root().string() + "/" + std::string(400, 'p') + ".tif";
    LogMessage(log, "Starting file: %s\n", longPath.c_str());
    LogMessage(log, "Processed %d images in %s\n", 3, longPath.c_str());
    EXPECT_EQ(ReadText(log),
              "Starting file: " + longPath + "\nProcessed 3 images in " + longPath + "\n");
}

TEST(LogMessage, EmptyPathWritesNothingAndAnUnopenableLogLosesTheLineQuietly) {
    TestFolder dir;
    CurrentFolder here(dir.root());
    LogMessage("", "Starting file: %s\n", "a.tif");
    LogMessage(dir / "missing/log.txt", "Starting file: %s\n", "a.tif");
    EXPECT_TRUE(fs::is_empty(dir.root()));
}

TEST(LogMessage, UsesOnlyTheFirst980CharactersOfTheFormat) {
    TestFolder dir;
    const std::string log = dir / "log.txt";
    const std::string format = std::string(1000, 'x');
    LogMessage(log, "%s", format.c_str());  // the value is not cut
    LogMessage(log, format.c_str(), 0);     // the format is
    EXPECT_EQ(ReadText(log), format + std::string(980, 'x'));
}

}  // namespace
}  // namespace marvane
