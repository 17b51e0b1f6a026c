// Runs the built marvane-cli on generated scans, as a user would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "batch/tests/TestFolder.h"
#include "cli/tests/ProgramRun.h"
#include "marvane/Version.h"
#include "tools/SampleGen.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using namespace marvane::samples;
using testing::ReadText;
using testing::TestFolder;
using testing::WriteText;

using CliRun = testing::ProgramRun;

// The tags the tests compare for one page. A field read with TIFFGetField keeps its zero when the
// page has no such tag, so a lost tag shows up as a wrong value.
struct PageFacts {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t compression = 0;
    uint16_t bitsPerSample = 0;
    float xResolution = 0;
};

// Reads the facts of each page in file order. A file that does not open gives an empty list, so
// callers check the number of pages before they index into it.
std::vector<PageFacts> ReadPages(const std::string& path) {
    std::vector<PageFacts> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return pages;
    do {
        // TIFFOpen has already read the first directory, so the facts are taken before
        // TIFFReadDirectory moves on to the next page.
        PageFacts page;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
        // The defaulted call fills in the value TIFF prescribes when the tag is left out, such as
        // 1 bit per sample.
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &page.compression);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &page.bitsPerSample);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &page.xResolution);
        pages.push_back(page);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

class CliEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        cli_ = testing::BuiltProgram("marvane-cli");
        // A fatal failure in SetUp keeps GoogleTest from running the test's body, so no test goes
        // on without the program.
        ASSERT_FALSE(cli_.empty()) << testing::kRunThroughCtest;
        ASSERT_TRUE(fs::exists(cli_));

        // Half-size letter pages keep the run short under the sanitizers.
        const auto page = [](BorderShape border, uint32_t seed) {
            // The seed is the part that differs between pages of the same border shape; each page
            // below has its own.
            return GeneratePage({850, 1100, border, seed});
        };
        fs::create_directories(dir_ / "in/2005");
        // The three files differ in sample format, bilevel, RGB and grey, so that the compression
        // and depth of the outputs can be checked for each kind.
        ASSERT_TRUE(WriteTiff(dir_ / "in/a.tif", {page(BorderShape::FullFrame, 1)},
                              SampleFormat::BilevelG4MinIsWhite));
        ASSERT_TRUE(WriteTiff(dir_ / "in/b.tif",
                              {page(BorderShape::FullFrame, 2), page(BorderShape::TwoSides, 3),
                               page(BorderShape::FullFrame, 4)},
                              SampleFormat::Rgb8));
        ASSERT_TRUE(WriteTiff(dir_ / "in/2005/c.tif", {page(BorderShape::FullFrame, 5)},
                              SampleFormat::Grey8));
    }

    // Runs the command line in the test's folder with the arguments, each quoted.
    CliRun Cli(const std::vector<std::string>& args) const {
        return testing::RunProgram(dir_.root(), cli_, args);
    }

    TestFolder dir_;
    std::string cli_;
};

