/*
 * Runs a FileProcessor over tiny TIFF files in a temporary folder and checks the outcome returned,
 * the text of the log and what is left on disk. The rule behind many of the tests is that an
 * output grows under a temporary name and takes its real name only when complete, so a failure
 * leaves an old output or the input as it was. YieldProbe looks at the disk while a file is being
 * processed; TemporaryFilesIn looks for leftovers afterwards. The fixture supplies the paths, but
 * tests that need an input make the in folder themselves.
 */
#include "batch/FileProcessor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/FileList.h"
#include "batch/tests/TestFolder.h"
#include "batch/tests/TinyTiff.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using testing::CountTiffPages;
using testing::ReadText;
using testing::TestFolder;
using testing::TinyPage;
using testing::WriteText;
using testing::WriteTinyTiff;

// Calls a check at every yield, i.e. in the middle of the work.
class YieldProbe : public BatchProgress {
public:
    explicit YieldProbe(std::function<void()> check) : check_(std::move(check)) {}
    void SetInputFileCount(int) override {}
    void SetCurrentFile(const std::string&) override {}
    void SetFilesProcessed(int) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPosition(int) override {}
    // Runs the check inside the processor's own call, so the work stands still meanwhile. The
    // check must not be empty, as calling an empty std::function throws.
    void Yield() override { check_(); }

private:
    std::function<void()> check_;
};

// Looks through subfolders too. The folder must exist, or the iterator throws.
std::vector<std::string> TemporaryFilesIn(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (IsTemporaryOutputName(entry.path().filename().string())) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

class FileProcessorTest : public ::testing::Test {
protected:
    // Reads the file anew at each call, so a probe can follow the log during the work.
    std::string Log() const { return ReadText(log_); }

    // Members are initialised in the order declared: dir_ has to come before the paths built from
    // it, and log_ before processor_, which is given its value.
    TestFolder dir_;
    std::string log_ = dir_ / "log.txt";
    std::string input_ = dir_ / "in/scan.tif";
    std::string output_ = dir_ / "out/scan.tif";
    FileProcessor processor_{log_, BorderSettings{}};
};

TEST_F(FileProcessorTest, ExistingOutputIsSkippedWithOverwriteOffWithoutOpeningTheInput) {
    WriteText(output_, "old output");
    // The input does not exist: opening it would fail the file.
    EXPECT_EQ(processor_.Process(dir_ / "in/missing.tif", output_, false), FileOutcome::Skipped);
    // A skipped file gets this one line and no "Starting file", as the decision falls before any
    // work.
    EXPECT_EQ(Log(), "Skipping file that exists: " + output_ + "\n");
    EXPECT_EQ(ReadText(output_), "old output");
}

TEST_F(FileProcessorTest, ExistingOutputIsReplacedWithOverwriteOn) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey}));
    WriteText(output_, "old output");
    EXPECT_TRUE(processor_.ProcessFile(input_, output_, true));
    EXPECT_EQ(CountTiffPages(output_), 1);
    EXPECT_EQ(Log(), "Starting file: " + input_ + "\nProcessed 1 images in " + input_ + "\n");
}

TEST_F(FileProcessorTest, ClosingLineCountsEveryDirectoryOfTheInput) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey, TinyPage::Undecodable, TinyPage::Grey}));
    EXPECT_EQ(processor_.Process(input_, output_, false), FileOutcome::Processed);
    // The count is of pages met, not written: three here, though the output below holds two.
    EXPECT_EQ(Log(), "Starting file: " + input_ + "\nProcessed 3 images in " + input_ + "\n");
    EXPECT_EQ(CountTiffPages(output_), 2);  // the page that cannot be decoded is left out
    EXPECT_TRUE(TemporaryFilesIn(dir_.root()).empty());
}

TEST_F(FileProcessorTest, InputThatCannotBeOpenedFailsBeforeAnyOutputFolderIsMade) {
    const std::string notTiff = dir_ / "notes.tif";
    WriteText(notTiff, "plain text, not a TIFF file");
    // One input is missing and the other exists but is no TIFF file; both must end in the same
    // outcome and the same log line.
    for (const std::string& input : {dir_ / "missing.tif", notTiff}) {
        EXPECT_EQ(processor_.Process(input, dir_ / "out/sub/x.tif", true), FileOutcome::OpenFailed);
    }
    // '/' binds tighter than '+', so each path is complete before it is joined to the text.
    EXPECT_EQ(Log(), "Unable to open file: " + dir_ / "missing.tif" + "\nUnable to open file: " +
                         notTiff + "\n");
    // Shows the order of steps: the input is opened before the output's folders are made, so a bad
    // input leaves no empty folders.
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(FileProcessorTest, OutputThatCannotBeCreatedFailsAndLeavesNothingBehind) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey}));
    // A regular file cannot hold entries, so neither the folder nor a temporary file in it can be
    // made. That fails before the pages are begun, hence no "Starting file" in the log.
    WriteText(dir_ / "blocker", "a file where the output folder should be");
    const std::string blocked = dir_ / "blocker/scan.tif";
    EXPECT_FALSE(processor_.ProcessFile(input_, blocked, true));
    EXPECT_EQ(Log(), "Unable to create file: " + blocked + "\n");
    EXPECT_TRUE(TemporaryFilesIn(dir_.root()).empty());
}

