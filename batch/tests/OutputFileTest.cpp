// The output file's life on its own, without a run: written under a temporary name, put in
// place only when whole, never over its own input when incomplete, nothing left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "batch/output/OutputFile.h"
#include "batch/output/OutputNames.h"
#include "batch/plan/FileList.h"
#include "batch/tests/RunRecorders.h"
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

// A page as a run hands it over: white 8-bit grey, no tags carried, kept as a raster.
PreparedPage GreyPage() {
    PreparedPage page;
    page.layout = {16, 12, 8, 1, 1 /* min-is-black */, 0};
    page.written = ChooseOutputLayout(page.layout, 1 /* no compression */, 16, 12);
    page.raster.width = 16;
    page.raster.height = 12;
    page.raster.pixels.assign(16 * 12, kWhitePixel);
    return page;
}

class MessageList : public TiffMessageSink {
public:
    void Report(const TiffReport& report) override { lines.push_back(testing::ReportLine(report)); }
    std::vector<std::string> lines;
};

class OutputFileTest : public ::testing::Test {
protected:
    std::vector<std::string> Temporaries() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir_.root())) {
            if (IsTemporaryOutputName(entry.path().filename().string())) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    }

    TestFolder dir_;
    std::string input_ = dir_ / "in/scan.tif";
    std::string output_ = dir_ / "out/deep/scan.tif";
    MessageList messages_;
};

TEST_F(OutputFileTest, WholeOutputAppearsOnlyWhenFinishedAndAnOldOneStaysUntilThen) {
    WriteText(dir_ / "out/old.tif", "old output");
    OutputFile output(&messages_);
    // One object serves output after output, as in a run.
    for (const std::string& target : {output_, dir_ / "out/old.tif"}) {
        SCOPED_TRACE(target);
        const bool existed = fs::exists(target);
        const std::string before = existed ? ReadText(target) : "";
        ASSERT_TRUE(output.Create(target));  // the missing folders are made
        for (int page = 0; page < 2; ++page) {
            EXPECT_TRUE(output.Append(GreyPage()));
            EXPECT_EQ(fs::exists(target), existed);
            if (existed) {
                EXPECT_EQ(ReadText(target), before);
            }
            const std::vector<std::string> temporaries = Temporaries();
            ASSERT_EQ(temporaries.size(), 1u);
            EXPECT_EQ(fs::path(temporaries[0]).parent_path(), fs::path(target).parent_path());
        }
        EXPECT_EQ(output.PagesAppended(), 2);
        EXPECT_EQ(output.Finish(input_, true), FileOutcome::Processed);
        EXPECT_EQ(CountTiffPages(target), 2);
        EXPECT_TRUE(Temporaries().empty());
    }
    EXPECT_TRUE(messages_.lines.empty());
}

TEST_F(OutputFileTest, OutputLetGoUnfinishedLeavesNothingBehind) {
    WriteText(output_, "old output");
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "abandoned");
        {
            OutputFile output(&messages_);
            ASSERT_TRUE(output.Create(output_));
            EXPECT_TRUE(output.Append(GreyPage()));
            if (!destroyed) output.Abandon();
        }
        EXPECT_EQ(ReadText(output_), "old output");
        EXPECT_TRUE(Temporaries().empty());
    }
}

