// Runs on many threads against runs on one: every output byte, every log line, every progress
// call and every libtiff report the same and in the same order; a cancelled or stopped run
// touches nothing after the file where it stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch/output/OutputNames.h"
#include "batch/plan/FileList.h"
#include "batch/plan/RunPlan.h"
#include "batch/run/OrderedRun.h"
#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"
#include "batch/tests/RunRecorders.h"
#include "batch/tests/TestFolder.h"
#include "batch/tests/TinyTiff.h"
#include "tiffio/PageFiles.h"
#include "tools/SampleGen.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using namespace marvane::samples;
using testing::ReadText;
using testing::TestFolder;
using testing::WriteText;

// Every call a run makes on its display and its message sink, in order.
class Recorder : public RunListener {
public:
    void Update(const RunSnapshot& s) override {
        currentFile = s.currentFile;
        filesProcessed = s.filesProcessed;
        finished = s.finished;
        Note(std::string(s.finished ? "finished" : "update") + " count " +
             std::to_string(s.inputFileCount) + " done " + std::to_string(s.filesProcessed) +
             " range " + std::to_string(s.progressLower) + " " + std::to_string(s.progressUpper) +
             " pos " + std::to_string(s.progressPosition) + " file " + s.currentFile);
    }
    bool CancelRequested() override {
        Note("cancel?");
        return cancel || (cancelAfterFiles >= 0 && filesProcessed >= cancelAfterFiles);
    }
    void PageDone(const PageRecord& page) override {
        Note("page " + page.input + " " + std::to_string(page.page));
        if (onPage) onPage(*this);
    }
    void Report(const TiffReport& report) override { Note(testing::ReportLine(report)); }

    std::vector<std::string> calls;
    std::string currentFile;
    int filesProcessed = 0;
    bool finished = false;
    int cancelAfterFiles = -1;
    bool cancel = false;
    std::function<void(Recorder&)> onPage;

private:
    void Note(const std::string& call) {
        // The run makes its calls one at a time; a second caller at once would be a fault.
        ASSERT_FALSE(inCall_.exchange(true)) << "calls overlap at " << call;
        calls.push_back(call);
        inCall_.store(false);
    }
    std::atomic<bool> inCall_{false};
};

// One file run on its own, on one thread, overwriting; the files done (0 or 1).
int RunAlone(const std::string& input, const std::string& output) {
    RunOptions options;
    options.overwrite = true;
    Recorder quiet;
    const RunResult result = RunFiles({{input, output}}, options, quiet);
    return result.stoppedOnFailure ? 0 : result.succeeded;
}

// Every file under root, by its path below root, with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        files[relative] = entry.is_directory() ? "(folder)" : ReadText(entry.path().string());
    }
    return files;
}

bool HasTemporaryFiles(const fs::path& root) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (IsTemporaryOutputName(entry.path().filename().string())) return true;
    }
    return false;
}

PageRaster SmallPage(BorderShape border, uint32_t seed) {
    // A third of a letter page: quick under the sanitizers, large enough to be cropped.
    return GeneratePage({567, 733, border, seed});
}

