// marvane-cli's content guard, review report and dry runs, run on the bundled samples as
// marvane-samples writes them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/report/ReportRead.h"
#include "batch/tests/TestFolder.h"
#include "cli/tests/ProgramRun.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TestFolder;

using CliRun = testing::ProgramRun;

class CliGuardReport : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("MARVANE_BIN_DIR");
        ASSERT_NE(bin, nullptr) << "run through ctest, which sets MARVANE_BIN_DIR";
        bin_ = bin;
        ASSERT_EQ(Run(bin_ + "/marvane-samples", {"samples"}).status, 0);
    }

    CliRun Run(const std::string& program, const std::vector<std::string>& args) const {
        return testing::RunProgram(dir_.root(), program, args);
    }

    CliRun Cli(const std::vector<std::string>& args) const {
        return Run(bin_ + "/marvane-cli", args);
    }

    std::vector<std::string> Files(const std::string& folder) const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(dir_ / folder, ignored)) {
            names.push_back(fs::relative(entry.path(), dir_ / folder).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TestFolder dir_;
    std::string bin_;
};

// The pages of the samples without a dark border on every side, in list order.
constexpr const char* kGuardWarnings =
    "marvane-cli: warning: samples/2005/letter-2-pages.tif page 1: top kept, the measured cut "
    "would remove page content\n"
    "marvane-cli: warning: samples/no-border.tif page 1: top and bottom kept, the measured cut "
    "would remove page content\n"
    "marvane-cli: warning: samples/report-4-pages.tif page 4: bottom kept, the measured cut "
    "would remove page content\n"
    "marvane-cli: warning: samples/two-sides.tif page 1: top kept, the measured cut would "
    "remove page content\n";

// Full-border samples come out byte for byte as measured; the others are counted at the end,
// and with --verbose get one warning per guarded page, in list order on any number of threads.
// --quiet alone prints no line a page. --exact (and its older name --no-guard) gives the
// measured crops alone.
TEST_F(CliGuardReport, FullBorderSamplesUnchangedAndGuardedPagesWarned) {
    const CliRun quiet = Cli({"-q", "-r", "--dry-run", "samples/*.tif", "on"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_NE(quiet.out.find("On 4 pages the measured crop would have cut away page content"),
              std::string::npos)
        << quiet.out;
    const CliRun guarded =
        Cli({"-q", "-v", "-r", "-j", "2", "--log", "run.log", "samples/*.tif", "on"});
    ASSERT_EQ(guarded.status, 0) << guarded.err;
    EXPECT_EQ(guarded.err, kGuardWarnings);
    EXPECT_NE(guarded.out.find("\nOn 4 pages the measured crop would have cut away page content; "
                               "those sides were kept: "),
              std::string::npos)
        << guarded.out;
    // The log's lines are those of any run.
    const std::string log = ReadText(dir_ / "run.log");
    EXPECT_EQ(log.find("kept"), std::string::npos) << log;
    EXPECT_NE(log.find("Processed 4 images in samples/report-4-pages.tif\n"), std::string::npos);

    const CliRun plain = Cli({"-q", "-r", "-j", "1", "--no-guard", "samples/*.tif", "off"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.out.find("guarded"), std::string::npos) << plain.out;

    for (const char* name :
         {"full-frame.tif", "colour-full-frame.tif", "ledger.tif", "ragged-skewed.tif",
          "grey-ragged-skewed.tif", "thin-side-lines.tif"}) {
        const std::string a = ReadText(dir_ / ("on/" + std::string(name)));
        ASSERT_FALSE(a.empty()) << name;
        EXPECT_TRUE(a == ReadText(dir_ / ("off/" + std::string(name)))) << name;
    }
    for (const char* name : {"no-border.tif", "two-sides.tif"}) {
        EXPECT_FALSE(ReadText(dir_ / ("on/" + std::string(name))) ==
                     ReadText(dir_ / ("off/" + std::string(name))))
            << name;
    }
    // --exact is --no-guard by its own name: the same files, byte for byte.
    const CliRun exact = Cli({"-q", "-r", "-j", "2", "--exact", "samples/*.tif", "exact"});
    ASSERT_EQ(exact.status, 0) << exact.err;
    EXPECT_EQ(exact.err, "");
    EXPECT_EQ(Files("exact"), Files("off"));
    for (const std::string& name : Files("off")) {
        if (fs::is_directory(dir_ / ("off/" + name))) continue;
        EXPECT_TRUE(ReadText(dir_ / ("exact/" + name)) == ReadText(dir_ / ("off/" + name))) << name;
    }
}

// A dry run measures every page, warns and writes the report, and writes no output and no log.
TEST_F(CliGuardReport, DryRunWritesTheReportAndNothingElse) {
    const CliRun run = Cli({"-q", "-v", "-r", "--dry-run", "--log", "run.log", "--report", "review",
                            "samples/*.tif", "out"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, kGuardWarnings);
    EXPECT_FALSE(fs::exists(dir_ / "out"));
    EXPECT_FALSE(fs::exists(dir_ / "run.log"));
    EXPECT_NE(run.out.find("Report of 14 pages in review/index.html: no page to check.\n"),
              std::string::npos)
        << run.out;
    // The summary tells what a run would do.
    EXPECT_NE(run.out.find("would be processed, 0 done before (output there already), 0 would "
                           "fail; 14 pages would be written, 0 with problems, 4 would be kept "
                           "whole by the content guard; "),
              std::string::npos)
        << run.out;
    const std::string json = ReadText(dir_ / "review/report.json");
    size_t pages = 0;
    for (size_t at = json.find("\"input\""); at != std::string::npos;
         at = json.find("\"input\"", at + 1)) {
        ++pages;
    }
    EXPECT_EQ(pages, 14u);
    EXPECT_NE(json.find("{\"input\": \"samples/no-border.tif\", \"output\": \"out/no-border.tif\", "
                        "\"page\": 0,"),
              std::string::npos);
    // One picture a page, named by the page.
    std::vector<std::string> expected = {"index.html", "report.json", "thumbs"};
    std::vector<ReportEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadReportJson(json, entries, error)) << error;
    for (const ReportEntry& entry : entries) {
        expected.push_back(ThumbnailName(entry.page.input, entry.page.page));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files("review"), expected);
}

// A report that cannot be written is a usage error found before anything is done.
TEST_F(CliGuardReport, AReportFolderThatCannotBeMadeStopsBeforeTheRun) {
    testing::WriteText(dir_ / "blocked", "a file where the folder would go");
    const CliRun run = Cli({"-q", "--report", "blocked/review", "samples/*.tif", "out"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "marvane-cli: Unable to write the report in: blocked/review\n");
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}

}  // namespace
}  // namespace marvane
