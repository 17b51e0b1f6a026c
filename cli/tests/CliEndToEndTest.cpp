// Runs the built marvane-cli on generated scans, as a user would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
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
#include "marvane/Version.h"
#include "tools/SampleGen.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using namespace marvane::samples;
using testing::ReadText;
using testing::TestFolder;
using testing::WriteText;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

struct PageFacts {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t compression = 0;
    uint16_t bitsPerSample = 0;
    float xResolution = 0;
};

std::vector<PageFacts> ReadPages(const std::string& path) {
    std::vector<PageFacts> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return pages;
    do {
        PageFacts page;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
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
        const char* bin = std::getenv("MARVANE_BIN_DIR");
        ASSERT_NE(bin, nullptr) << "run through ctest, which sets MARVANE_BIN_DIR";
        cli_ = std::string(bin) + "/marvane-cli";
        ASSERT_TRUE(fs::exists(cli_));

        // Half-size letter pages keep the run short under the sanitizers.
        const auto page = [](BorderShape border, uint32_t seed) {
            return GeneratePage({850, 1100, border, seed});
        };
        fs::create_directories(dir_ / "in/2005");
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
        std::string command = "cd '" + dir_.root().string() + "' && '" + cli_ + "'";
        for (const std::string& arg : args) command += " '" + arg + "'";
        command += " >stdout.txt 2>stderr.txt </dev/null";
        const int raw = std::system(command.c_str());
        CliRun run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = ReadText(dir_ / "stdout.txt");
        run.err = ReadText(dir_ / "stderr.txt");
        return run;
    }

    TestFolder dir_;
    std::string cli_;
};

TEST_F(CliEndToEnd, CleansEveryPageIntoMirroredFoldersAndLogsTheRun) {
    const CliRun run = Cli({"--recurse", "--mirror", "--log", "logs/run.txt", "in/*.tif", "out"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "3 files listed, 3 done (processed or skipped); log in logs/run.txt.\n");
    EXPECT_EQ(run.err, "[1/3] in/2005/c.tif\n[2/3] in/a.tif\n[3/3] in/b.tif\n");
    EXPECT_EQ(ReadText(dir_ / "logs/run.txt"),
              "Starting file: in/2005/c.tif\nProcessed 1 images in in/2005/c.tif\n"
              "Starting file: in/a.tif\nProcessed 1 images in in/a.tif\n"
              "Starting file: in/b.tif\nProcessed 3 images in in/b.tif\n");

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
        ASSERT_EQ(pages.size(), file.pages);
        for (const PageFacts& page : pages) {
            // The border is gone, so every page is smaller than the scan, and keeps its tags.
            EXPECT_LT(page.width, 850u);
            EXPECT_LT(page.height, 1100u);
            EXPECT_GT(page.width, 850u / 2);
            EXPECT_GT(page.height, 1100u / 2);
            EXPECT_EQ(page.compression, file.compression);
            EXPECT_EQ(page.bitsPerSample, file.bits);
            EXPECT_FLOAT_EQ(page.xResolution, 200.0f);
        }
    }
}

