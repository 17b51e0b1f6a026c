// Runs over hostile files: headers claiming pages far larger than the run may hold, damaged
// page data, FIFOs under TIFF names, and a memory budget that lets one page through at a time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "batch/plan/RunPlan.h"
#include "batch/run/MemoryGate.h"
#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"
#include "batch/tests/RunRecorders.h"
#include "batch/tests/TestFolder.h"
#include "batch/tests/TinyTiff.h"
#include "tiffio/PageFiles.h"
#include "tiffio/PreparedPage.h"
#include "tiffio/tests/HostileFiles.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using hostile::HeaderPage;
using testing::CountTiffPages;
using testing::ReadText;
using testing::TestFolder;
using testing::TinyPage;
using testing::WriteTinyTiff;

class HostileRun : public ::testing::Test {
protected:
    RunOptions Options(int jobs = 2) {
        fs::create_directories(dir_ / "in");
        RunOptions options;
        options.inputSpec = dir_ / "in/*.tif";
        options.outputFolder = dir_ / "out/";
        options.logFilePath = dir_ / "run.log";
        options.jobs = jobs;
        return options;
    }

    void Write(const std::string& name, const HeaderPage& page) {
        Write(name, std::vector<HeaderPage>{page});
    }

    void Write(const std::string& name, const std::vector<HeaderPage>& pages,
               hostile::ChainEnd end = hostile::ChainEnd::Whole) {
        fs::create_directories(dir_ / "in");
        ASSERT_TRUE(hostile::WriteBytes(dir_ / ("in/" + name), hostile::PagesTiff(pages, end)));
    }

    RunResult Run(const RunOptions& options) { return RunBatch(options, errors_); }

    TestFolder dir_;
    testing::ErrorCollector errors_;
};

struct HugeCase {
    const char* name;
    HeaderPage (*make)();
};

void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.name; }

class HugePages : public HostileRun, public ::testing::WithParamInterface<HugeCase> {};

// A few hundred bytes claiming a page of gigabytes: refused from its header before anything is
// allocated, named with its size and the limit, and counted; the file then has no page to write
// and gets no output at all.
TEST_P(HugePages, AreRefusedFromTheirHeaderWithTheirSizeAndTheLimit) {
    Write("huge.tif", GetParam().make());
    RunOptions options = Options();
    options.maxMemory = uint64_t{256} << 20;
    const RunResult result = Run(options);
    EXPECT_EQ(result.pagesWithProblems, 1);
    EXPECT_EQ(result.filesFailed, 1);
    EXPECT_TRUE(result.stoppedOnFailure);
    EXPECT_EQ(result.failure, FileOutcome::NoPages);
    EXPECT_NE(errors_.all.find("Page 1 needs "), std::string::npos) << errors_.all;
    EXPECT_NE(errors_.all.find(" GiB of memory"), std::string::npos) << errors_.all;
    EXPECT_NE(errors_.all.find("limit of 256.0 MiB"), std::string::npos) << errors_.all;
    EXPECT_FALSE(fs::exists(dir_ / "out/huge.tif"));
    EXPECT_EQ(ReadText(dir_ / "run.log"), "Starting file: " + dir_ / "in/huge.tif" +
                                              "\nUnable to create file: " + dir_ / "out/huge.tif" +
                                              "\n");
}

INSTANTIATE_TEST_SUITE_P(Hostile, HugePages,
                         ::testing::Values(HugeCase{"Group4", hostile::HugeGroup4},
                                           HugeCase{"Grey", hostile::HugeGrey},
                                           HugeCase{"Rgb", hostile::HugeRgb}),
                         [](const ::testing::TestParamInfo<HugeCase>& param) {
                             return param.param.name;
                         });

