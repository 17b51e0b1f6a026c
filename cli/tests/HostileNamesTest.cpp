// The command line over files with hostile names: a line break cannot forge a log line, in one
// run or after a merge of shard logs; terminal escapes never reach the terminal; and the review
// report stays valid UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "batch/tests/DeepTree.h"
#include "batch/tests/TestFolder.h"
#include "batch/tests/TinyTiff.h"
#include "cli/CommandLine.h"
#include "cli/tests/ProgramRun.h"

namespace marvane::cli {
namespace {

namespace fs = std::filesystem;
using marvane::testing::ReadText;
using marvane::testing::TestFolder;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every line is one of the log's five forms, with no control character in it.
void ExpectOnlyLogLineForms(const std::string& log) {
    const char* forms[] = {
        "Starting file: ", "Processed 1 images in ",
        "Skipping file that exists: ", "Unable to open file: ", "Unable to create file: "};
    for (const std::string& line : Lines(log)) {
        EXPECT_TRUE(std::any_of(std::begin(forms), std::end(forms), [&](const char* form) {
            return line.rfind(form, 0) == 0;
        })) << line;
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) {
            return (c >= 0 && c < 0x20) || c == 0x7f;
        })) << line;
    }
}

class HostileNames : public ::testing::Test {
protected:
    void SetUp() override {
        cli_ = testing::BuiltProgram("marvane-cli");
        ASSERT_FALSE(cli_.empty()) << testing::kRunThroughCtest;
        fs::create_directories(dir_ / "in");
        for (const char* name : {"a.tif", "x\nUnable to open file: important.tif",
                                 "\x1b[31mred\x1b[0m.tif", "caf\xe9.tif"}) {
            ASSERT_TRUE(marvane::testing::WriteTinyTiff(
                dir_ / ("in/" + std::string(name)), {marvane::testing::TinyPage::Grey}, 120, 90));
        }
    }

    marvane::testing::ProgramRun Cli(const std::vector<std::string>& args) {
        return marvane::testing::RunProgram(dir_.root(), cli_, args);
    }

    TestFolder dir_;
    std::string cli_;
};

TEST_F(HostileNames, LogTerminalAndReportShowNamesEscaped) {
    // Without -q, standard error (not a terminal) gets a line per file as well.
    const auto run = Cli({"-l", "run.log", "--report", "review", "in/*.tif", "out"});
    ASSERT_EQ(run.status, kExitDone) << run.err;
    const std::string log = ReadText(dir_ / "run.log");
    EXPECT_EQ(Lines(log).size(), 8u) << log;
    ExpectOnlyLogLineForms(log);
    EXPECT_NE(log.find("Starting file: in/x\\x0aUnable to open file: important.tif\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Processed 1 images in in/\\x1b[31mred\\x1b[0m.tif\n"), std::string::npos)
        << log;

    for (const std::string& said : {run.out, run.err}) {
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
        EXPECT_EQ(said.find("\nUnable to open file"), std::string::npos) << said;
    }
    EXPECT_NE(run.err.find("in/\\x1b[31mred\\x1b[0m.tif"), std::string::npos) << run.err;

    const std::string json = ReadText(dir_ / "review/report.json");
    EXPECT_NE(json.find("\"in/caf\\\\xe9.tif\""), std::string::npos) << json;
    EXPECT_TRUE(std::none_of(json.begin(), json.end(), [](char c) { return c & 0x80; })) << json;

    // The same run in two shards, merged: the same log, line for line.
    fs::remove_all(dir_ / "out");
    for (const char* shard : {"1/2", "2/2"}) {
        const auto part = Cli({"-q", "-l", "split.log", "--shard", shard, "in/*.tif", "out"});
        ASSERT_EQ(part.status, kExitDone) << shard << part.err;
    }
    const auto merged = Cli({"--merge-logs", "split.log", "2"});
    ASSERT_EQ(merged.status, kExitDone) << merged.err;
    EXPECT_EQ(ReadText(dir_ / "split.log"), log);
}

// A folder too deep to open is named and counted, and the run fails, though every file it
// could list was done.
TEST_F(HostileNames, AFolderThatCannotBeListedIsNamedAndFailsTheRun) {
    ASSERT_TRUE(marvane::testing::WriteTinyTiff(dir_ / "deep.tif",
                                                {marvane::testing::TinyPage::Grey}, 120, 90));
    marvane::testing::DeepTree deep(dir_ / "in", dir_ / "deep.tif", "b.tif");
    ASSERT_TRUE(deep.Made());
    const auto run = Cli({"-q", "-r", "in/*.tif", "out"});
    EXPECT_EQ(run.status, kExitStopped) << run.err;
    EXPECT_NE(run.err.find("marvane-cli: could not list in/" +
                           marvane::testing::DeepTree::FirstFolder() + "/"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(": file name too long; what it holds was not processed.\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(
        run.out.find("4 processed, 0 done before (output there already), 0 failed, 1 folder or "
                     "file could not be listed; "),
        std::string::npos)
        << run.out;
}

}  // namespace
}  // namespace marvane::cli
