// The output file's life on its own, without a run: written under a temporary name, put in
// place only when whole, never over its own input when incomplete, nothing left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/FileList.h"
#include "batch/OutputFile.h"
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
    void TiffError(const std::string& module, const std::string& text) override {
        lines.push_back("error " + module + ": " + text);
    }
    void TiffWarning(const std::string& module, const std::string& text) override {
        lines.push_back("warning " + module + ": " + text);
    }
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
    // A read-only output is refused even where its folder could be written, as by root.
    for (const std::string& target : {dir_ / "blocker/scan.tif", output_}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(output.Create(target));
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

TEST_F(OutputFileTest, OutputNamingAFolderFailsWhenPutInPlaceAndLeavesTheFolderAlone) {
    WriteText(output_ + "/keep.txt", "inside");
    OutputFile output(&messages_);
    ASSERT_TRUE(output.Create(output_));
    EXPECT_TRUE(output.Append(GreyPage()));
    EXPECT_EQ(output.Finish(input_, true), FileOutcome::CreateFailed);
    EXPECT_EQ(ReadText(output_ + "/keep.txt"), "inside");
    EXPECT_TRUE(Temporaries().empty());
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