TEST_F(FileProcessorTest, ReadOnlyOutputIsNotReplaced) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey}));
    WriteText(output_, "protected");
    fs::permissions(output_, fs::perms::owner_read);
    // Renaming over a file needs write permission on its folder, not on the file, so the rename
    // alone would replace a read-only output. The refusal has to come from a look at the output
    // itself.
    EXPECT_EQ(processor_.Process(input_, output_, true), FileOutcome::CreateFailed);
    EXPECT_EQ(ReadText(output_), "protected");
    EXPECT_EQ(Log(), "Unable to create file: " + output_ + "\n");
    fs::permissions(output_, fs::perms::owner_all);
}

TEST_F(FileProcessorTest, OutputAppearsOnlyWhenCompleteAndAnOldOneStaysUntilThen) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey, TinyPage::Grey}));
    WriteText(output_, "old output");
    const std::string fresh = dir_ / "out/fresh.tif";
    // The first target has an old output that must stay readable during the work; the second must
    // not appear at all before it is complete.
    for (const std::string& target : {output_, fresh}) {
        SCOPED_TRACE(target);
        const std::string before = fs::exists(target) ? ReadText(target) : "";
        int checks = 0;
        YieldProbe probe([&] {
            // Once the closing line is logged the new output may be in place, so a yield after
            // that is not held to the old state.
            if (Log().find("Processed 2 images") != std::string::npos) return;  // done
            ++checks;
            EXPECT_EQ(fs::exists(target) ? ReadText(target) : "", before);
            // The temporary file lies in the target's own folder, which keeps the final rename
            // within one file system.
            EXPECT_EQ(TemporaryFilesIn(dir_ / "out").size(), 1u);
        });
        FileProcessor processor(log_, BorderSettings{}, nullptr, &probe);
        EXPECT_EQ(processor.Process(input_, target, true), FileOutcome::Processed);
        // Without this, a processor that never yielded would pass, as the expectations inside the
        // probe would not run.
        EXPECT_GT(checks, 2);
        EXPECT_EQ(CountTiffPages(target), 2);
        EXPECT_TRUE(TemporaryFilesIn(dir_.root()).empty());
        // The probe searches the whole log for the closing line. One left from the first target
        // could silence the checks for the second, so each target starts without a log.
        fs::remove(log_);
    }
}

TEST_F(FileProcessorTest, OutputNamingAFolderFailsAfterWritingAndLeavesTheFolderAlone) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey}));
    // Writing a file below output_ turns output_ itself into a folder, which a finished file
    // cannot replace by rename.
    WriteText(output_ + "/keep.txt", "inside");
    EXPECT_EQ(processor_.Process(input_, output_, true), FileOutcome::CreateFailed);
    // "Starting file" is there this time, as the failure comes only when the finished file is to
    // take its name.
    EXPECT_EQ(Log(), "Starting file: " + input_ + "\nUnable to create file: " + output_ + "\n");
    EXPECT_EQ(ReadText(output_ + "/keep.txt"), "inside");
    EXPECT_TRUE(TemporaryFilesIn(dir_.root()).empty());
}

TEST_F(FileProcessorTest, InputIsKeptWhenItsOwnOutputWouldLoseAPage) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey, TinyPage::Undecodable, TinyPage::Grey}));
    const std::string before = ReadText(input_);
    // The same three pages are Processed when the output is another file, because the input still
    // holds the page left out. In place, that page would be lost.
    EXPECT_EQ(processor_.Process(input_, input_, true), FileOutcome::InputKept);
    EXPECT_EQ(ReadText(input_), before);
    // The log words this like an output that cannot be created; only the outcome InputKept tells
    // the two apart.
    EXPECT_EQ(Log(), "Starting file: " + input_ + "\nUnable to create file: " + input_ + "\n");
    EXPECT_TRUE(TemporaryFilesIn(dir_.root()).empty());
}

TEST_F(FileProcessorTest, LeftoverTemporaryFileIsNotTakenForTheOutput) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey}));
    const std::string leftover = dir_ / ("out/" + TemporaryOutputName("scan.tif"));
    WriteText(leftover, "half-written by a killed run");
    // Overwrite is off, so taking the leftover for the output would give Skipped.
    EXPECT_EQ(processor_.Process(input_, output_, false), FileOutcome::Processed);
    EXPECT_TRUE(fs::exists(output_));
}

TEST_F(FileProcessorTest, OutputWithTheLongestNameTheFileSystemTakesCanBeWritten) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey}));
    // 251 + 4 = 255 bytes, the usual limit for a name. The output itself fits, so the test fails
    // if the temporary name used on the way is any longer.
    const std::string longest = dir_ / ("out/" + std::string(251, 'n') + ".tif");
    EXPECT_EQ(processor_.Process(input_, longest, false), FileOutcome::Processed);
    EXPECT_EQ(CountTiffPages(longest), 1);
}

TEST_F(FileProcessorTest, EmptyLogPathWritesNoLog) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey}));
    FileProcessor silent("", BorderSettings{});
    EXPECT_TRUE(silent.ProcessFile(input_, output_, false));
    EXPECT_TRUE(fs::exists(output_));
    // The fixture's processor_ was given this path as well, so this also shows that a processor
    // makes no log until it is used.
    EXPECT_FALSE(fs::exists(log_));
}

}  // namespace
}  // namespace marvane
