// One file through the run, the way every file of a run goes: the skip rule, opening, the page
// loop, and the output put in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch/output/OutputNames.h"
#include "batch/plan/FileList.h"
#include "batch/run/OrderedRun.h"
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

// Calls a check whenever the run tells of its progress or of a page, i.e. in the middle of the
// work.
class ProgressProbe : public RunListener {
public:
    // Without a check the probe only listens. The callbacks test for this because calling an empty
    // std::function throws.
    explicit ProgressProbe(std::function<void()> check = {}) : check_(std::move(check)) {}
    void Update(const RunSnapshot&) override {
        if (check_) check_();
    }
    void PageDone(const PageRecord&) override {
        if (check_) check_();
    }

private:
    std::function<void()> check_;
};

// Searches all levels below the folder, since temporary files may be left in sub-folders. The
// folder must exist, or the iterator throws.
std::vector<std::string> TemporaryFilesIn(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (IsTemporaryOutputName(entry.path().filename().string())) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// A run of one file has it done (processed or skipped; the log says which) or stops at it.
bool Done(const RunResult& result) {
    // A skipped file counts as succeeded too, so tests that care about the difference also compare
    // the log.
    return result.succeeded == 1 && !result.stoppedOnFailure && !result.cancelled;
}

::testing::AssertionResult StoppedWith(const RunResult& result, FileOutcome why) {
    // Checked first because the failure reason is looked at only for a run that stopped; the
    // message then says which of the two expectations was missed.
    if (!result.stoppedOnFailure) return ::testing::AssertionFailure() << "the run did not stop";
    if (result.failure != why) {
        return ::testing::AssertionFailure() << "stopped for " << static_cast<int>(result.failure);
    }
    return ::testing::AssertionSuccess();
}

class OneFileRunTest : public ::testing::Test {
protected:
    // Sends a single input and output pair through RunFiles. The log path is read from the fixture
    // at each call, so a test can change it beforehand, and several calls in one test add to the
    // same log.
    RunResult Run(const std::string& input, const std::string& output, bool overwrite,
                  RunListener* progress = nullptr) {
        RunOptions options;
        options.logFilePath = logFilePath_;
        options.overwrite = overwrite;
        ProgressProbe quiet;
        return RunFiles({{input, output}}, options, progress ? *progress : quiet);
    }
    std::string Log() const { return ReadText(log_); }

    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order of their declaration.
    TestFolder dir_;
    std::string log_ = dir_ / "log.txt";
    // Kept apart from log_ so that a test can turn logging off and still look for a file at the
    // usual place.
    std::string logFilePath_ = log_;
    std::string input_ = dir_ / "in/scan.tif";
    std::string output_ = dir_ / "out/scan.tif";
};

TEST_F(OneFileRunTest, ExistingOutputIsSkippedWithOverwriteOffWithoutOpeningTheInput) {
    WriteText(output_, "old output");
    // The input does not exist: opening it would fail the file.
    EXPECT_TRUE(Done(Run(dir_ / "in/missing.tif", output_, false)));
    // The whole log is compared, so an attempt to open the missing input would show up as an extra
    // line.
    EXPECT_EQ(Log(), "Skipping file that exists: " + output_ + "\n");
    EXPECT_EQ(ReadText(output_), "old output");
}

TEST_F(OneFileRunTest, ExistingOutputIsReplacedWithOverwriteOn) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey}));
    WriteText(output_, "old output");
    EXPECT_TRUE(Done(Run(input_, output_, true)));
    EXPECT_EQ(CountTiffPages(output_), 1);
    EXPECT_EQ(Log(), "Starting file: " + input_ + "\nProcessed 1 images in " + input_ + "\n");
}

TEST_F(OneFileRunTest, ClosingLineCountsEveryDirectoryOfTheInput) {
    fs::create_directories(dir_ / "in");
    // The page that cannot be decoded stands between two good ones, which shows that the loop goes
    // on after it and still counts it.
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey, TinyPage::Undecodable, TinyPage::Grey}));
    EXPECT_TRUE(Done(Run(input_, output_, false)));
    EXPECT_EQ(Log(), "Starting file: " + input_ + "\nProcessed 3 images in " + input_ + "\n");
    // The page that cannot be decoded is copied through as it is stored, not cropped.
    EXPECT_EQ(CountTiffPages(output_), 3);
    EXPECT_TRUE(TemporaryFilesIn(dir_.root()).empty());
}

TEST_F(OneFileRunTest, InputThatCannotBeOpenedFailsBeforeAnyOutputFolderIsMade) {
    const std::string notTiff = dir_ / "notes.tif";
    WriteText(notTiff, "plain text, not a TIFF file");
    for (const std::string& input : {dir_ / "missing.tif", notTiff}) {
        EXPECT_TRUE(StoppedWith(Run(input, dir_ / "out/sub/x.tif", true), FileOutcome::OpenFailed));
    }
    // Both runs logged to the same file, one line each, for a missing file and for one that is no
    // TIFF. Neither has a starting line, because that is logged only after the input has been
    // opened.
    EXPECT_EQ(Log(), "Unable to open file: " + dir_ / "missing.tif" +
                         "\nUnable to open file: " + notTiff + "\n");
    // Holds even with overwrite on: the input is opened before out/sub is made, so a bad input
    // leaves no empty folders.
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(OneFileRunTest, OutputThatCannotBeCreatedFailsAndLeavesNothingBehind) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey}));
    WriteText(dir_ / "blocker", "a file where the output folder should be");
    const std::string blocked = dir_ / "blocker/scan.tif";
    EXPECT_FALSE(Done(Run(input_, blocked, true)));
    // There is no starting line here either, so the output is tried before the file is announced
    // in the log.
    EXPECT_EQ(Log(), "Unable to create file: " + blocked + "\n");
    EXPECT_TRUE(TemporaryFilesIn(dir_.root()).empty());
}