TEST_F(OutputFileTest, OutputThatCannotBeCreatedLeavesNothingBehind) {
    WriteText(dir_ / "blocker", "a file where the output folder should be");
    WriteText(output_, "protected");
    fs::permissions(output_, fs::perms::owner_read);
    OutputFile output(&messages_);
    // A read-only output is refused even where its folder could be written, as by root. Why
    // is known where it failed.
    const struct {
        std::string target;
        CreateFailure failure;
    } cases[] = {
        {dir_ / "blocker/scan.tif", {CreateFailure::Step::Folder, dir_ / "blocker", EEXIST}},
        {output_, {CreateFailure::Step::ReadOnly, output_, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_FALSE(output.Create(c.target));
        EXPECT_EQ(output.Failure().step, c.failure.step);
        EXPECT_EQ(output.Failure().path, c.failure.path);
        EXPECT_EQ(output.Failure().error, c.failure.error);
        EXPECT_TRUE(Temporaries().empty());
    }
    EXPECT_EQ(ReadText(dir_ / "blocker"), "a file where the output folder should be");
    EXPECT_EQ(ReadText(output_), "protected");
    fs::permissions(output_, fs::perms::owner_all);
}

TEST_F(OutputFileTest, IncompleteOutputNeverReplacesItsOwnInput) {
    struct Case {
        const char* name;
        std::string output;  // written for input_
        bool complete;
        FileOutcome outcome;
        int pagesAfter;  // at the output's path afterwards
    };
    const Case cases[] = {
        {"own input, incomplete", input_, false, FileOutcome::InputKept, 3},
        {"own input by another spelling", dir_ / "in/./scan.tif", false, FileOutcome::InputKept, 3},
        {"own input, complete", input_, true, FileOutcome::Processed, 1},
        {"another file, incomplete", output_, false, FileOutcome::Processed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "in");
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "in");
        ASSERT_TRUE(WriteTinyTiff(input_, {TinyPage::Grey, TinyPage::Grey, TinyPage::Grey}));
        const std::string before = ReadText(input_);
        OutputFile output(&messages_);
        ASSERT_TRUE(output.Create(c.output));
        EXPECT_TRUE(output.Append(GreyPage()));
        EXPECT_EQ(output.Finish(input_, c.complete), c.outcome);
        EXPECT_EQ(CountTiffPages(c.output), c.pagesAfter);
        if (c.outcome == FileOutcome::InputKept) {
            EXPECT_EQ(ReadText(input_), before);
        }
        EXPECT_TRUE(Temporaries().empty());
    }
}

// What stands at the output's place and cannot take the file is found before anything is
// written, so that a run logs no "Starting file" for it.
TEST_F(OutputFileTest, PlaceThatCannotTakeTheOutputFailsAtCreationAndIsLeftAlone) {
    WriteText(output_ + "/keep.txt", "inside");  // a folder at the output's place
    const std::string fifo = dir_ / "out/fifo.tif";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        std::string target;
        CreateFailure::Step step;
    } cases[] = {
        {output_, CreateFailure::Step::FolderThere},
        {fifo, CreateFailure::Step::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        OutputFile output(&messages_);
        EXPECT_FALSE(output.Create(c.target));
        EXPECT_EQ(output.Failure().step, c.step);
        EXPECT_TRUE(Temporaries().empty());
    }
    EXPECT_EQ(ReadText(output_ + "/keep.txt"), "inside");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// Writes a one-page output to target through a fresh OutputFile; what Finish answers.
FileOutcome WriteOne(const std::string& target, bool replace, const std::string& input,
                     const std::function<void()>& beforeFinish = {}) {
    OutputFile output(nullptr);
    if (!output.Create(target, replace)) return FileOutcome::CreateFailed;
    EXPECT_TRUE(output.Append(GreyPage()));
    if (beforeFinish) beforeFinish();
    return output.Finish(input, true);
}

// A link at the output's place is written through: the file it points to gets the output and
// keeps its permissions, and the link stays a link.
TEST_F(OutputFileTest, LinkAtTheOutputIsWrittenThroughAndPermissionsAreKept) {
    const std::string target = dir_ / "elsewhere/real.tif";
    WriteText(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    fs::create_directories(dir_ / "out");
    const std::string link = dir_ / "out/scan.tif";
    fs::create_symlink(target, link);
    EXPECT_EQ(WriteOne(link, true, input_), FileOutcome::Processed);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(CountTiffPages(target), 1);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read);

    // A plain output replaced keeps its own, unusual, permissions too.
    const std::string plain = dir_ / "out/plain.tif";
    WriteText(plain, "old");
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write);
    EXPECT_EQ(WriteOne(plain, true, input_), FileOutcome::Processed);
    EXPECT_EQ(fs::status(plain).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write);
    EXPECT_TRUE(Temporaries().empty());
}

// Without overwriting, a file that appears at the output's place while the output is being
// written is kept and the output counts as skipped; with it, the file is replaced.
TEST_F(OutputFileTest, FileThatAppearsMeanwhileIsKeptUnlessReplacing) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "keep");
        const std::string target = dir_ / (replace ? "out/r.tif" : "out/k.tif");
        const FileOutcome outcome =
            WriteOne(target, replace, input_, [&] { WriteText(target, "appeared"); });
        EXPECT_EQ(outcome, replace ? FileOutcome::Processed : FileOutcome::Skipped);
        EXPECT_EQ(ReadText(target) == "appeared", !replace);
        EXPECT_TRUE(Temporaries().empty());
    }
}

struct RightsCase {
    const char* name;
    fs::perms perms;
    bool asOtherUser;  // the output belongs to root; the test writes as nobody
    bool replaced;
};