// With room for one page only, the pages of several files wait their turn on many threads and
// the run still ends with every page written.
TEST_F(HostileRun, ABudgetForOnePageLetsThePagesThroughOneAtATime) {
    PageLayout layout;
    layout.width = 120;
    layout.height = 90;
    layout.bitsPerSample = 8;
    layout.samplesPerPixel = 1;
    fs::create_directories(dir_ / "in");
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
        ASSERT_TRUE(WriteTinyTiff(dir_ / (std::string("in/") + name),
                                  std::vector<TinyPage>(5, TinyPage::Grey), 120, 90));
    }
    for (const int jobs : {1, 2, 4}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        RunOptions options = Options(jobs);
        options.overwrite = true;
        InputPages pages;
        ASSERT_TRUE(pages.Open(dir_ / "in/a.tif", nullptr));
        options.maxMemory = pages.CurrentWorkingBytes();
        EXPECT_GT(options.maxMemory, PageWorkingBytes(layout, false, uint64_t{120} * 90));
        const RunResult result = Run(options);
        EXPECT_FALSE(result.stoppedOnFailure) << errors_.all;
        EXPECT_EQ(result.pagesWithProblems, 0) << errors_.all;
        EXPECT_EQ(result.succeeded, 3);
        for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
            EXPECT_EQ(CountTiffPages(dir_ / (std::string("out/") + name)), 5) << name;
        }
    }
}

// Damaged pages are copied through as stored, and their files are processed; each such page
// counts as a page with problems and is named with its file and the library's reason.
TEST_F(HostileRun, DamagedPagesAreKeptAsStoredAndCounted) {
    RunOptions options = Options();
    ASSERT_TRUE(WriteTinyTiff(dir_ / "in/a.tif", {TinyPage::Grey}, 120, 90));
    Write("b.tif", hostile::UnknownCompression());
    Write("c.tif", hostile::CorruptLzwStrip());
    const RunResult result = Run(options);
    EXPECT_FALSE(result.stoppedOnFailure);
    EXPECT_EQ(result.pagesWithProblems, 2);
    EXPECT_EQ(result.filesFailed, 0);
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
        EXPECT_EQ(CountTiffPages(dir_ / (std::string("out/") + name)), 1) << name;
    }
    for (const char* name : {"in/b.tif", "in/c.tif"}) {
        EXPECT_NE(errors_.all.find(dir_ / name + ": Page 1 is damaged ("), std::string::npos)
            << errors_.all;
    }
    EXPECT_NE(ReadText(dir_ / "run.log").find("Processed 1 images in " + dir_ / "in/c.tif"),
              std::string::npos);
}

// An input none of whose pages can be written leaves no output file, so that a later run does
// not take it for done; the file counts as failed and the run stops there.
TEST_F(HostileRun, AnInputWithNoPageWrittenGetsNoOutput) {
    RunOptions options = Options();
    Write("a.tif", hostile::StripCutShort());
    ASSERT_TRUE(WriteTinyTiff(dir_ / "in/b.tif", {TinyPage::Grey}, 120, 90));
    for (int run = 0; run < 2; ++run) {
        const RunResult result = Run(options);
        EXPECT_TRUE(result.stoppedOnFailure);
        EXPECT_EQ(result.failedInput, dir_ / "in/a.tif");
        EXPECT_EQ(result.filesFailed, 1);
        EXPECT_EQ(result.pagesWithProblems, 1);
        EXPECT_FALSE(fs::exists(dir_ / "out/a.tif"));
        EXPECT_FALSE(fs::exists(dir_ / "out/b.tif"));
    }
    EXPECT_NE(errors_.all.find("Page 1 is damaged"), std::string::npos) << errors_.all;
    // The file failed for want of pages, not of a place to write its output.
    const RunResult result = Run(options);
    EXPECT_EQ(result.failure, FileOutcome::NoPages);
    EXPECT_EQ(result.failureReason,
              "not one of its pages could be written (see the messages above)");
}

HeaderPage GreyPage() {
    HeaderPage page;
    page.strips = hostile::GreyStrips(page.width, page.height, page.height);
    return page;
}

struct UnreadCase {
    const char* name;
    std::vector<HeaderPage> pages;
    hostile::ChainEnd end;
    int pagesWritten;
    const char* told;  // after the input's name
};

void PrintTo(const UnreadCase& c, std::ostream* os) { *os << c.name; }

class UnreadPages : public HostileRun, public ::testing::WithParamInterface<UnreadCase> {};