// The inputs every case starts from: every sample kind, multi-page files, a page libtiff
// cannot decode (its reports must come in order), and a file in a sub-folder whose name is
// also one of the top folder's.
void MakeInputs(const TestFolder& dir) {
    fs::create_directories(dir / "in/sub");
    ASSERT_TRUE(WriteTiff(dir / "in/a.tif", {SmallPage(BorderShape::FullFrame, 1)},
                          SampleFormat::BilevelG4MinIsWhite));
    ASSERT_TRUE(WriteTiff(dir / "in/b.tif",
                          {SmallPage(BorderShape::TwoSides, 2), SmallPage(BorderShape::None, 3),
                           SmallPage(BorderShape::ThinSideLines, 4)},
                          SampleFormat::BilevelG4MinIsBlack));
    ASSERT_TRUE(WriteTiff(dir / "in/c.tif", {SmallPage(BorderShape::RaggedSkewed, 5)},
                          SampleFormat::Grey8));
    ASSERT_TRUE(
        WriteTiff(dir / "in/d.tif",
                  {SmallPage(BorderShape::FullFrame, 6), SmallPage(BorderShape::TwoSides, 7)},
                  SampleFormat::Rgb8));
    ASSERT_TRUE(testing::WriteTinyTiff(
        dir / "in/e.tif",
        {testing::TinyPage::Grey, testing::TinyPage::Undecodable, testing::TinyPage::Grey}));
    ASSERT_TRUE(WriteTiff(dir / "in/sub/a.tif", {SmallPage(BorderShape::RaggedSkewed, 8)},
                          SampleFormat::BilevelG4MinIsWhite));
    ASSERT_TRUE(
        WriteTiff(dir / "in/sub/f.tif",
                  {SmallPage(BorderShape::ThinSideLines, 9), SmallPage(BorderShape::FullFrame, 10)},
                  SampleFormat::BilevelG4MinIsWhite));
}

// Two inputs of one name, the first long enough that the run reaches the second well before
// the first's output is in place.
void MakeSharedNameInputs(const TestFolder& dir) {
    fs::create_directories(dir / "in/sub");
    std::vector<PageRaster> pages;
    for (uint32_t seed = 1; seed <= 8; ++seed)
        pages.push_back(SmallPage(BorderShape::FullFrame, seed));
    ASSERT_TRUE(WriteTiff(dir / "in/a.tif", pages, SampleFormat::BilevelG4MinIsWhite));
    ASSERT_TRUE(WriteTiff(dir / "in/sub/a.tif", {SmallPage(BorderShape::RaggedSkewed, 9)},
                          SampleFormat::BilevelG4MinIsWhite));
}

