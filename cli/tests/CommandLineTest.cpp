#include "cli/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/ConsoleProgress.h"
#include "marvane/Version.h"

namespace marvane::cli {
namespace {

ParseResult Parse(std::vector<const char*> args, CliOptions& options) {
    args.insert(args.begin(), "marvane-cli");
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), options);
}

TEST(ParseCommandLine, DefaultsAndTheOutputFolderSeparator) {
    CliOptions options;
    ASSERT_EQ(Parse({"scans/*.tif", "cleaned"}, options).status, ParseStatus::Run);
    EXPECT_EQ(options.batch.inputSpec, "scans/*.tif");
    EXPECT_EQ(options.batch.outputFolder, "cleaned/");
    EXPECT_EQ(options.batch.logFilePath, "");
    EXPECT_FALSE(options.batch.overwrite);
    EXPECT_FALSE(options.batch.recurse);
    EXPECT_FALSE(options.batch.createSubFolders);
    EXPECT_EQ(options.batch.jobs, 0);
    EXPECT_FALSE(options.quiet);

    ASSERT_EQ(Parse({"*.tif", "/out/"}, options).status, ParseStatus::Run);
    EXPECT_EQ(options.batch.outputFolder, "/out/");
}

TEST(ParseCommandLine, ShortAndLongOptionsSetTheSameFields) {
    const std::vector<std::vector<const char*>> spellings = {
        {"-l", "run.txt", "-o", "-r", "-m", "-j", "3", "-q", "in/*.tif", "out"},
        {"--log", "run.txt", "--overwrite", "--recurse", "--mirror", "--jobs", "3", "--quiet",
         "in/*.tif", "out"},
        {"-ormq", "--log=run.txt", "-j3", "in/*.tif", "out"},
    };
    for (const auto& args : spellings) {
        CliOptions options;
        ASSERT_EQ(Parse(args, options).status, ParseStatus::Run) << args[0];
        EXPECT_EQ(options.batch.logFilePath, "run.txt");
        EXPECT_TRUE(options.batch.overwrite);
        EXPECT_TRUE(options.batch.recurse);
        EXPECT_TRUE(options.batch.createSubFolders);
        EXPECT_EQ(options.batch.jobs, 3);
        EXPECT_TRUE(options.quiet);
    }
}

TEST(ParseCommandLine, UsageErrorsSayWhatIsWrong) {
    struct Case {
        std::vector<const char*> args;
        const char* says;
    };
    const Case cases[] = {
        {{}, "INPUT_SPEC is required"},
        {{"in/*.tif"}, "OUTPUT_DIR is required"},
        {{"in/a.tif", "in/b.tif", "out"}, "Quote INPUT_SPEC"},  // a pattern the shell expanded
        {{"--bogus", "in/*.tif", "out"}, "--bogus"},
        {{"-j", "-2", "in/*.tif", "out"}, "--jobs"},
        {{"in/*.tif", ""}, "OUTPUT_DIR is empty"},
        {{".", "out"}, "names a folder"},
    };
    for (const Case& c : cases) {
        CliOptions options;
        const ParseResult result = Parse(c.args, options);
        EXPECT_EQ(result.status, ParseStatus::UsageError) << c.says;
        EXPECT_NE(result.text.find(c.says), std::string::npos) << result.text;
    }
}

TEST(ParseCommandLine, HelpExplainsOptionsOutputsLogAndExitStatuses) {
    CliOptions options;
    const ParseResult result = Parse({"--help"}, options);
    ASSERT_EQ(result.status, ParseStatus::Help);
    for (const char* needle :
         {"--log", "--overwrite", "--recurse", "--mirror", "--jobs", "--quiet", "'scans/*.tif'",
          "Quote it", "without --mirror", "with --mirror", "skipped",
          "Skipping file that exists: OUTPUT", "Unable to open file: INPUT",
          "Unable to create file: OUTPUT", "Starting file: INPUT", "Processed N images in INPUT",
          "EXIT STATUS", "  0 ", "  1 ", "  2 "}) {
        EXPECT_NE(result.text.find(needle), std::string::npos) << needle;
    }
}

TEST(ParseCommandLine, VersionNeedsNoOtherArgumentsAndRunsNothing) {
    const std::vector<std::vector<const char*>> spellings = {
        {"--version"},
        {"in/*.tif", "out", "--version"},
        {"-q", "--version", "-j", "2"},
    };
    for (const auto& args : spellings) {
        CliOptions options;
        const ParseResult result = Parse(args, options);
        EXPECT_EQ(result.status, ParseStatus::Help) << args.size();
        EXPECT_EQ(result.text, "marvane-cli " MARVANE_VERSION "\n");
    }
    CliOptions options;
    EXPECT_NE(Parse({"--help"}, options).text.find("--version"), std::string::npos);
}

TEST(ConsoleProgress, MessagesNameTheFileTheyConcern) {
    // libtiff gave the file as module: it is not repeated.
    EXPECT_EQ(ConsoleProgress::MessageLine("in/a.tif", "in/a.tif", "in/a.tif: Cannot read", false),
              "marvane-cli: in/a.tif: Cannot read");
    // libtiff gave a routine: the file being worked on comes first.
    EXPECT_EQ(ConsoleProgress::MessageLine("in/a.tif", "TIFFReadDirectory", "Bad value", true),
              "marvane-cli: warning: in/a.tif: TIFFReadDirectory: Bad value");
    EXPECT_EQ(ConsoleProgress::MessageLine("in/a.tif", "", "Bad value", false),
              "marvane-cli: in/a.tif: Bad value");
}

TEST(ConsoleProgress, BarFitsTheTerminalAndKeepsTheEndOfTheName) {
    const std::string path = "scans/2005/very-long-folder-name/page-0001.tif";
    const std::string wide = ConsoleProgress::BarLine(1, 4, path, 200);
    EXPECT_EQ(wide, "[######..................] 1/4 " + path);
    const std::string narrow = ConsoleProgress::BarLine(4, 4, path, 50);
    EXPECT_EQ(narrow.size(), 49u);
    EXPECT_EQ(narrow.substr(0, 31), "[########################] 4/4 ");
    EXPECT_EQ(narrow.substr(narrow.size() - 13), "page-0001.tif");
    EXPECT_EQ(ConsoleProgress::BarLine(0, 4, path, 20).size(), 19u);
}

}  // namespace
}  // namespace marvane::cli