// Pages that cannot be read (a chain of pages that breaks, a strip list shorter than its page)
// leave the pages that can be read written and the file processed with problems, told with the
// file, the page and the reason; an input that is its own output is then kept as it is.
TEST_P(UnreadPages, LeaveTheRestWrittenAndAreCountedAndTold) {
    const UnreadCase& c = GetParam();
    Write("a.tif", c.pages, c.end);
    const std::string original = ReadText(dir_ / "in/a.tif");
    RunOptions options = Options();
    const RunResult result = Run(options);
    EXPECT_FALSE(result.stoppedOnFailure) << errors_.all;
    EXPECT_EQ(result.filesProcessed, 1);
    EXPECT_EQ(result.pagesWritten, c.pagesWritten);
    EXPECT_EQ(result.pagesWithProblems, 1);
    EXPECT_EQ(CountTiffPages(dir_ / "out/a.tif"), c.pagesWritten);
    EXPECT_NE(errors_.all.find(dir_ / "in/a.tif" + ": " + c.told), std::string::npos)
        << errors_.all;

    // In place: the input stays as it was.
    options.outputFolder = dir_ / "in/";
    options.overwrite = true;
    const RunResult inPlace = Run(options);
    EXPECT_EQ(inPlace.filesFailed, 1);
    EXPECT_EQ(inPlace.failure, FileOutcome::InputKept);
    EXPECT_EQ(ReadText(dir_ / "in/a.tif"), original);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "in"), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, UnreadPages,
    ::testing::Values(UnreadCase{"NextPagePastTheEnd",
                                 {GreyPage(), GreyPage()},
                                 hostile::ChainEnd::PastEnd,
                                 2,
                                 "The pages after page 2 cannot be read ("},
                      UnreadCase{"Loop",
                                 {GreyPage(), GreyPage(), GreyPage()},
                                 hostile::ChainEnd::Loop,
                                 3,
                                 "The pages after page 3 cannot be read ("},
                      UnreadCase{
                          "StripListShort",
                          {GreyPage(), hostile::StripListShort(), GreyPage()},
                          hostile::ChainEnd::Whole,
                          2,
                          "Page 2 is damaged (its strip list is shorter than the page needs"}),
    [](const ::testing::TestParamInfo<UnreadCase>& param) { return param.param.name; });

// A bilevel page that leaves its samples and depth to the TIFF defaults is an ordinary page.
TEST_F(HostileRun, PagesLeavingTagsToTheirDefaultsAreProcessed) {
    HeaderPage bilevel = hostile::BilevelStripListShort();
    bilevel.listedOffsets = 0;
    bilevel.withoutSamplesPerPixel = true;
    HeaderPage noDepth = bilevel;
    noDepth.withoutBitsPerSample = true;
    Write("a.tif", {bilevel, noDepth});
    const RunResult result = Run(Options());
    EXPECT_EQ(result.filesProcessed, 1) << errors_.all;
    EXPECT_EQ(result.pagesWritten, 2);
    EXPECT_EQ(result.pagesWithProblems, 0);
    EXPECT_EQ(errors_.all, "");
    EXPECT_EQ(CountTiffPages(dir_ / "out/a.tif"), 2);
}

// A FIFO named like a TIFF file is not listed, and the run does not wait on it; a FIFO at an
// output's path is not waited on either, and is never replaced.
TEST_F(HostileRun, AFifoNamedLikeATiffFileIsPassedOver) {
    RunOptions options = Options();
    ASSERT_TRUE(WriteTinyTiff(dir_ / "in/a.tif", {TinyPage::Grey}, 120, 90));
    ASSERT_TRUE(WriteTinyTiff(dir_ / "in/b.tif", {TinyPage::Grey}, 120, 90));
    ASSERT_EQ(mkfifo((dir_ / "in/x.tif").c_str(), 0600), 0);
    fs::create_directories(dir_ / "out");
    ASSERT_EQ(mkfifo((dir_ / "out/b.tif").c_str(), 0600), 0);
    const RunResult result = Run(options);
    EXPECT_EQ(result.listed, 2);
    EXPECT_FALSE(result.stoppedOnFailure);
    EXPECT_EQ(CountTiffPages(dir_ / "out/a.tif"), 1);
    EXPECT_TRUE(fs::is_fifo(dir_ / "out/b.tif"));
}