// Whether an output may be replaced is the system's answer for this user, and a file made
// read-only for everyone stays protected even from a user whom the system would let write.
TEST_F(OutputFileTest, ExistingOutputIsReplacedOnlyWithTheRightToWriteIt) {
    constexpr auto rw = fs::perms::owner_read | fs::perms::owner_write;
    constexpr auto r = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const RightsCase cases[] = {
        {"own writable file", rw, false, true},
        {"read-only for everyone", r, false, false},
        {"another user's file, writable by its owner", rw | fs::perms::others_read, true, false},
        {"another user's file, writable by all", rw | fs::perms::others_write, true, true},
    };
    const bool root = geteuid() == 0;
    for (const RightsCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asOtherUser && !root) {
            std::cout << "[ SKIPPED ] " << c.name << ": needs root to own a file and drop rights\n";
            continue;
        }
        fs::create_directories(dir_ / "out");
        fs::permissions(dir_ / "out", fs::perms::all);  // the folder itself is no obstacle
        const std::string target = dir_ / "out/scan.tif";
        WriteText(target, "old");
        fs::permissions(target, c.perms);
        bool replaced = false;
        if (c.asOtherUser) {
            // The attempt runs in a child process that gives up root for good.
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
                _exit(WriteOne(target, true, input_) == FileOutcome::Processed ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_NE(WEXITSTATUS(status), 3);
            replaced = WEXITSTATUS(status) == 0;
        } else {
            replaced = WriteOne(target, true, input_) == FileOutcome::Processed;
        }
        EXPECT_EQ(replaced, c.replaced);
        EXPECT_EQ(ReadText(target) == "old", !c.replaced);
        EXPECT_EQ(fs::status(target).permissions(), c.perms);
        fs::permissions(target, fs::perms::owner_all);
        fs::remove(target);
        EXPECT_TRUE(Temporaries().empty());
    }
}

// The first output made in a folder removes what killed runs of this host left there, and
// nothing of a run still going or of another host.
TEST_F(OutputFileTest, TemporaryFilesOfEndedRunsOnThisHostAreRemoved) {
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);

    const TemporaryWriter self = ThisWriter();
    const std::string otherHost = self.host == "0badf00d" ? "0badf00e" : "0badf00d";
    fs::create_directories(dir_ / "out");
    const std::string endedRun = dir_ / ("out/" + TemporaryOutputName("x.tif", {self.host, ended}));
    const std::string runningRun =
        dir_ / ("out/" + TemporaryOutputName("x.tif", {self.host, getppid()}));
    const std::string thisRun = dir_ / ("out/" + TemporaryOutputName("x.tif"));
    const std::string otherHostRun =
        dir_ / ("out/" + TemporaryOutputName("x.tif", {otherHost, ended}));
    const std::string olderName = dir_ / "out/.x.tif.0123456789ab.marvane-tmp";
    const std::string endedRunElsewhere =
        dir_ / ("other/" + TemporaryOutputName("x.tif", {self.host, ended}));
    for (const std::string& path :
         {endedRun, runningRun, thisRun, otherHostRun, olderName, endedRunElsewhere}) {
        WriteText(path, "left over");
    }
    EXPECT_EQ(WriteOne(output_.substr(0, output_.find("/deep/")) + "/scan.tif", true, input_),
              FileOutcome::Processed);
    EXPECT_FALSE(fs::exists(endedRun));
    for (const std::string& kept :
         {runningRun, thisRun, otherHostRun, olderName, endedRunElsewhere}) {
        EXPECT_TRUE(fs::exists(kept)) << kept;
    }
}

TEST_F(OutputFileTest, PageThatCannotBeWrittenIsReportedUnderTheOutputsName) {
    OutputFile output(&messages_);
    ASSERT_TRUE(output.Create(output_));
    EXPECT_TRUE(output.Append(GreyPage()));
    EXPECT_FALSE(output.Append(PreparedPage{}));  // no pixels
    EXPECT_EQ(output.PagesAppended(), 1);
    ASSERT_FALSE(messages_.lines.empty());
    for (const std::string& line : messages_.lines) {
        EXPECT_EQ(line.rfind("error " + output_ + ": ", 0), 0u) << line;
        for (const std::string& temporary : Temporaries()) {
            EXPECT_EQ(line.find(fs::path(temporary).filename().string()), std::string::npos)
                << line;
        }
    }
    EXPECT_EQ(output.Finish(input_, false), FileOutcome::Processed);
    EXPECT_EQ(CountTiffPages(output_), 1);
}

TEST_F(OutputFileTest, OutputWithTheLongestNameTheFileSystemTakesCanBeWritten) {
    const std::string longest = dir_ / ("out/" + std::string(251, 'n') + ".tif");
    OutputFile output(nullptr);
    ASSERT_TRUE(output.Create(longest));
    EXPECT_TRUE(output.Append(GreyPage()));
    EXPECT_EQ(output.Finish(input_, true), FileOutcome::Processed);
    EXPECT_EQ(CountTiffPages(longest), 1);
}

}  // namespace
}  // namespace marvane