TEST_F(CliEndToEnd, SecondRunSkipsExistingOutputsUnlessOverwriting) {
    ASSERT_EQ(Cli({"-q", "in/*.tif", "out/"}).status, 0);
    const std::string first = ReadText(dir_ / "out/a.tif");

    WriteText(dir_ / "out/b.tif", "stale");
    CliRun run = Cli({"-q", "-l", "run.txt", "in/*.tif", "out/"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadText(dir_ / "run.txt"),
              "Skipping file that exists: out/a.tif\nSkipping file that exists: out/b.tif\n");
    EXPECT_EQ(ReadText(dir_ / "out/b.tif"), "stale");

    run = Cli({"-q", "-o", "-l", "run.txt", "in/*.tif", "out/"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadPages(dir_ / "out/b.tif").size(), 3u);
    EXPECT_EQ(ReadText(dir_ / "out/a.tif"), first);  // the same scan gives the same output
    EXPECT_EQ(ReadText(dir_ / "run.txt"),
              "Starting file: in/a.tif\nProcessed 1 images in in/a.tif\n"
              "Starting file: in/b.tif\nProcessed 3 images in in/b.tif\n");
}

TEST_F(CliEndToEnd, StopsAtAFileThatIsNoTiffAndSaysWhich) {
    WriteText(dir_ / "in/a2.tif", "not a TIFF file");
    const CliRun run = Cli({"-q", "-l", "run.txt", "in/*.tif", "out"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("stopped at in/a2.tif: it could not be opened as a TIFF file"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("marvane-cli: in/a2.tif: "), std::string::npos) << run.err;  // libtiff
    EXPECT_EQ(run.out, "3 files listed, 1 done (processed or skipped); log in run.txt.\n");
    EXPECT_EQ(ReadText(dir_ / "run.txt"),
              "Starting file: in/a.tif\nProcessed 1 images in in/a.tif\n"
              "Unable to open file: in/a2.tif\n");
    EXPECT_FALSE(fs::exists(dir_ / "out/b.tif"));
}

TEST_F(CliEndToEnd, OverwritingInPlaceReplacesEachInputWithItsCleanedPages) {
    const CliRun run = Cli({"-q", "--overwrite", "in/*.tif", "in"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<PageFacts> pages = ReadPages(dir_ / "in/b.tif");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_LT(pages[0].width, 850u);
    for (const auto& entry : fs::directory_iterator(dir_ / "in")) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

TEST_F(CliEndToEnd, UsageErrorsAndAnUnwritableLogExitWith2) {
    CliRun run = Cli({});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("INPUT_SPEC is required"), std::string::npos) << run.err;

    WriteText(dir_ / "blocker", "a file, not a folder");
    run = Cli({"-l", "blocker/run.txt", "in/*.tif", "out"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "marvane-cli: Unable to create log file: blocker/run.txt\n");
    EXPECT_FALSE(fs::exists(dir_ / "out"));

    run = Cli({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Usage: marvane-cli"), std::string::npos);
}

struct RefusedLogCase {
    const char* log;
    const char* reason;
    std::vector<std::string> extra;
};

// A log path that would destroy something is a usage error that says why, and nothing at the
// path or anywhere else is touched: not an input, an output, a link's target or a device.
TEST_F(CliEndToEnd, LogPathsThatWouldHarmAFileAreRefusedAndLeftAlone) {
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
    fs::create_symlink("target.txt", dir_ / "link.txt");
    const std::string inputBefore = ReadText(dir_ / "in/a.tif");
    for (const RefusedLogCase& c : cases) {
        SCOPED_TRACE(c.log);
        std::vector<std::string> args = {"-o", "-l", c.log};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.insert(args.end(), {"in/*.tif", "out"});
        const CliRun run = Cli(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "marvane-cli: log file " + std::string(c.log) + ": " + c.reason + "\n");
    }
    EXPECT_EQ(ReadText(dir_ / "in/a.tif"), inputBefore);
    EXPECT_EQ(ReadText(dir_ / "out/a.tif"), "an earlier output");
    EXPECT_EQ(ReadText(dir_ / "target.txt"), "what the link points to");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(CliEndToEnd, VersionWinsOverARunsArguments) {
    const CliRun run = Cli({"-l", "run.txt", "in/*.tif", "out", "--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "marvane-cli " MARVANE_VERSION "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(fs::exists(dir_ / "out"));
    EXPECT_FALSE(fs::exists(dir_ / "run.txt"));
}

// Starts marvane-cli in the test's folder without waiting for it; its output is dropped.
pid_t StartCli(const std::string& cli, const fs::path& folder, std::vector<std::string> args) {
    args.insert(args.begin(), cli);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const fs::path here = fs::current_path();
    fs::current_path(folder);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ);
    fs::current_path(here);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// Files under folder by name, temporary ones apart.
std::vector<std::string> Outputs(const fs::path& folder, bool temporary = false) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if ((name.front() == '.') == temporary) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Pages of a TIFF file; 0 when it does not open as one.
size_t PageCount(const std::string& path) {
    TIFFErrorHandler saved = TIFFSetErrorHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    TIFFSetErrorHandler(saved);
    if (!tif) return 0;
    size_t pages = 0;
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
        const auto page = [i](uint32_t k) {
            return GeneratePage(
                {850, 1100, BorderShape::FullFrame, static_cast<uint32_t>(100 + 2 * i + k)});
        };
        const std::string name = std::string(i < 10 ? "p0" : "p") + std::to_string(i) + ".tif";
        ASSERT_TRUE(WriteTiff(dir_ / ("many/" + name), {page(0), page(1)},
                              SampleFormat::BilevelG4MinIsWhite));
    }
    const auto waitForFirstOutput = [&](const std::string& folder) {
        for (int tries = 0; tries < 6000 && Outputs(dir_ / folder).empty(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };

    // Once: the run finishes what it has in hand and stops; what it wrote is a whole prefix of
    // the list, and nothing half-written is left, not even under a temporary name.
    pid_t pid = StartCli(cli_, dir_.root(), {"-q", "-j", "2", "many/*.tif", "once"});
    ASSERT_GT(pid, 0);
    waitForFirstOutput("once");
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::vector<std::string> written = Outputs(dir_ / "once");
    ASSERT_FALSE(written.empty());
    EXPECT_LT(written.size(), static_cast<size_t>(kFiles)) << "the run ended before the signal";
    const std::vector<std::string> inputs = Outputs(dir_ / "many");
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i], inputs[i]);
        EXPECT_EQ(PageCount(dir_ / ("once/" + written[i])), 2u) << written[i];
    }
    EXPECT_TRUE(Outputs(dir_ / "once", true).empty());

    // Twice: the program ends at once. Whatever carries an output's name is whole; a later run
    // finishes the job and takes no temporary file for an output.
    pid = StartCli(cli_, dir_.root(), {"-q", "-j", "2", "many/*.tif", "twice"});
    ASSERT_GT(pid, 0);
    waitForFirstOutput("twice");
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid, SIGINT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 130));
    for (const std::string& name : Outputs(dir_ / "twice")) {
        EXPECT_EQ(PageCount(dir_ / ("twice/" + name)), 2u) << name;
    }
    const CliRun again = Cli({"-q", "many/*.tif", "twice"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Outputs(dir_ / "twice"), inputs);
    for (const std::string& name : inputs) {
        EXPECT_EQ(PageCount(dir_ / ("twice/" + name)), 2u) << name;
    }
}

TEST_F(CliEndToEnd, NothingMatchingIsNoError) {
    const CliRun run = Cli({"-l", "run.txt", "in/*.png", "out"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "0 files listed, 0 done (processed or skipped); log run.txt (nothing logged).\n");
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}

}  // namespace
}  // namespace marvane