TEST_F(OneFileRunTest, ReadOnlyOutputIsNotReplaced) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey}));
    WriteText(output_, "protected");
    // Renaming a finished file over this one would need write permission on the folder only, not
    // on the file, so the run has to respect the protection by itself.
    fs::permissions(output_, fs::perms::owner_read);
    EXPECT_TRUE(StoppedWith(Run(input_, output_, true), FileOutcome::CreateFailed));
    EXPECT_EQ(ReadText(output_), "protected");
    EXPECT_EQ(Log(), "Unable to create file: " + output_ + "\n");
    fs::permissions(output_, fs::perms::owner_all);
}

TEST_F(OneFileRunTest, OutputAppearsOnlyWhenCompleteAndAnOldOneStaysUntilThen) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey, TinyPage::Grey}));
    WriteText(output_, "old output");
    const std::string fresh = dir_ / "out/fresh.tif";
    // The first target already holds an old output and the second does not exist yet. Both must
    // look unchanged until the work is done.
    for (const std::string& target : {output_, fresh}) {
        SCOPED_TRACE(target);
        const std::string before = fs::exists(target) ? ReadText(target) : "";
        int checks = 0;
        ProgressProbe probe([&] {
            // Once the closing line is logged, the new output may already be in place, so
            // comparing with the old state would no longer be right.
            if (Log().find("Processed 2 images") != std::string::npos) return;  // done
            ++checks;
            EXPECT_EQ(fs::exists(target) ? ReadText(target) : "", before);
            // The run tells of the file as it begins, before its output is begun.
            const bool begun = Log().find("Starting file") != std::string::npos;
            // One temporary file from the starting line on, beside the target in the output
            // folder; none before it.
            EXPECT_EQ(TemporaryFilesIn(dir_ / "out").size(), begun ? 1u : 0u);
        });
        EXPECT_TRUE(Done(Run(input_, target, true, &probe)));
        // Makes sure the probe really looked during the work; with no callbacks the checks inside
        // it would pass unseen.
        EXPECT_GT(checks, 2);
        EXPECT_EQ(CountTiffPages(target), 2);
        EXPECT_TRUE(TemporaryFilesIn(dir_.root()).empty());
        // The second pass needs an empty log. The closing line of the first would make the probe
        // return at once and check nothing.
        fs::remove(log_);
    }
}

TEST_F(OneFileRunTest, OutputNamingAFolderFailsBeforeStartingAndLeavesTheFolderAlone) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey}));
    // The extra path part makes the output path itself a folder with a file in it.
    WriteText(output_ + "/keep.txt", "inside");
    EXPECT_TRUE(StoppedWith(Run(input_, output_, true), FileOutcome::CreateFailed));
    EXPECT_EQ(Log(), "Unable to create file: " + output_ + "\n");
    EXPECT_EQ(ReadText(output_ + "/keep.txt"), "inside");
    EXPECT_TRUE(TemporaryFilesIn(dir_.root()).empty());
}

TEST_F(OneFileRunTest, InputIsKeptWhenItsOwnOutputWouldLoseAPage) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey, TinyPage::Undecodable, TinyPage::Grey}));
    const std::string before = ReadText(input_);
    // Input and output are the same path. The same three pages are accepted when the output is
    // another file, since the original then remains; here replacing it would destroy the only
    // copy.
    EXPECT_TRUE(StoppedWith(Run(input_, input_, true), FileOutcome::InputKept));
    EXPECT_EQ(ReadText(input_), before);
    // Unlike the other create failures, this one comes after the starting line, because the page
    // is found undecodable only while the pages are being worked on.
    EXPECT_EQ(Log(), "Starting file: " + input_ + "\nUnable to create file: " + input_ + "\n");
    EXPECT_TRUE(TemporaryFilesIn(dir_.root()).empty());
}

TEST_F(OneFileRunTest, LeftoverTemporaryFileIsNotTakenForTheOutput) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey}));
    const std::string leftover = dir_ / ("out/" + TemporaryOutputName("scan.tif"));
    WriteText(leftover, "half-written by a killed run");
    // Overwrite is off, so the run would skip the file if it took the leftover for an existing
    // output.
    EXPECT_TRUE(Done(Run(input_, output_, false)));
    EXPECT_TRUE(fs::exists(output_));
}

TEST_F(OneFileRunTest, OutputWithTheLongestNameTheFileSystemTakesCanBeWritten) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey}));
    // 251 + 4 = 255 bytes, the usual limit for one name. A temporary name made by adding to the
    // output's name would be too long to create.
    const std::string longest = dir_ / ("out/" + std::string(251, 'n') + ".tif");
    EXPECT_TRUE(Done(Run(input_, longest, false)));
    EXPECT_EQ(CountTiffPages(longest), 1);
}

TEST_F(OneFileRunTest, EmptyLogPathWritesNoLog) {
    fs::create_directories(dir_ / "in");
    ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey}));
    // Clears only the path given to the run; log_ still names the place where no file may appear.
    logFilePath_.clear();
    EXPECT_TRUE(Done(Run(input_, output_, false)));
    EXPECT_TRUE(fs::exists(output_));
    EXPECT_FALSE(fs::exists(log_));
}

}  // namespace
}  // namespace marvane
