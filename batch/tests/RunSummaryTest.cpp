// The sentences that end a run: what was done, what was done before, what a dry run would do.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "batch/run/FailureReason.h"
#include "batch/text/RunSummary.h"

namespace marvane {
namespace {

RunResult Done(int listed, int processed, int before) {
    RunResult result;
    result.listed = listed;
    result.filesProcessed = processed;
    result.filesSkipped = before;
    result.pagesWritten = 2 * processed;
    result.seconds = 1.25;
    return result;
}

TEST(SummaryLine, TellsDoneBeforeApartFromProcessedAndWhatADryRunWouldDo) {
    EXPECT_EQ(SummaryLine(Done(4, 2, 2), ""),
              "4 files listed: 2 processed, 2 done before (output there already), 0 failed; 4 "
              "pages written, 0 with problems, 0 kept whole by the content guard; 1.2 s; no log");
    EXPECT_EQ(SummaryLine(Done(4, 4, 0), "", true),
              "dry run, nothing written: 4 files listed: 4 would be processed, 0 done before "
              "(output there already), 0 would fail; 8 pages would be written, 0 with problems, "
              "0 would be kept whole by the content guard; 1.2 s; no log");
}

TEST(NothingToDoNotice, OnlyWhenEveryListedFileWasDoneBefore) {
    struct Case {
        RunResult result;
        bool said;
    };
    RunResult stopped = Done(3, 0, 3);
    stopped.cancelled = true;
    const Case cases[] = {
        {Done(3, 0, 3), true},
        {Done(3, 1, 2), false},
        {Done(0, 0, 0), false},  // nothing matched: a notice of its own
        {stopped, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NothingToDoNotice(c.result, "Overwrite is off"),
                  c.said ? "nothing to do: every output exists and Overwrite is off" : "")
            << c.result.listed << " " << c.result.filesSkipped;
    }
}

// The time left shows once the pace can be told: a twentieth done and ten seconds gone.
TEST(SteadySecondsLeft, WaitsForASteadyPace) {
    struct Case {
        double done, elapsed, left;
    };
    const Case cases[] = {
        {0.01, 60, -1}, {0.5, 5, -1}, {0.05, 10, 190}, {0.5, 60, 60}, {1.0, 60, -1}, {0, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SteadySecondsLeft(c.done, c.elapsed), c.left)
            << c.done << " " << c.elapsed;
    EXPECT_EQ(Clock(65), "1:05");
    EXPECT_EQ(Clock(7389), "2:03:09");
}

TEST(EndNotices, SayWhereAStopBetweenPagesLeftTheRun) {
    RunResult result = Done(3, 1, 0);
    result.cancelled = true;
    result.lastFile = "in/a.tif";
    result.stoppedIn = "in/b.tif";
    result.stoppedAfterPage = 2;
    ASSERT_EQ(EndNotices(result).size(), 1u);
    EXPECT_EQ(EndNotices(result)[0],
              "stopped after page 2 of in/b.tif, whose output was not kept; it and the files "
              "after it were not processed");
    result.passedOver.push_back({"in/c.tif", "out/c.tif", FileOutcome::OpenFailed, "not a TIFF"});
    EXPECT_EQ(PassedOverLines(result),
              std::vector<std::string>{"in/c.tif: could not be opened: not a TIFF"});
}

// An input that could not be opened is told by what opening it found, not by a second look
// at a path that may have changed since (here one that is not there at all).
TEST(FailureReason, AnOpenFailureIsToldAsOpeningFoundIt) {
    const std::string gone = "/nonexistent-marvane-input/a.tif";
    const struct {
        OpenFailure failure;
        const char* reason;
    } cases[] = {
        {{OpenFailure::Kind::System, EACCES}, "permission denied"},
        {{OpenFailure::Kind::Folder, 0}, "it is a folder"},
        {{OpenFailure::Kind::NotRegular, 0}, "not a TIFF file that can be read"},
        {{OpenFailure::Kind::NotTiff, 0}, "not a TIFF file that can be read"},
        {{OpenFailure::Kind::Unknown, 0}, "no such file or directory"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FailureReason(FileOutcome::OpenFailed, gone, "", c.failure), c.reason);
    }
}

// An output that could not be created is told by what the step that failed found, with no
// look at the disk afterwards (here at paths that are not there at all).
TEST(FailureReason, ACreateFailureIsToldAsTheStepFoundIt) {
    using Step = CreateFailure::Step;
    const std::string output = "/nonexistent-marvane-output/sub/a.tif";
    const struct {
        CreateFailure failure;
        const char* reason;
    } cases[] = {
        {{Step::Folder, "/nonexistent-marvane-output", EACCES},
         "folder /nonexistent-marvane-output could not be made: permission denied"},
        {{Step::Folder, "/nonexistent-marvane-output", EEXIST},
         "/nonexistent-marvane-output is not a folder"},
        {{Step::FolderThere, output, 0}, "a folder of that name is there"},
        {{Step::ReadOnly, output, 0}, "the file is read-only"},
        {{Step::Refused, output, EACCES}, "permission denied"},
        {{Step::Refused, output, 0}, "it could not be written"},
        {{Step::Begin, output, EACCES}, "/nonexistent-marvane-output/sub: permission denied"},
        {{Step::Begin, output, ENOSPC}, "no space left on device"},
        {{Step::Write, output, ENOSPC}, "no space left on device"},
        {{Step::Write, output, 0}, "it could not be written"},
        {{Step::Write, output, EINVAL}, "it could not be written"},
        {{Step::Place, output, EXDEV}, "invalid cross-device link"},
        {{Step::OtherInput, output, 0},
         "another of the run's inputs is there, which it would replace"},
        {{}, "it could not be written"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FailureReason(FileOutcome::CreateFailed, "in/a.tif", output, {}, c.failure),
                  c.reason);
    }
}

}  // namespace
}  // namespace marvane
