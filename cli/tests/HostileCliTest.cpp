// The command line over hostile files: its memory limit, and the exit status of a run that
// finished with pages that had problems.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/report/ReportRead.h"
#include "batch/session/RunSession.h"
#include "batch/tests/TestFolder.h"
#include "batch/tests/TinyTiff.h"
#include "cli/CommandLine.h"
#include "cli/tests/ProgramRun.h"
#include "tiffio/tests/HostileFiles.h"

namespace marvane::cli {
namespace {

namespace fs = std::filesystem;
using marvane::testing::ReadText;
using marvane::testing::TestFolder;

// The list is taken by value, so the program name put in front stays out of the caller's copy.
ParseResult Parse(std::vector<const char*> args, CliOptions& options) {
    args.insert(args.begin(), "marvane-cli");
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), options);
}

TEST(ParseMemorySize, TakesBytesAndBinaryUnits) {
    struct Case {
        const char* text;
        bool valid;
        uint64_t bytes;
    };
    // Units are powers of 1024 in either case, with an optional B or iB after the letter. The
    // expected values are built from uint64_t because 4 << 30 is 2^32 and would overflow a 32-bit
    // int. 16777216T is 2^24 times 2^40, one more than 64 bits can hold, so a plain shift would
    // wrap to 0; it has to be refused.
    const Case cases[] = {
        {"4096", true, 4096},
        {"512M", true, uint64_t{512} << 20},
        {"512m", true, uint64_t{512} << 20},
        {"4G", true, uint64_t{4} << 30},
        {"4GB", true, uint64_t{4} << 30},
        {"4GiB", true, uint64_t{4} << 30},
        {"2T", true, uint64_t{2} << 40},
        {"64K", true, uint64_t{64} << 10},
        {"100B", true, 100},
        {"0", false, 0},
        {"0G", false, 0},
        {"", false, 0},
        {"G", false, 0},
        {"-1G", false, 0},
        {"1.5G", false, 0},
        {"4X", false, 0},
        {"4GG", false, 0},
        {"16777216T", false, 0},             // 2^64 bytes
        {"99999999999999999999", false, 0},  // more than 64 bits
    };
    for (const Case& c : cases) {
        uint64_t bytes = 0;
        EXPECT_EQ(ParseMemorySize(c.text, bytes), c.valid) << c.text;
        // On a refused text the output value is left unchecked, so callers can rely on the return
        // value alone.
        if (c.valid) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
}

TEST(ParseCommandLine, MaxMemorySetsTheRunsBudgetAndTheHelpTellsIt) {
    CliOptions options;
    ASSERT_EQ(Parse({"in/*.tif", "out"}, options).status, ParseStatus::Run);
    EXPECT_EQ(options.batch.maxMemory, 0u);  // the run's own share of the machine
    ASSERT_EQ(Parse({"--max-memory", "512M", "in/*.tif", "out"}, options).status, ParseStatus::Run);
    EXPECT_EQ(options.batch.maxMemory, uint64_t{512} << 20);
    const ParseResult bad = Parse({"--max-memory", "lots", "in/*.tif", "out"}, options);
    EXPECT_EQ(bad.status, ParseStatus::UsageError);
    EXPECT_NE(bad.text.find("--max-memory"), std::string::npos) << bad.text;

    const ParseResult help = Parse({"--help"}, options);
    // The help must also list exit status 3, the one for a run that finished although pages had
    // problems.
    for (const char* needle : {"--max-memory", "SIZE", "512M", "  3 ", "pages had problems"}) {
        EXPECT_NE(help.text.find(needle), std::string::npos) << needle;
    }
}

class HostileCli : public ::testing::Test {
protected:
    void SetUp() override {
        cli_ = testing::BuiltProgram("marvane-cli");
        ASSERT_FALSE(cli_.empty()) << testing::kRunThroughCtest;
        fs::create_directories(dir_ / "in");
        ASSERT_TRUE(marvane::testing::WriteTinyTiff(dir_ / "in/a.tif",
                                                    {marvane::testing::TinyPage::Grey}, 120, 90));
    }

    // Runs the program inside the test's folder, which is why the tests pass relative paths. The
    // error output of the latest run replaces the one before, so it must be checked before the
    // next call. Streaming err_ after EXPECT_EQ(Cli(...)) shows the right text, since the message
    // is built only after the comparison has made the call.
    int Cli(std::vector<std::string> args) {
        args.insert(args.begin(), "-q");
        const testing::ProgramRun run = testing::RunProgram(dir_.root(), cli_, args);
        err_ = run.err;
        return run.status;
    }

    TestFolder dir_;
    std::string cli_;
    std::string err_;
};

// Finished, with a damaged page kept as stored: exit 3, and the terminal names the file, the
// page and the library's reason.
TEST_F(HostileCli, DamagedPagesEndTheRunWithStatus3) {
    ASSERT_TRUE(hostile::WriteBytes(dir_ / "in/b.tif",
                                    hostile::OnePageTiff(hostile::UnknownCompression())));
    EXPECT_EQ(Cli({"in/*.tif", "out"}), kExitProblems) << err_;
    EXPECT_NE(err_.find("in/b.tif: Page 1 is damaged ("), std::string::npos) << err_;
    EXPECT_NE(err_.find("1 page had problems"), std::string::npos) << err_;
    // A problem page costs neither file its output: the good one and the damaged one are both
    // written.
    EXPECT_TRUE(fs::exists(dir_ / "out/a.tif"));
    EXPECT_TRUE(fs::exists(dir_ / "out/b.tif"));
    // Nothing is left to do the second time, and nothing had problems.
    EXPECT_EQ(Cli({"in/*.tif", "out"}), kExitDone) << err_;
}

// A damaged Group 4 page, about which libtiff says a great deal, gives one line on the
// terminal: the file, the page, the reason and the library's first words. --verbose gives the
// rest of the library's words.
TEST_F(HostileCli, ADamagedPageGivesOneLineAndVerboseTheRest) {
    ASSERT_TRUE(hostile::WriteBytes(dir_ / "in/b.tif",
                                    hostile::OnePageTiff(hostile::CorruptGroup4Strip())));
    const auto lines = [](const std::string& text) {
        return std::count(text.begin(), text.end(), '\n');
    };
    EXPECT_EQ(Cli({"in/*.tif", "out"}), kExitProblems) << err_;
    const std::string quiet = err_;
    EXPECT_NE(quiet.find("in/b.tif: Page 1 is damaged ("), std::string::npos) << quiet;
    EXPECT_NE(quiet.find("(libtiff: "), std::string::npos) << quiet;
    // That line and the count at the end.
    EXPECT_EQ(lines(quiet), 2) << quiet;
    fs::remove_all(dir_ / "out");
    EXPECT_EQ(Cli({"-v", "in/*.tif", "out"}), kExitProblems) << err_;
    EXPECT_GT(lines(err_), lines(quiet)) << err_;
}

std::vector<RunProblem> ReportedProblems(const std::string& folder) {
    std::vector<ReportEntry> pages;
    std::vector<RunProblem> problems;
    std::string error;
    EXPECT_TRUE(ReadReportJson(ReadText(folder + "/report.json"), pages, error, &problems))
        << error;
    return problems;
}

// The review's report.json lists the run's problems, the same from the command line as from
// the dialog, which runs the one session with the request the dialog makes (its review beside
// the output folder, page progress on).
TEST_F(HostileCli, TheReviewListsTheSameProblemFromEitherProgram) {
    ASSERT_TRUE(hostile::WriteBytes(dir_ / "in/b.tif",
                                    hostile::OnePageTiff(hostile::CorruptGroup4Strip())));
    const std::string in = (dir_ / "in/*.tif");
    EXPECT_EQ(Cli({"--report", (dir_ / "cli.review"), in, (dir_ / "out")}), kExitProblems) << err_;
    const std::vector<RunProblem> told = ReportedProblems(dir_ / "cli.review");
    ASSERT_EQ(told.size(), 1u) << ReadText(dir_ / "cli.review/report.json");
    EXPECT_EQ(told[0].file, (dir_ / "in/b.tif"));
    EXPECT_EQ(told[0].page, 0);
    EXPECT_EQ(told[0].reason.rfind("Page 1 is damaged (", 0), 0u) << told[0].reason;
    EXPECT_FALSE(told[0].detail.empty());  // the library's own words

    RunRequest request;
    request.options.inputSpec = in;
    request.options.outputFolder = (dir_ / "dialog/");
    request.options.pageProgress = true;
    request.reviewFolder = (dir_ / "dialog.review");
    request.overwriteWords = "Overwrite is off (tick it to replace them)";
    request.reviewPlace = "beside the output folder";
    RunSession session(request);
    RunSessionListener listener;
    ASSERT_TRUE(session.Prepare(listener));
    session.Finish(session.Run(listener));
    const std::vector<RunProblem> shown = ReportedProblems(dir_ / "dialog.review");
    ASSERT_EQ(shown.size(), told.size());
    EXPECT_EQ(shown[0].file, told[0].file);
    EXPECT_EQ(shown[0].page, told[0].page);
    EXPECT_EQ(shown[0].reason, told[0].reason);
    EXPECT_EQ(shown[0].detail, told[0].detail);
    EXPECT_EQ(shown[0].fileStopped, told[0].fileStopped);
    EXPECT_FALSE(told[0].fileStopped);  // the damaged page was copied through
}

// A tiny file claiming a huge page is refused at once under a small limit; as it has no page
// to write, its file fails.
TEST_F(HostileCli, AHugePageIsRefusedUnderTheLimit) {
    ASSERT_TRUE(
        hostile::WriteBytes(dir_ / "in/b.tif", hostile::OnePageTiff(hostile::HugeGroup4())));
    // The limit comes back in the message in its own format, 64M as 64.0 MiB. The status is
    // kExitStopped rather than kExitProblems because the file itself failed.
    EXPECT_EQ(Cli({"--max-memory", "64M", "in/*.tif", "out"}), kExitStopped) << err_;
    EXPECT_NE(err_.find("in/b.tif: Page 1 needs "), std::string::npos) << err_;
    EXPECT_NE(err_.find("limit of 64.0 MiB"), std::string::npos) << err_;
    EXPECT_FALSE(fs::exists(dir_ / "out/b.tif"));
}

// The strips are made from the page's own width and height, so this is the readable page that the
// damaged ones are set beside.
hostile::HeaderPage GreyPage() {
    hostile::HeaderPage page;
    page.strips = hostile::GreyStrips(page.width, page.height, page.height);
    return page;
}

// Even with -q, every page that cannot be read or is left out is told on the terminal with its
// file, its page and the reason, and the run's status and last words agree with what was told.
TEST_F(HostileCli, PagesThatCannotBeReadAreToldAndCounted) {
    hostile::HeaderPage bilevel = hostile::BilevelStripListShort();
    bilevel.listedOffsets = 0;
    bilevel.withoutSamplesPerPixel = true;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> told;
        bool inputKept;
    };
    const std::vector<Case> cases = {
        {"a chain of pages that breaks",
         hostile::PagesTiff({GreyPage(), GreyPage()}, hostile::ChainEnd::PastEnd),
         {"in/*.tif", "out"},
         kExitProblems,
         {"in/b.tif: The pages after page 2 cannot be read (", "1 page had problems"},
         false},
        {"the same, in place",
         hostile::PagesTiff({GreyPage(), GreyPage()}, hostile::ChainEnd::PastEnd),
         {"-o", "--in-place", "in/*.tif", "in"},
         kExitStopped,
         {"in/b.tif: The pages after page 2 cannot be read (",
          "stopped at in/b.tif: some of its pages could not be read"},
         true},
        {"a page with a short strip list, in place",
         hostile::PagesTiff({GreyPage(), hostile::StripListShort()}),
         {"-o", "--in-place", "in/*.tif", "in"},
         kExitStopped,
         {"in/b.tif: Page 2 is damaged (its strip list is shorter than the page needs"},
         true},
        {"a PackBits page whose bytes were altered (the decoder only warns), in place",
         hostile::OnePageTiff(hostile::PackBitsOverrun()),
         {"-o", "--in-place", "in/*.tif", "in"},
         kExitStopped,
         {"in/b.tif: Page 1 is damaged (Discarding 64 bytes to avoid buffer overrun)"},
         true},
        {"the same, into another folder",
         hostile::OnePageTiff(hostile::PackBitsOverrun()),
         {"in/*.tif", "out"},
         kExitProblems,
         {"in/b.tif: Page 1 is damaged (Discarding", "1 page had problems"},
         false},
        {"no page to write",
         hostile::OnePageTiff(hostile::StripListShort()),
         {"-k", "in/*.tif", "out"},
         kExitStopped,
         {"in/b.tif: Page 1 is damaged (", "in/b.tif: not one of its pages could be written"},
         true},
        {"a bilevel page without SamplesPerPixel",
         hostile::OnePageTiff(bilevel),
         {"in/*.tif", "out"},
         kExitDone,
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "out");
        ASSERT_TRUE(hostile::WriteBytes(dir_ / "in/b.tif", c.bytes));
        EXPECT_EQ(Cli(c.args), c.status) << err_;
        for (const std::string& text : c.told) {
            EXPECT_NE(err_.find(text), std::string::npos) << text << "\n" << err_;
        }
        if (c.told.empty()) {
            EXPECT_EQ(err_, "");
        }
        if (c.inputKept) {
            EXPECT_EQ(ReadText(dir_ / "in/b.tif"), std::string(c.bytes.begin(), c.bytes.end()));
        } else {
            EXPECT_TRUE(fs::exists(dir_ / "out/b.tif"));
        }
    }
}

}  // namespace
}  // namespace marvane::cli