struct Scenario {
    const char* name;
    bool mirror = false;
    bool overwrite = false;
    bool brokenInTheMiddle = false;  // a file that is no TIFF, listed between others
    bool someOutputsExist = false;
    // Large colour pages at the end of the list, which a many-thread run starts ahead of the
    // small pages before them; tight: within a budget that holds one of them at a time.
    bool largePagesLast = false;
    bool tight = false;
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

// What a run left behind and said.
struct RunRecord {
    RunResult result;
    std::map<std::string, std::string> outputs;
    std::string log;
    std::vector<std::string> calls;
};

RunRecord RunWithJobs(const Scenario& s, int jobs) {
    TestFolder dir;
    MakeInputs(dir);
    if (s.brokenInTheMiddle) WriteText(dir / "in/c2.tif", "not a TIFF file");
    if (s.someOutputsExist) {
        WriteText(dir / "out/c.tif", "an earlier output");
        WriteText(dir / "out/sub/f.tif", "an earlier output");
    }
    uint64_t budget = 0;
    if (s.largePagesLast) {
        const PageRaster large = GeneratePage({1134, 1466, BorderShape::FullFrame, 11});
        EXPECT_TRUE(WriteTiff(dir / "in/y.tif", {large}, SampleFormat::Grey8));
        EXPECT_TRUE(WriteTiff(dir / "in/z.tif",
                              {large, GeneratePage({1134, 1466, BorderShape::TwoSides, 12})},
                              SampleFormat::Rgb8));
        InputPages pages;
        EXPECT_TRUE(pages.Open(dir / "in/z.tif", nullptr));
        budget = s.tight ? pages.CurrentWorkingBytes() * 3 / 2 : 0;
    }
    Recorder recorder;
    RunOptions options;
    options.inputSpec = dir / "in/*.tif";
    options.outputFolder = dir / "out/";
    options.logFilePath = dir / "log.txt";
    options.recurse = true;
    options.createSubFolders = s.mirror;
    options.overwrite = s.overwrite;
    options.jobs = jobs;
    options.maxMemory = budget;
    RunRecord record;
    record.result = RunBatch(options, recorder);
    record.outputs = Snapshot(dir / "out");
    record.log = ReadText(dir / "log.txt");
    // The test's own folder differs from run to run; the record speaks of it by one name.
    const std::string root = dir.root().string();
    auto plain = [&root](std::string text) {
        for (size_t at = text.find(root); at != std::string::npos; at = text.find(root, at)) {
            text.replace(at, root.size(), "ROOT");
        }
        return text;
    };
    record.log = plain(record.log);
    for (const std::string& call : recorder.calls) record.calls.push_back(plain(call));
    record.result.failedInput = plain(record.result.failedInput);
    record.result.failedOutput = plain(record.result.failedOutput);
    EXPECT_FALSE(HasTemporaryFiles(dir.root())) << "jobs " << jobs;
    return record;
}

class ParallelRun : public ::testing::TestWithParam<Scenario> {};

TEST_P(ParallelRun, IsTheOneThreadRunExactly) {
    const Scenario& s = GetParam();
    const RunRecord one = RunWithJobs(s, 1);
    EXPECT_FALSE(one.outputs.empty());
    EXPECT_NE(one.log.find("Starting file"), std::string::npos);
    // More threads than a small machine has, and all of them.
    for (const int jobs : {4, 0}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        const RunRecord many = RunWithJobs(s, jobs);
        EXPECT_EQ(many.result.listed, one.result.listed);
        EXPECT_EQ(many.result.succeeded, one.result.succeeded);
        EXPECT_EQ(many.result.stoppedOnFailure, one.result.stoppedOnFailure);
        EXPECT_EQ(many.result.failedInput, one.result.failedInput);
        EXPECT_EQ(many.log, one.log);
        EXPECT_EQ(many.calls, one.calls);
        ASSERT_EQ(many.outputs.size(), one.outputs.size());
        for (const auto& [path, bytes] : one.outputs) {
            const auto found = many.outputs.find(path);
            ASSERT_NE(found, many.outputs.end()) << path;
            EXPECT_TRUE(found->second == bytes) << path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    MixedBatch, ParallelRun,
    ::testing::Values(Scenario{"SharedOutputSkippedAndOutputsPresent", false, false, false, true},
                      Scenario{"SharedOutputOverwritten", false, true, false, false},
                      Scenario{"MirroredWithOutputsPresent", true, false, false, true},
                      Scenario{"StopsAtABrokenFile", true, true, true, false},
                      Scenario{"LargePagesLast", false, true, false, false, true, false},
                      Scenario{"LargePagesLastWithinATightBudget", true, false, false, true, true,
                               true}),
    [](const auto& param) { return std::string(param.param.name); });

// The rules behind the records above, checked on a many-thread run.
TEST(ParallelRunRules, SharedOutputFollowsTheListOrder) {
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "overwrite" : "no overwrite");
        TestFolder dir;
        MakeSharedNameInputs(dir);
        RunOptions options;
        options.inputSpec = dir / "in/*.tif";
        options.outputFolder = dir / "out/";
        options.logFilePath = dir / "log.txt";
        options.recurse = true;
        options.overwrite = overwrite;
        options.jobs = 4;
        Recorder recorder;
        RunBatch(options, recorder);
        // Alone, each of the two inputs named a.tif gives its own output.
        ASSERT_EQ(RunAlone(dir / "in/a.tif", dir / "first.tif"), 1);
        ASSERT_EQ(RunAlone(dir / "in/sub/a.tif", dir / "second.tif"), 1);
        EXPECT_EQ(ReadText(dir / "out/a.tif"),
                  ReadText(dir / (overwrite ? "second.tif" : "first.tif")));
        const std::string log = ReadText(dir / "log.txt");
        EXPECT_EQ(log.find("Skipping file that exists: " + dir / "out/a.tif") != std::string::npos,
                  !overwrite)
            << log;
    }
}

TEST(ParallelRunRules, NothingAfterAFailedFileIsTouched) {
    TestFolder dir;
    MakeInputs(dir);
    WriteText(dir / "in/c2.tif", "not a TIFF file");
    RunOptions options;
    options.inputSpec = dir / "in/*.tif";
    options.outputFolder = dir / "out/";
    options.logFilePath = dir / "log.txt";
    options.recurse = true;
    options.createSubFolders = true;
    options.jobs = 4;
    Recorder recorder;
    const RunResult result = RunBatch(options, recorder);
    EXPECT_TRUE(result.stoppedOnFailure);
    EXPECT_EQ(result.failedInput, dir / "in/c2.tif");
    EXPECT_EQ(result.succeeded, 3);  // a, b, c
    for (const char* done : {"a.tif", "b.tif", "c.tif"})
        EXPECT_TRUE(fs::exists(dir / "out/" + done));
    for (const char* after : {"d.tif", "e.tif"}) EXPECT_FALSE(fs::exists(dir / "out/" + after));
    EXPECT_FALSE(fs::exists(dir / "out/sub")) << "no folder is made for a file after it";
    EXPECT_FALSE(HasTemporaryFiles(dir.root()));
    EXPECT_TRUE(recorder.finished);
}

TEST(ParallelRunRules, CancelStopsAtTheNextFileWithNothingHalfWritten) {
    struct CancelCase {
        const char* name;
        std::function<void(Recorder&)> arm;
        int done;
    };
    const CancelCase cases[] = {
        {"between files", [](Recorder& r) { r.cancelAfterFiles = 2; }, 2},
        // Asked while the third file is being written: that file is finished first.
        {"inside a file",
         [](Recorder& r) {
             r.onPage = [](Recorder& self) {
                 if (self.currentFile.find("/in/c.tif") != std::string::npos) self.cancel = true;
             };
         },
         3},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder dir;
        MakeInputs(dir);
        RunOptions options;
        options.inputSpec = dir / "in/*.tif";
        options.outputFolder = dir / "out/";
        options.recurse = true;
        options.createSubFolders = true;
        options.jobs = 4;
        Recorder recorder;
        c.arm(recorder);
        const RunResult result = RunBatch(options, recorder);
        EXPECT_TRUE(result.cancelled);
        EXPECT_FALSE(result.stoppedOnFailure);
        EXPECT_EQ(result.succeeded, c.done);
        const char* names[] = {"a.tif", "b.tif", "c.tif", "d.tif", "e.tif"};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(fs::exists(dir / "out/" + names[i]), i < c.done) << names[i];
        }
        EXPECT_FALSE(fs::exists(dir / "out/sub"));
        EXPECT_FALSE(HasTemporaryFiles(dir.root()));
    }
}