// Memory that pages gave back may still be kept by the C library; the gate has it handed back to
// the system before a share with which what pages hold and what they gave back since could
// pass the limit, and only then.
TEST(MemoryGate, HandsFreeMemoryBackBeforeHeldAndGivenBackCouldPassTheLimit) {
    int handedBack = 0;
    MemoryGate gate(100, [&] { ++handedBack; });
    struct Step {
        bool take;
        uint64_t bytes;
        int handedBack;  // after the step
    };
    const Step steps[] = {
        {true, 60, 0},                   // nothing given back yet
        {false, 60, 0},                  // 60 given back
        {true, 30, 0},                   // 30 held + 60 given back: within
        {true, 30, 1},                   // 60 held + 60 given back: handed back first
        {false, 30, 1}, {false, 30, 1},  // 60 given back since
        {true, 40, 1},                   // 40 + 60: at the limit, within
        {true, 10, 2},                   // 50 + 60
        {false, 50, 2},
    };
    for (const Step& step : steps) {
        if (step.take) {
            gate.Take(step.bytes);
        } else {
            gate.Give(step.bytes);
        }
        EXPECT_EQ(handedBack, step.handedBack) << (step.take ? "take " : "give ") << step.bytes;
    }
}

// A page keeps only part of its share once it is prepared: the rest is free for the pages after
// it at once, and the part kept is given back when the share ends. Keeping more than the share
// holds keeps it all.
TEST(MemoryGate, ASharePartlyKeptGivesTheRestBack) {
    MemoryGate gate(100);
    {
        MemoryShare first(gate, 80);
        first.Keep(90);
        first.Keep(30);
        MemoryShare second(gate, 70);  // 30 + 70: would wait for ever had first kept 80
        second.Keep(0);
        MemoryShare third(gate, 70);
    }
    MemoryShare whole(gate, 100);  // everything was given back
}

// A share taken ahead of pages that have not taken theirs leaves each of them room: it is taken
// only when it fits beside what is held and beside the most one of those pages takes with the
// other shares taken ahead; once its page is reached, it weighs like any other share.
TEST(MemoryGate, AShareTakenAheadLeavesRoomForEveryPageBeforeIt) {
    struct Case {
        const char* name;
        uint64_t held;   // in order, before
        uint64_t ahead;  // taken ahead, before
        uint64_t bytes;
        uint64_t need;
        bool taken;
    };
    const Case cases[] = {
        {"room for all", 10, 0, 40, 40, true},
        {"the pages before it at the limit", 10, 0, 50, 50, true},
        {"a page before it would wait for ever", 10, 0, 50, 51, false},
        {"not free now", 70, 0, 40, 10, false},
        {"with another taken ahead", 20, 20, 30, 50, true},
        {"the other taken ahead leaves no room", 20, 30, 30, 50, false},
        {"a page before it needs the whole budget", 0, 0, 1, 100, false},
        {"larger than the budget", 0, 0, 101, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryGate gate(100, nullptr);
        MemoryShare held(gate, c.held);
        MemoryShare ahead = MemoryShare::Ahead(gate, c.ahead, 0);
        ASSERT_EQ(ahead.Held(), true);
        MemoryShare share = MemoryShare::Ahead(gate, c.bytes, c.need);
        EXPECT_EQ(share.Held(), c.taken);
        if (c.taken) {
            // The page before it that needs the most still gets its share.
            held.Release();
            MemoryShare before(gate, c.need);
        }
    }
    // Reached, a share taken ahead no longer keeps others from being taken ahead.
    MemoryGate gate(100, nullptr);
    MemoryShare first = MemoryShare::Ahead(gate, 60, 40);
    ASSERT_TRUE(first.Held());
    EXPECT_FALSE(MemoryShare::Ahead(gate, 10, 40).Held());
    gate.Reached(60);
    EXPECT_TRUE(MemoryShare::Ahead(gate, 10, 30).Held());
}

}  // namespace
}  // namespace marvane
