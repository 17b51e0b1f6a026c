/*
 * Checks two sides of the command-line program: how arguments become options or an explanatory
 * text, and how a run's progress and messages appear as bytes. The parsing tests go through one
 * helper that supplies the program name, then compare the status, the option fields or a fragment
 * of the text. The display tests call the line-building functions directly, or feed a sequence of
 * snapshots to a display writing into a temporary file and read that file back. Most work from
 * tables, with a trace or label naming the row that failed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ConsoleProgress.h"
#include "marvane/Version.h"

namespace marvane::cli {
namespace {

// Takes the arguments by value, so putting the program name in front leaves the callers' const
// tables as they were. Unlike the argv of main, the array has no null pointer after its last
// entry, so the parser has to stop by the count.
ParseResult Parse(std::vector<const char*> args, CliOptions& options) {
    args.insert(args.begin(), "marvane-cli");
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), options);
}

TEST(ParseCommandLine, DefaultsAndTheOutputFolderSeparator) {
    CliOptions options;
    ASSERT_EQ(Parse({"scans/*.tif", "cleaned"}, options).status, ParseStatus::Run);
    EXPECT_EQ(options.batch.inputSpec, "scans/*.tif");
    // The folder comes back ending in a separator: "cleaned" becomes "cleaned/", while "/out/"
    // below already has one and gains no second.
    EXPECT_EQ(options.batch.outputFolder, "cleaned/");
    EXPECT_EQ(options.batch.logFilePath, "");
    EXPECT_FALSE(options.batch.overwrite);
    EXPECT_FALSE(options.batch.recurse);
    EXPECT_FALSE(options.batch.createSubFolders);
    EXPECT_EQ(options.batch.jobs, 0);
    EXPECT_FALSE(options.quiet);
    EXPECT_FALSE(options.batch.keepGoing);

    // Parses into the same object, so the new folder has to replace "cleaned/" rather than add to
    // it.
    ASSERT_EQ(Parse({"*.tif", "/out/"}, options).status, ParseStatus::Run);
    EXPECT_EQ(options.batch.outputFolder, "/out/");
}

TEST(ParseCommandLine, ShortAndLongOptionsSetTheSameFields) {
    // The third spelling covers the compact forms: five flags behind one dash, a value after '=',
    // and a value joined to its short option as in -j3. Values differ from the defaults, so an
    // option that was ignored would show.
    const std::vector<std::vector<const char*>> spellings = {
        {"-l", "run.txt", "-o", "-r", "-m", "-j", "3", "-q", "-k", "in/*.tif", "out"},
        {"--log", "run.txt", "--overwrite", "--recurse", "--mirror", "--jobs", "3", "--quiet",
         "--keep-going", "in/*.tif", "out"},
        {"-ormqk", "--log=run.txt", "-j3", "in/*.tif", "out"},
    };
    for (const auto& args : spellings) {
        // A new object for each spelling, or a field set by an earlier one could hide an option
        // that the current one fails to set.
        CliOptions options;
        ASSERT_EQ(Parse(args, options).status, ParseStatus::Run) << args[0];
        EXPECT_EQ(options.batch.logFilePath, "run.txt");
        EXPECT_TRUE(options.batch.overwrite);
        EXPECT_TRUE(options.batch.recurse);
        EXPECT_TRUE(options.batch.createSubFolders);
        EXPECT_EQ(options.batch.jobs, 3);
        EXPECT_TRUE(options.quiet);
        EXPECT_TRUE(options.batch.keepGoing);
        EXPECT_FALSE(options.inPlace);
    }
}

TEST(ParseCommandLine, UsageErrorsSayWhatIsWrong) {
    struct Case {
        std::vector<const char*> args;
        const char* says;
    };
    // Each row pairs arguments with a fragment the error must contain, leaving the rest of the
    // wording free. An error names an option by its long form even when the short one was typed,
    // as -j with -2 shows; there -2 is taken as the value and refused, not read as another option.
    const Case cases[] = {
        {{}, "INPUT_SPEC is required"},
        {{"in/*.tif"}, "OUTPUT_DIR is required"},
        {{"in/a.tif", "in/b.tif", "out"}, "Quote INPUT_SPEC"},  // a pattern the shell expanded
        {{"--bogus", "in/*.tif", "out"}, "unknown option --bogus"},
        {{"-j", "-2", "in/*.tif", "out"}, "--jobs"},
        {{"in/*.tif", ""}, "OUTPUT_DIR is empty"},
    };
    for (const Case& c : cases) {
        CliOptions options;
        const ParseResult result = Parse(c.args, options);
        EXPECT_EQ(result.status, ParseStatus::UsageError) << c.says;
        EXPECT_NE(result.text.find(c.says), std::string::npos) << result.text;
    }
}

// An empty value, as a script passes an unset variable, is an error naming the option for every
// option that takes one, whether given apart or after '=': never the option left out, nor the
// next argument taken for its value.
TEST(ParseCommandLine, AnEmptyValueIsAnErrorNamingTheOption) {
    struct Case {
        std::vector<const char*> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--max-memory", "", "in/*.tif", "out"}, "--max-memory was given an empty value"},
        {{"--max-memory=", "in/*.tif", "out"}, "--max-memory was given an empty value"},
        {{"-l", "", "in/*.tif", "out"}, "--log was given an empty value; it takes FILE"},
        {{"--log", "", "in/*.tif", "out"}, "--log was given an empty value"},
        {{"--log=", "in/*.tif", "out"}, "--log was given an empty value"},
        {{"--report", "", "in/*.tif", "out"}, "--report was given an empty value; it takes DIR"},
        {{"--report=", "in/*.tif", "out"}, "--report was given an empty value"},
        {{"-j", "", "in/*.tif", "out"}, "--jobs was given an empty value"},
        {{"--jobs=", "in/*.tif", "out"}, "--jobs was given an empty value"},
        {{"--shard", "", "in/*.tif", "out"}, "--shard was given an empty value"},
        {{"--merge-logs", "run.log", ""}, "--merge-logs was given an empty value"},
        {{"-q", "-l", "", "in/*.tif", "out"}, "--log was given an empty value"},
        {{"", "out"}, "INPUT_SPEC is empty"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const char* arg : c.args) line += "'" + std::string(arg) + "' ";
        SCOPED_TRACE(line);
        CliOptions options;
        const ParseResult result = Parse(c.args, options);
        EXPECT_EQ(result.status, ParseStatus::UsageError);
        EXPECT_NE(result.text.find(c.says), std::string::npos) << result.text;
    }
    // A value that only looks like an option's is a value.
    CliOptions options;
    ASSERT_EQ(Parse({"-l", "--report", "in/*.tif", "out"}, options).status, ParseStatus::Run);
    EXPECT_EQ(options.batch.logFilePath, "--report");
}

TEST(ParseCommandLine, ShardsAndTheMergeOfTheirLogs) {
    struct Case {
        std::vector<const char*> args;
        const char* says;  ///< nullptr: parses; otherwise in the usage error
        // The defaults below serve the rows that expect an error, which stop before these fields
        // are compared, and the rows that leave an option out, where 0 and "" are the expected
        // results.
        int shard = 0;
        int shards = 0;
        const char* mergeLog = "";
        int mergeShards = 0;
    };
    // K counts from 1 and may equal N, so 1/1 and 3/3 pass while 0/3 and 4/3 fail. The whole value
    // must match: a leading space or a trailing x is refused, and so is 99999999999, which is
    // beyond a 32-bit int. Merging needs a count of at least 1, replaces the positional arguments,
    // and cannot be combined with --shard.
    const Case cases[] = {
        {{"--shard", "1/3", "in/*.tif", "out"}, nullptr, 1, 3},
        {{"--shard=3/3", "in/*.tif", "out"}, nullptr, 3, 3},
        {{"--shard", "1/1", "in/*.tif", "out"}, nullptr, 1, 1},
        {{"in/*.tif", "out"}, nullptr, 0, 0},
        {{"--merge-logs", "run.log", "3"}, nullptr, 0, 0, "run.log", 3},
        {{"-q", "--merge-logs", "logs/run.log", "1"}, nullptr, 0, 0, "logs/run.log", 1},
        {{"--shard", "0/3", "in/*.tif", "out"}, "1 <= K <= N"},
        {{"--shard", "4/3", "in/*.tif", "out"}, "not '4/3'"},
        {{"--shard", "-1/3", "in/*.tif", "out"}, "--shard takes K/N"},
        {{"--shard", "1/0", "in/*.tif", "out"}, "--shard takes K/N"},
        {{"--shard", "2", "in/*.tif", "out"}, "--shard takes K/N"},
        {{"--shard", "1/3x", "in/*.tif", "out"}, "--shard takes K/N"},
        {{"--shard", " 1/3", "in/*.tif", "out"}, "--shard takes K/N"},
        {{"--shard", "1/99999999999", "in/*.tif", "out"}, "--shard takes K/N"},
        {{"--shard", "1/3"}, "INPUT_SPEC is required"},
        {{"--merge-logs", "run.log"}, "--merge-logs"},
        {{"--merge-logs", "run.log", "0"}, "--merge-logs takes FILE N"},
        {{"--merge-logs", "run.log", "three"}, "--merge-logs takes FILE N"},
        {{"--merge-logs", "", "3"}, "--merge-logs was given an empty value"},
        {{"--merge-logs", "run.log", "3", "in/*.tif", "out"}, "give it no INPUT_SPEC"},
        {{"--merge-logs", "run.log", "3", "--shard", "1/3"}, "excludes"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const char* arg : c.args) line += std::string(arg) + " ";
        SCOPED_TRACE(line);
        CliOptions options;
        const ParseResult result = Parse(c.args, options);
        if (c.says) {
            EXPECT_EQ(result.status, ParseStatus::UsageError);
            EXPECT_NE(result.text.find(c.says), std::string::npos) << result.text;
            continue;
        }
        // An assertion rather than an expectation: if parsing failed, the fields below would mean
        // nothing, so the test ends here.
        ASSERT_EQ(result.status, ParseStatus::Run) << result.text;
        EXPECT_EQ(options.batch.shard, c.shard);
        EXPECT_EQ(options.batch.shards, c.shards);
        EXPECT_EQ(options.mergeLogPath, c.mergeLog);
        EXPECT_EQ(options.mergeShards, c.mergeShards);
    }
}

TEST(ParseCommandLine, HelpExplainsOptionsOutputsLogAndExitStatuses) {
    CliOptions options;
    const ParseResult result = Parse({"--help"}, options);
    ASSERT_EQ(result.status, ParseStatus::Help);
    // The exit statuses are sought with two spaces before and one after, so a digit elsewhere in
    // the help, such as in an example, is less likely to match by chance.
    for (const char* needle : {"--log",
                               "--overwrite",
                               "--recurse",
                               "--mirror",
                               "--jobs",
                               "--quiet",
                               "--keep-going",
                               "--in-place",
                               "INPUTS",
                               "'scans/*.tif'",
                               "Quote it",
                               "without --mirror",
                               "with --mirror",
                               "skipped",
                               "Skipping file that exists: OUTPUT",
                               "Unable to open file: INPUT",
                               "Unable to create file: OUTPUT",
                               "Starting file: INPUT",
                               "Processed N images in INPUT",
                               "--shard K/N",
                               "--merge-logs FILE N",
                               "SHARDS",
                               "FILE.K-of-N",
                               "EXIT STATUS",
                               "  0 ",
                               "  1 ",
                               "  2 "}) {
        EXPECT_NE(result.text.find(needle), std::string::npos) << needle;
    }
}

TEST(ParseCommandLine, VersionNeedsNoOtherArgumentsAndRunsNothing) {
    // The second row would be a complete run without --version, and the third lacks the positional
    // arguments a run requires. Both must give the version text, so the option wins over a valid
    // run and over a usage error alike.
    const std::vector<std::vector<const char*>> spellings = {
        {"--version"},
        {"in/*.tif", "out", "--version"},
        {"-q", "--version", "-j", "2"},
    };
    for (const auto& args : spellings) {
        CliOptions options;
        const ParseResult result = Parse(args, options);
        // Shares the status of --help; only the text differs. The argument count, 1, 3 or 4, tells
        // which row failed.
        EXPECT_EQ(result.status, ParseStatus::Help) << args.size();
        // The pieces join at compile time, so MARVANE_VERSION has to be a string literal.
        EXPECT_EQ(result.text, "marvane-cli " MARVANE_VERSION "\n");
    }
    CliOptions options;
    EXPECT_NE(Parse({"--help"}, options).text.find("--version"), std::string::npos);
}

TEST(ConsoleProgress, MessagesNameTheFileTheyConcern) {
    struct Case {
        const char* current;
        TiffReport report;
        const char* line;
    };
    // The first argument of each report chooses between an error, printed without a label, and a
    // warning. The rows whose module is the file pass true last, and their text already starts
    // with its name. For a routine, the current file is put before the routine's name; an empty
    // routine name adds no stray colon.
    const Case cases[] = {
        // The file as module: it is not repeated.
        {"in/a.tif", LibraryReport(true, "in/a.tif", "in/a.tif: Cannot read", true),
         "marvane-cli: in/a.tif: Cannot read"},
        // A file whose name has neither folder nor extension is still the file.
        {"scan", LibraryReport(true, "scan", "scan: Cannot read", true),
         "marvane-cli: scan: Cannot read"},
        // A routine: the file being worked on comes first, even when the routine's name has a
        // dot in it.
        {"in/a.tif", LibraryReport(false, "TIFFReadDirectory", "Bad value"),
         "marvane-cli: warning: in/a.tif: TIFFReadDirectory: Bad value"},
        {"in/a.tif", LibraryReport(true, "JPEGLib.decode", "Bad value"),
         "marvane-cli: in/a.tif: JPEGLib.decode: Bad value"},
        {"in/a.tif", LibraryReport(true, "", "Bad value"), "marvane-cli: in/a.tif: Bad value"},
        // The program's own account names its file.
        {"in/a.tif", OwnAccount(false, "in/b.tif", "Page 2 is not cropped"),
         "marvane-cli: warning: in/b.tif: Page 2 is not cropped"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConsoleProgress::MessageLine(c.current, c.report), c.line);
    }
}

TEST(ConsoleProgress, BarFitsTheTerminalAndKeepsTheEndOfTheName) {
    const std::string path = "scans/2005/very-long-folder-name/page-0001.tif";
    const std::string wide = ConsoleProgress::BarLine(1, 4, path, 200);
    // The bar has 24 cells, so 1 of 4 fills 6 and leaves 18 dots.
    EXPECT_EQ(wide, "[######..................] 1/4 " + path);
    const std::string narrow = ConsoleProgress::BarLine(4, 4, path, 50);
    // The line stays one column short of the width, since filling the last column can make a
    // terminal wrap. Of the 49 characters, the bar and count take 31, leaving 18 for the path,
    // which is cut at its front so that the file name survives.
    EXPECT_EQ(narrow.size(), 49u);
    EXPECT_EQ(narrow.substr(0, 31), "[########################] 4/4 ");
    EXPECT_EQ(narrow.substr(narrow.size() - 13), "page-0001.tif");
    // Here the bar and count alone would need 31 columns, yet the limit of 19 still holds.
    EXPECT_EQ(ConsoleProgress::BarLine(0, 4, path, 20).size(), 19u);
    // The time left, once known, stands before the name.
    EXPECT_EQ(ConsoleProgress::BarLine(1, 4, "a.tif", 200, "3:05 left"),
              "[######..................] 1/4 3:05 left a.tif");
}

// One line a file into a pipe, however often the run tells of its pages.
TEST(ConsoleProgress, OneLineAFileIntoAPipe) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        // The inner block ends the display's life before its stream is read back and closed.
        ConsoleProgress progress(stream, ProgressStyle::Lines, 80);
        RunSnapshot shown;
        shown.inputFileCount = 2;
        // No file is named yet, so this snapshot must write nothing in this style.
        progress.Update(shown);
        shown.currentFile = "in/a.tif";
        // Four snapshots, pages -1 to 2, name the same file and must give one line between them.
        for (int page = -1; page < 3; ++page) {
            shown.currentPage = page;
            progress.Update(shown);
        }
        progress.Finish();
    }
    std::rewind(stream);
    std::string text;
    // The character is held as an int so that EOF stays distinct from every byte value.
    for (int ch = std::fgetc(stream); ch != EOF; ch = std::fgetc(stream))
        text += static_cast<char>(ch);
    std::fclose(stream);
    EXPECT_EQ(text, "[1/2] in/a.tif\n");
}

// What the display writes for a run of two files, the second named like the end of a run: a
// file is shown as a file, and the end is known from the snapshot, never from a name.
TEST(ConsoleProgress, ShowsEachSnapshotOfARun) {
    const std::string a = "in/a.tif", b = "(Finished)";
    // Each drawing returns to the start of the line and erases it, so a shorter line leaves no
    // remains of a longer one. The total of 2 and width of 80 match what the loop below gives the
    // display.
    auto bar = [](int done, const std::string& path) {
        return "\r\033[K" + ConsoleProgress::BarLine(done, 2, path, 80);
    };
    struct StyleCase {
        ProgressStyle style;
        std::string expected;
    };
    // The bar's drawings follow the calls in order: no name, the first file, then the message. The
    // message erases the bar, takes a line of its own, and the bar is drawn again beneath it.
    // Counting a file done keeps its name on show, hence bar(1, a) before bar(1, b). The finished
    // snapshot and Finish together add a single erase. With no progress shown at all, messages
    // still get through.
    const StyleCase cases[] = {
        {ProgressStyle::Lines,
         "[1/2] in/a.tif\nmarvane-cli: in/a.tif: TIFFReadDirectory: Bad value\n[2/2] (Finished)\n"},
        {ProgressStyle::Bar, bar(0, "") + bar(0, a) +
                                 "\r\033[Kmarvane-cli: in/a.tif: TIFFReadDirectory: Bad value\n" +
                                 bar(0, a) + bar(1, a) + bar(1, b) + bar(2, b) + "\r\033[K"},
        {ProgressStyle::None, "marvane-cli: in/a.tif: TIFFReadDirectory: Bad value\n"},
    };
    for (const StyleCase& c : cases) {
        // A file of bytes, as a console or a pipe would take them.
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        {
            ConsoleProgress progress(stream, c.style, 80);
            RunSnapshot shown;
            shown.inputFileCount = shown.progressUpper = 2;
            progress.Update(shown);
            for (const std::string& file : {a, b}) {
                shown.currentFile = file;
                progress.Update(shown);
                // The report comes while the first file is current, which is how its line gets
                // in/a.tif although the report names only a routine.
                if (file == a)
                    progress.Report(LibraryReport(true, "TIFFReadDirectory", "Bad value"));
                // Between files the snapshot names none, as it did before the first. The line
                // style must write nothing for it.
                shown.currentFile.clear();
                // Advances both counters together: 1 after the first file, 2 after the second.
                shown.filesProcessed = ++shown.progressPosition;
                progress.Update(shown);
            }
            // The end is told by this flag alone. Both files are already counted and no file is
            // named, so nothing else in the snapshot changes.
            shown.finished = true;
            progress.Update(shown);
            progress.Finish();
        }
        std::rewind(stream);
        std::string text;
        for (int ch = std::fgetc(stream); ch != EOF; ch = std::fgetc(stream)) {
            text += static_cast<char>(ch);
        }
        std::fclose(stream);
        EXPECT_EQ(text, c.expected) << static_cast<int>(c.style);
    }
}

TEST(ParseCommandLine, ModesReportAndDryRun) {
    CliOptions options;
    ASSERT_EQ(Parse({"in/*.tif", "out"}, options).status, ParseStatus::Run);
    EXPECT_FALSE(options.batch.exact);
    EXPECT_FALSE(options.batch.dryRun);
    EXPECT_EQ(options.reportFolder, "");
    // Shows that --no-guard sets the same field as --exact, and that -n is the short form of
    // --dry-run.
    ASSERT_EQ(Parse({"--no-guard", "--report", "review", "-n", "in/*.tif", "out"}, options).status,
              ParseStatus::Run);
    EXPECT_TRUE(options.batch.exact);
    EXPECT_TRUE(options.batch.dryRun);
    EXPECT_EQ(options.reportFolder, "review");
    // A separate object, because the parse above has already left exact true in the other one.
    CliOptions exact;
    ASSERT_EQ(Parse({"--exact", "in/*.tif", "out"}, exact).status, ParseStatus::Run);
    EXPECT_TRUE(exact.batch.exact);
    ASSERT_EQ(Parse({"--dry-run", "in/*.tif", "out"}, options).status, ParseStatus::Run);
    EXPECT_TRUE(options.batch.dryRun);
    // The pattern is consumed as the report folder, which leaves "out" as the only positional
    // argument, one short of the two a run needs.
    EXPECT_EQ(Parse({"--report", "in/*.tif", "out"}, options).status, ParseStatus::UsageError);
}

}  // namespace
}  // namespace marvane::cli