// The plain case from end to end: the summary, the progress lines, the log and the outputs of one
// run over the whole tree.
TEST_F(CliEndToEnd, CleansEveryPageIntoMirroredFoldersAndLogsTheRun) {
    const CliRun run = Cli({"--recurse", "--mirror", "--log", "logs/run.txt", "in/*.tif", "out"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Finding the text at position 0 with rfind means that the output starts with it. The summary
    // is checked at its start and its end only, because the seconds between them change from run
    // to run.
    EXPECT_EQ(run.out.rfind("3 files listed: 3 processed, 0 done before (output there already), "
                            "0 failed; 5 pages written, ",
                            0),
              0u)
        << run.out;
    EXPECT_NE(run.out.find(" s; log in logs/run.txt.\n"), std::string::npos) << run.out;
    // The progress comes as one line per file, the sub-folder's file first. The whole text is
    // compared, so an unexpected warning or a time left behind a name fails here as well.
    EXPECT_EQ(run.err, "[1/3] in/2005/c.tif\n[2/3] in/a.tif\n[3/3] in/b.tif\n");
    EXPECT_EQ(ReadText(dir_ / "logs/run.txt"),
              "Starting file: in/2005/c.tif\nProcessed 1 images in in/2005/c.tif\n"
              "Starting file: in/a.tif\nProcessed 1 images in in/a.tif\n"
              "Starting file: in/b.tif\nProcessed 3 images in in/b.tif\n");

    // Bits are counted per sample, so the RGB file has 8 like the grey one, not 24. The bilevel
    // file stays at 1 bit with CCITT Group 4.
    const struct {
        const char* output;
        size_t pages;
        uint16_t compression;
        uint16_t bits;
    } expected[] = {
        {"out/2005/c.tif", 1, COMPRESSION_LZW, 8},
        {"out/a.tif", 1, COMPRESSION_CCITTFAX4, 1},
        {"out/b.tif", 3, COMPRESSION_LZW, 8},
    };
    for (const auto& file : expected) {
        SCOPED_TRACE(file.output);
        const std::vector<PageFacts> pages = ReadPages(dir_ / file.output);
        // The number of pages is asserted first, since the loop below would pass without a single
        // check on an empty list.
        ASSERT_EQ(pages.size(), file.pages);
        for (const PageFacts& page : pages) {
            // The border is gone, so every page is smaller than the scan, and keeps its tags.
            EXPECT_LT(page.width, 850u);
            EXPECT_LT(page.height, 1100u);
            // The lower bounds, 425 by 550, catch a crop that takes away far more than a border.
            EXPECT_GT(page.width, 850u / 2);
            EXPECT_GT(page.height, 1100u / 2);
            EXPECT_EQ(page.compression, file.compression);
            EXPECT_EQ(page.bitsPerSample, file.bits);
            EXPECT_FLOAT_EQ(page.xResolution, 200.0f);
        }
    }
}

// Runs the same command three times over one output folder: first to fill it, then with every
// output in place, then with leave to overwrite.
TEST_F(CliEndToEnd, SecondRunSkipsExistingOutputsUnlessOverwriting) {
    ASSERT_EQ(Cli({"-q", "in/*.tif", "out/"}).status, 0);
    const std::string first = ReadText(dir_ / "out/a.tif");

    // The text is no TIFF, so its survival shows that the skip goes by the file's existence and
    // not by its contents.
    WriteText(dir_ / "out/b.tif", "stale");
    CliRun run = Cli({"-q", "-l", "run.txt", "in/*.tif", "out/"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Nothing done is said, not passed over as a success.
    EXPECT_EQ(run.err,
              "marvane-cli: nothing to do: every output exists and --overwrite is not "
              "given.\n");
    // Two lines only: without --recurse the file in in/2005 is not part of the list.
    EXPECT_EQ(ReadText(dir_ / "run.txt"),
              "Skipping file that exists: out/a.tif\nSkipping file that exists: out/b.tif\n");
    EXPECT_EQ(ReadText(dir_ / "out/b.tif"), "stale");

    run = Cli({"-q", "-o", "-l", "run.txt", "in/*.tif", "out/"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Three pages can be read again, so the stale text has been replaced by a real output.
    EXPECT_EQ(ReadPages(dir_ / "out/b.tif").size(), 3u);
    EXPECT_EQ(ReadText(dir_ / "out/a.tif"), first);  // the same scan gives the same output
    // The log path is the same as before, yet only this run's lines are there: a new run replaces
    // the log and does not append to it.
    EXPECT_EQ(ReadText(dir_ / "run.txt"),
              "Starting file: in/a.tif\nProcessed 1 images in in/a.tif\n"
              "Starting file: in/b.tif\nProcessed 3 images in in/b.tif\n");
}

TEST_F(CliEndToEnd, StopsAtAFileThatIsNoTiffAndSaysWhich) {
    // The name sorts between a.tif and b.tif, so one good file comes before the failure and one
    // after it.
    WriteText(dir_ / "in/a2.tif", "not a TIFF file");
    const CliRun run = Cli({"-q", "-l", "run.txt", "in/*.tif", "out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("stopped at in/a2.tif: could not be opened: not a TIFF file"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("marvane-cli: in/a2.tif: "), std::string::npos) << run.err;  // libtiff
    // Three files are listed but only two accounted for, one processed and one failed: the run
    // ended before it reached b.tif.
    EXPECT_EQ(run.out.rfind("3 files listed: 1 processed, 0 done before (output there already), "
                            "1 failed; 1 page written, ",
                            0),
              0u)
        << run.out;
    EXPECT_EQ(ReadText(dir_ / "run.txt"),
              "Starting file: in/a.tif\nProcessed 1 images in in/a.tif\n"
              "Unable to open file: in/a2.tif\n");
    // The missing output confirms that the file after the failure was not started.
    EXPECT_FALSE(fs::exists(dir_ / "out/b.tif"));
}

TEST_F(CliEndToEnd, OverwritingInPlaceReplacesEachInputWithItsCleanedPages) {
    // The output folder is the input folder here, so --overwrite alone would be refused;
    // --in-place gives the leave to replace inputs.
    const CliRun run = Cli({"-q", "--overwrite", "--in-place", "in/*.tif", "in"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<PageFacts> pages = ReadPages(dir_ / "in/b.tif");
    ASSERT_EQ(pages.size(), 3u);
    // The scan was 850 wide, so a narrower page under the input's own name shows that the input
    // was replaced.
    EXPECT_LT(pages[0].width, 850u);
    // Temporary files have names that begin with a dot; none may stay behind among the inputs. The
    // iterator itself leaves out the entries for the folder and its parent.
    for (const auto& entry : fs::directory_iterator(dir_ / "in")) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

TEST_F(CliEndToEnd, UsageErrorsAndAnUnwritableLogExitWith2) {
    CliRun run = Cli({});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("INPUT_SPEC is required"), std::string::npos) << run.err;

    // A regular file where the log's folder should be makes the log impossible to create, whatever
    // the user's rights.
    WriteText(dir_ / "blocker", "a file, not a folder");
    run = Cli({"-l", "blocker/run.txt", "in/*.tif", "out"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "marvane-cli: unable to create log file blocker/run.txt: not a directory.\n");
    // The log is tried before any output is prepared, so the failed start has not even made the
    // output folder.
    EXPECT_FALSE(fs::exists(dir_ / "out"));

    // Asking for help is no error: the status is 0 and the text goes to standard output, unlike
    // the usage errors above.
    run = Cli({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Usage: marvane-cli"), std::string::npos);
}

// One log path that has to be refused: the reason is the text expected after "cannot be used: ",
// and extra holds options that only this case needs.
struct RefusedLogCase {
    const char* log;
    const char* reason;
    std::vector<std::string> extra;
};

// A log path that would destroy something is a usage error that says why, and nothing at the
// path or anywhere else is touched: not an input, an output, a link's target or a device.
TEST_F(CliEndToEnd, LogPathsThatWouldHarmAFileAreRefusedAndLeftAlone) {
    // The file in in/2005 counts as an input only when sub-folders are searched, hence -r for that
    // case alone.
    const RefusedLogCase cases[] = {
        {"in/a.tif", "it is one of the input files", {}},
        {"in/2005/c.tif", "it is one of the input files", {"-r"}},
        {"out/a.tif", "it is the output file of in/a.tif", {}},
        {"out", "it is the output folder", {}},
        {"in", "it is a folder", {}},
        {"link.txt", "it is a symbolic link; name the file itself", {}},
        {"/dev/null", "it is not a regular file (a device, pipe or socket)", {}},
    };
    fs::create_directories(dir_ / "out");
    WriteText(dir_ / "out/a.tif", "an earlier output");
    WriteText(dir_ / "target.txt", "what the link points to");
    // The link's target is relative and is resolved from the link's own folder, so it leads to the
    // target.txt written above.
    fs::create_symlink("target.txt", dir_ / "link.txt");
    const std::string inputBefore = ReadText(dir_ / "in/a.tif");
    for (const RefusedLogCase& c : cases) {
        SCOPED_TRACE(c.log);
        // Leave to overwrite is given throughout, which shows that -o covers the outputs but does
        // not open the way for the log.
        std::vector<std::string> args = {"-o", "-l", c.log};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // The input and output come last, behind the options of the case.
        args.insert(args.end(), {"in/*.tif", "out"});
        const CliRun run = Cli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "marvane-cli: the log file " + std::string(c.log) +
                               " cannot be used: " + c.reason + ".\n");
    }
    // Checked once after the loop, so damage done by any of the cases is found here.
    EXPECT_EQ(ReadText(dir_ / "in/a.tif"), inputBefore);
    EXPECT_EQ(ReadText(dir_ / "out/a.tif"), "an earlier output");
    EXPECT_EQ(ReadText(dir_ / "target.txt"), "what the link points to");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
    // A run as root could have put a plain file in the device's place.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A complete and valid run stands before --version, so the test fails if the program begins the
// run before it has read all its arguments.
TEST_F(CliEndToEnd, VersionWinsOverARunsArguments) {
    const CliRun run = Cli({"-l", "run.txt", "in/*.tif", "out", "--version"});
    EXPECT_EQ(run.status, 0);
    // The version macro is a string literal, which the compiler joins with its neighbours into one
    // text.
    EXPECT_EQ(run.out, "marvane-cli " MARVANE_VERSION "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(fs::exists(dir_ / "out"));
    EXPECT_FALSE(fs::exists(dir_ / "run.txt"));
}

// Files under folder by name, temporary ones apart.
std::vector<std::string> Outputs(const fs::path& folder, bool temporary = false) {
    std::vector<std::string> names;
    // A folder that does not exist yet counts as empty, which lets a test poll for outputs before
    // the program has created it.
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Both sides are truth values: with temporary false the names without a leading dot are
        // kept, with true only those that have one.
        if ((name.front() == '.') == temporary) names.push_back(name);
    }
    // A directory is read in no particular order; sorted names can be compared index by index with
    // another list.
    std::sort(names.begin(), names.end());
    return names;
}

// Pages of a TIFF file; 0 when it does not open as one.
size_t PageCount(const std::string& path) {
    // The handler is global to libtiff, so it is silenced just for the opening, where a failure is
    // an answer and not a fault, and put back before the pages are read.
    TIFFErrorHandler saved = TIFFSetErrorHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    TIFFSetErrorHandler(saved);
    if (!tif) return 0;
    size_t pages = 0;
    // The first page is loaded by the opening itself, so it is counted before the next one is
    // asked for.
    do {
        ++pages;
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

TEST_F(CliEndToEnd, CtrlCStopsAfterTheFilesInHandAndASecondEndsAtOnce) {
    // Enough two-page files that the run is still going when the first output appears.
    constexpr int kFiles = 24;
    fs::create_directories(dir_ / "many");
    for (int i = 0; i < kFiles; ++i) {
        // Each page gets a seed of its own: file 3 uses 106 and 107, file 4 uses 108 and 109.
        const auto page = [i](uint32_t k) {
            return GeneratePage(
                {850, 1100, BorderShape::FullFrame, static_cast<uint32_t>(100 + 2 * i + k)});
        };
        // The padding makes name order the same as number order, with p09 before p10, which the
        // prefix check below relies on.
        const std::string name = std::string(i < 10 ? "p0" : "p") + std::to_string(i) + ".tif";
        ASSERT_TRUE(WriteTiff(dir_ / ("many/" + name), {page(0), page(1)},
                              SampleFormat::BilevelG4MinIsWhite));
    }
    const auto waitForFirstOutput = [&](const std::string& folder) {
        // Looks every 5 ms and gives up after 6000 tries, about 30 seconds, so a program that
        // writes nothing fails the test instead of hanging it.
        for (int tries = 0; tries < 6000 && Outputs(dir_ / folder).empty(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };

    // Once: the run finishes what it has in hand and stops; what it wrote is a whole prefix of
    // the list, and nothing half-written is left, not even under a temporary name.
    pid_t pid = testing::StartProgram(cli_, dir_.root(), {"-q", "-j", "2", "many/*.tif", "once"});
    // Fatal on purpose: kill with 0 or a negative number would signal a whole group of processes,
    // the test's own among them.
    ASSERT_GT(pid, 0);
    waitForFirstOutput("once");
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit status has a meaning only for a process that exited by itself, so this is settled
    // before it is read.
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is 128 + 2, the shells' customary status for a program stopped by SIGINT.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::vector<std::string> written = Outputs(dir_ / "once");
    ASSERT_FALSE(written.empty());
    // With all 24 outputs there, the signal came too late and the checks below would prove nothing
    // about stopping.
    EXPECT_LT(written.size(), static_cast<size_t>(kFiles)) << "the run ended before the signal";
    const std::vector<std::string> inputs = Outputs(dir_ / "many");
    for (size_t i = 0; i < written.size(); ++i) {
        // Comparing by index demands a prefix without gaps: p00 and p02 without p01 would fail at
        // index 1. This matters because two files are worked on at the same time.
        EXPECT_EQ(written[i], inputs[i]);
        EXPECT_EQ(PageCount(dir_ / ("once/" + written[i])), 2u) << written[i];
    }
    // Asks for the hidden names this time: after an orderly stop no temporary file may remain.
    EXPECT_TRUE(Outputs(dir_ / "once", true).empty());

    // Twice: the program ends at once. Whatever carries an output's name is whole; a later run
    // finishes the job and takes no temporary file for an output.
    pid = testing::StartProgram(cli_, dir_.root(), {"-q", "-j", "2", "many/*.tif", "twice"});
    ASSERT_GT(pid, 0);
    waitForFirstOutput("twice");
    kill(pid, SIGINT);
    // Signals of the same kind do not queue, so two sent back to back could arrive as one. The
    // pause gives the first time to be handled.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid, SIGINT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Both endings are allowed, since the files in hand may be finished between the two signals;
    // the program then exits with 130 before the second one can end it.
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 130));
    for (const std::string& name : Outputs(dir_ / "twice")) {
        EXPECT_EQ(PageCount(dir_ / ("twice/" + name)), 2u) << name;
    }
    // Run without --overwrite, so outputs that exist are passed over and only the missing ones are
    // made; all of them must then be whole.
    const CliRun again = Cli({"-q", "many/*.tif", "twice"});
    EXPECT_EQ(again.status, 0) << again.err;
    // Temporary files left by the ended run are not counted here, as Outputs leaves out names with
    // a leading dot.
    EXPECT_EQ(Outputs(dir_ / "twice"), inputs);
    for (const std::string& name : inputs) {
        EXPECT_EQ(PageCount(dir_ / ("twice/" + name)), 2u) << name;
    }
}

// What the user is told, and the exit status, for runs that do not simply do every file.
TEST_F(CliEndToEnd, SaysWhatHappenedAndExitsAccordingly) {
    WriteText(dir_ / "old.txt", "the log of an earlier run\n");
    // Kept from before the first case, so the comparison after each case covers all runs up to
    // that point.
    const std::string original = ReadText(dir_ / "in/a.tif");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Path and text of extra files, which are written before the case's run and removed after
        // it.
        std::vector<std::pair<std::string, std::string>> files;  // written before the run
        int status;
        std::vector<std::string> says;     // on standard output or error
        std::vector<std::string> saysNot;  // on either
        std::vector<std::string> outputs;  // exist afterwards
    };
    // The first and the fourth entry have checks of their own below, found by their index, so a
    // new case should go behind them or the indexes must change too. In the case with in/2005 as
    // output folder, -r would list three files, but that folder is left out and two remain.
    const Case cases[] = {
        {"missing input folder keeps the old log",
         {"-l", "old.txt", "nope/*.tif", "out"},
         {},
         2,
         {"the folder nope/ does not exist"},
         {"Quote"},
         {"old.txt"}},
        {"nothing matches",
         {"-l", "run.txt", "in/*.png", "out"},
         {},
         0,
         {"no file in in/ matches *.png", "0 files listed", "nothing logged to run.txt"},
         {},
         {}},
        {"nothing matches below either",
         {"-r", "in/*.png", "out"},
         {},
         0,
         {"no file in in/ or its sub-folders matches *.png"},
         {},
         {}},
        {"keep going past a file that is no TIFF",
         {"-k", "-l", "run.txt", "in/*.tif", "out"},
         {{"in/a2.tif", "not a TIFF file"}},
         1,
         {"2 processed", "1 failed",
          "1 file failed and passed over:\n  in/a2.tif: could not be opened: not a TIFF "
          "file"},
         {"stopped at"},
         {"out/a.tif", "out/b.tif"}},
        {"overwriting the inputs is refused",
         {"-o", "in/*.tif", "in/"},
         {},
         2,
         {"--in-place"},
         {"listed"},
         {}},
        {"a sub-folder as output folder is left out of the listing",
         {"-q", "-o", "-r", "in/*.tif", "in/2005"},
         {},
         0,
         {"the output folder in/2005/ lies inside the input folder; it was left out",
          "2 files listed: 2 processed"},
         {"--in-place"},
         {"in/2005/a.tif", "in/2005/b.tif"}},
        {"a folder alone means its TIFF files",
         {"-q", "in", "out"},
         {},
         0,
         {"2 files listed: 2 processed"},
         {},
         {"out/a.tif", "out/b.tif"}},
        {"a sub-folder without inputs of its own is fine",
         {"-q", "-o", "in/*.tif", "in/2005"},
         {},
         0,
         {"2 processed"},
         {},
         {"in/2005/a.tif"}},
        {"unknown option",
         {"--bogus", "in/*.tif", "out"},
         {},
         2,
         {"unknown option --bogus", "--help"},
         {"Quote"},
         {}},
        {"unknown option with a value",
         {"--bogus=3", "in/*.tif", "out"},
         {},
         2,
         {"unknown option --bogus\n"},
         {"Quote"},
         {}},
        {"OUTPUT_DIR is a file", {"in/*.tif", "in/a.tif"}, {}, 2, {"is a file", "Quote"}, {}, {}},
        {"a pattern expanded into two names",
         {"in/a.tif", "in/new.tif"},
         {},
         2,
         {"looks like an input file", "Quote"},
         {},
         {}},
        {"a pattern expanded into three names",
         {"in/a.tif", "in/b.tif", "out"},
         {},
         2,
         {"Quote"},
         {"unknown option"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [path, text] : c.files) WriteText(dir_ / path, text);
        const CliRun run = Cli(c.args);
        // Both streams are searched as one text, so a case does not say on which of them its words
        // appear.
        const std::string said = run.out + run.err;
        EXPECT_EQ(run.status, c.status) << said;
        for (const std::string& words : c.says)
            EXPECT_NE(said.find(words), std::string::npos) << said;
        for (const std::string& words : c.saysNot)
            EXPECT_EQ(said.find(words), std::string::npos) << said;
        for (const std::string& path : c.outputs) EXPECT_TRUE(fs::exists(dir_ / path)) << path;
        // Compares addresses, not letters: c refers to the array's own element, so the pointers
        // are equal for exactly that case.
        if (c.name == cases[0].name) {
            EXPECT_EQ(ReadText(dir_ / "old.txt"), "the log of an earlier run\n");
        }
        if (c.name == cases[3].name) {
            // The failed file has one line between the two good ones, which shows that the run
            // went on after it.
            EXPECT_EQ(ReadText(dir_ / "run.txt"),
                      "Starting file: in/a.tif\nProcessed 1 images in in/a.tif\n"
                      "Unable to open file: in/a2.tif\n"
                      "Starting file: in/b.tif\nProcessed 3 images in in/b.tif\n");
        }
        EXPECT_EQ(ReadText(dir_ / "in/a.tif"), original);  // no input is ever replaced here
        for (const auto& [path, text] : c.files) fs::remove(dir_ / path);
        // Outputs left behind would make the next case skip its files as done before, and copies
        // in in/2005 would join the list of a recursive run. Removing something that is not there
        // is no error.
        fs::remove_all(dir_ / "out");
        fs::remove(dir_ / "in/2005/a.tif");
        fs::remove(dir_ / "in/2005/b.tif");
    }
}

TEST_F(CliEndToEnd, AFileThatCannotBeReadIsNamedWithTheSystemsReason) {
    // The permission bits do not hold root back, so the refusal tested here could not be brought
    // about.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    // The file is empty as well as unreadable, so the message has to name the refused access and
    // not complain about the contents.
    WriteText(dir_ / "in/a2.tif", "");
    fs::permissions(dir_ / "in/a2.tif", fs::perms::none);
    CliRun run = Cli({"-q", "in/*.tif", "out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("stopped at in/a2.tif: could not be opened: permission denied"),
              std::string::npos)
        << run.err;
    // With -k the run goes on to b.tif, but the file that failed still makes the status 1.
    run = Cli({"-q", "-k", "in/*.tif", "out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(fs::exists(dir_ / "out/b.tif"));
}

// Files under folder, with their paths below it, in name order.
std::vector<std::string> FilesBelow(const fs::path& folder) {
    std::vector<std::string> names;
    // Goes down into sub-folders and, unlike Outputs, throws when the folder does not exist.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Paths are taken relative to the folder, so that two trees in different places give equal
        // lists.
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Three shards run one after the other write what one run writes, and their merged log is
// one run's log; a merge before every shard has ended names the missing one and writes nothing.
TEST_F(CliEndToEnd, ThreeShardsWriteWhatOneRunWrites) {
    // Same name as in/a.tif, other pages: without --mirror both go to out/a.tif, so the two
    // must meet in one shard for the second to be skipped as one run skips it.
    ASSERT_TRUE(WriteTiff(dir_ / "in/2005/a.tif",
                          {GeneratePage({850, 1100, BorderShape::TwoSides, 6})},
                          SampleFormat::BilevelG4MinIsWhite));
    // The two layouts differ in what may collide: without --mirror in/2005/a.tif and in/a.tif
    // share one output, with it each has its own.
    for (const bool mirror : {false, true}) {
        SCOPED_TRACE(mirror ? "--mirror" : "no --mirror");
        // Clears what the first pass left; on that first pass there is nothing to remove, which is
        // no error.
        fs::remove_all(dir_ / "one");
        fs::remove_all(dir_ / "out");
        const std::string layout = mirror ? "-rm" : "-r";
        // A log of its own: the first pass's shard logs are of another list.
        const std::string log = mirror ? "mirror.log" : "run.log";

        CliRun run = Cli({"-q", layout, "-l", log, "in/*.tif", "out"});
        ASSERT_EQ(run.status, 0) << run.err;
        // The single run's results are moved aside as the pattern to compare with. The shards then
        // start without outputs to skip, and the log's name is free for the merge.
        fs::rename(dir_ / "out", dir_ / "one");
        fs::rename(dir_ / log, dir_ / "one.log");

        // The third shard is held back, so that the merge below meets a run that is not complete.
        for (const char* shard : {"1/3", "2/3"}) {
            run = Cli({"-q", layout, "-l", log, "--shard", shard, "in/*.tif", "out"});
            ASSERT_EQ(run.status, 0) << shard << run.err;
            // The first character is the shard's number, so "1/3" is expected as "shard 1 of 3: ".
            EXPECT_NE(run.out.find("shard " + std::string(1, shard[0]) + " of 3: "),
                      std::string::npos)
                << run.out;
        }
        run = Cli({"--merge-logs", log, "3"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("marvane-cli: shard 3 of 3 has not ended"), std::string::npos)
            << run.err;
        // A merge that cannot be complete must not leave a partial log under the run's name.
        EXPECT_FALSE(fs::exists(dir_ / log));

        run = Cli({"-q", layout, "-l", log, "--shard", "3/3", "in/*.tif", "out"});
        ASSERT_EQ(run.status, 0) << run.err;
        run = Cli({"--merge-logs", log, "3"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The whole text is compared, so the order of files and the skip of the second a.tif have
        // to come out as in one run.
        EXPECT_EQ(ReadText(dir_ / log), ReadText(dir_ / "one.log"));

        const std::vector<std::string> outputs = FilesBelow(dir_ / "one");
        // The names are compared before the contents, so an extra file is noticed too. The four
        // inputs give three outputs without --mirror and four with it.
        EXPECT_EQ(FilesBelow(dir_ / "out"), outputs);
        for (const std::string& name : outputs) {
            EXPECT_EQ(ReadText(dir_ / ("out/" + name)), ReadText(dir_ / ("one/" + name))) << name;
        }
    }
}

// A merge refuses before it starts to replace anything but a log of ours, and a record that is
// a folder is told in plain words; either way the file named stays byte for byte.
TEST_F(CliEndToEnd, AMergeNeverRemovesWhatItCannotReplace) {
    const std::string scan = ReadText(dir_ / "in/a.tif");
    fs::copy_file(dir_ / "in/a.tif", dir_ / "scan.tif");
    // Four shards are asked for and none has run, yet the answer is about scan.tif itself: the
    // file to be replaced is judged first.
    CliRun run = Cli({"--merge-logs", "scan.tif", "4"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("scan.tif: it is not a log of this program"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadText(dir_ / "scan.tif"), scan);

    // A run with a single shard is enough to leave a shard log and its end record, which is then
    // spoiled.
    ASSERT_EQ(Cli({"-q", "-l", "run.log", "--shard", "1/1", "in/*.tif", "out"}).status, 0);
    // The text looks like a log of this program, so the refusal for foreign files does not apply
    // and the merge gets as far as the record.
    WriteText(dir_ / "run.log", "Starting file: in/old.tif\n");
    fs::remove(dir_ / "run.log.1-of-1.done");
    // A folder under the record's name exists but cannot be read as a file, for root as well, so
    // the failure does not depend on rights.
    fs::create_directory(dir_ / "run.log.1-of-1.done");
    run = Cli({"--merge-logs", "run.log", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("its end record run.log.1-of-1.done cannot be read (it is a folder)"),
              std::string::npos)
        << run.err;
    // Names such as basic_filebuf come from the C++ library's own error texts, which must not
    // reach the user.
    EXPECT_EQ(run.err.find("basic_"), std::string::npos) << run.err;
    EXPECT_EQ(ReadText(dir_ / "run.log"), "Starting file: in/old.tif\n");
}

// The log is never one of the report's files: refused before the run, which writes nothing.
TEST_F(CliEndToEnd, TheLogCannotBeAFileOfTheReport) {
    // Two files the report writes and the report's folder itself; none of them exists yet, so the
    // refusal cannot come from finding something in the way.
    for (const char* log : {"review/report.json", "review/index.html", "review"}) {
        SCOPED_TRACE(log);
        const CliRun run = Cli({"-q", "--report", "review", "-l", log, "in/*.tif", "out"});
        EXPECT_EQ(run.status, 2);
        // The text stops after "it " because the reason differs between the paths; the words they
        // share are checked next.
        EXPECT_NE(run.err.find(std::string("log file ") + log + " cannot be used: it "),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("review report's folder"), std::string::npos) << run.err;
        // Neither folder has been made, so the refusal came before the outputs and the report were
        // begun.
        EXPECT_FALSE(fs::exists(dir_ / "out"));
        EXPECT_FALSE(fs::exists(dir_ / "review"));
    }
}

// An empty list ends with status 0, so a script that finds no work does not fail, but the user is
// still told on standard error.
TEST_F(CliEndToEnd, NothingMatchingIsNoError) {
    const CliRun run = Cli({"-l", "run.txt", "in/*.png", "out"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("no file in"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}

}  // namespace
}  // namespace marvane