// An output never replaces another listed input, on any number of threads: here in/sub/a.tif's
// output would be in/a.tif, which the run lists too; the run stops there and that input stays
// as it was.
TEST(ParallelRunRules, AnOutputThatWouldReplaceAnotherInputStopsTheRun) {
    for (const int jobs : {1, 4}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        TestFolder dir;
        MakeSharedNameInputs(dir);
        const std::string first = ReadText(dir / "in/a.tif");
        const std::string second = ReadText(dir / "in/sub/a.tif");
        RunOptions options;
        options.inputSpec = dir / "in/*.tif";
        options.outputFolder = dir / "in/";
        options.recurse = true;
        options.overwrite = true;
        options.jobs = jobs;
        Recorder recorder;
        const RunResult result = RunBatch(options, recorder);
        EXPECT_TRUE(result.stoppedOnFailure);
        EXPECT_EQ(result.failure, FileOutcome::CreateFailed);
        EXPECT_EQ(result.failedInput, dir / "in/sub/a.tif");
        EXPECT_FALSE(ReadText(dir / "in/a.tif") == first);  // replaced by its own output
        EXPECT_TRUE(ReadText(dir / "in/sub/a.tif") == second);
        EXPECT_FALSE(HasTemporaryFiles(dir.root()));
    }
}

}  // namespace
}  // namespace marvane
