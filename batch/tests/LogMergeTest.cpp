#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "batch/log/LogFile.h"
#include "batch/log/LogMerge.h"
#include "batch/tests/TestFolder.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TestFolder;
using testing::WriteText;
using Kind = ShardProblem::Kind;

// Stands for the list of files that every shard saw. All shards of a run must record the same
// value, or the merge treats their lists as different.
constexpr uint64_t kDigest = 0x0123456789abcdefull;

// The log lines of one run over six files, by file: what one machine writes.
const std::vector<std::string> kFileLines = {
    "Starting file: s/a.tif\nProcessed 1 images in s/a.tif\n",
    "Skipping file that exists: o/b.tif\n",
    "Starting file: s/x/c.tif\nProcessed 3 images in s/x/c.tif\n",
    "Starting file: s/y/c.tif\nProcessed 2 images in s/y/c.tif\n",
    "Unable to open file: s/e.tif\n",
    "Starting file: s/f.tif\nProcessed 1 images in s/f.tif\n",
};

// A half-open range of indexes into kFileLines: {2, 5} covers files 2, 3 and 4, and {4, 4} is an
// empty share. The default lastFile sets no limit of its own, so the range alone ends the loop.
struct Share {
    size_t begin, end;
    ShardStatus status = ShardStatus::Finished;
    size_t lastFile = SIZE_MAX;  // when stopped: the file it stopped at
};

// Runs shard k of shares.size() as a shard does: fresh log, its files' lines, end record.
void RunShard(const std::string& log, int k, const std::vector<Share>& shares) {
    // Shards are numbered from 1 and the vector from 0, so shard 1 takes shares[0].
    const Share& share = shares[static_cast<size_t>(k - 1)];
    const int n = static_cast<int>(shares.size());
    std::string error;
    // Has to come before the first line, as it clears away the log and end record of an earlier
    // run; otherwise new lines would be added to old ones.
    ASSERT_TRUE(BeginShardLog(log, k, n, &error)) << error;
    const std::string shardLog = ShardLogPath(log, k, n);
    // The file at which a shard stopped still has its lines logged, hence the <= for lastFile. An
    // empty share does not enter the loop, so no log file is made for it.
    for (size_t i = share.begin; i < share.end && i <= share.lastFile; ++i) {
        // One line at a time, as the run logs them.
        const std::string& lines = kFileLines[i];
        for (size_t at = 0; at < lines.size();) {
            // The newline belongs to the piece: in the first entry it is at index 22, so end is 23
            // and the next piece starts with "Processed". Every entry must end in a newline,
            // because a failed find plus 1 wraps to 0 and the loop would not advance.
            const size_t end = lines.find('\n', at) + 1;
            // The line goes in as a value, not as the format, so a percent sign in a file name
            // would not be read as a conversion.
            LogMessage(shardLog, "%s", lines.substr(at, end - at).c_str());
            at = end;
        }
    }
    // The log's size and digest are left unset here because WriteShardEnd takes them from the
    // shard log as it stands. That is why the record must be written after the last line.
    ShardEnd end;
    end.status = share.status;
    end.shard = k;
    end.shards = n;
    end.begin = share.begin;
    end.end = share.end;
    end.listed = kFileLines.size();
    end.listDigest = kDigest;
    ASSERT_TRUE(WriteShardEnd(log, end, &error)) << error;
}

void RunShards(const std::string& log, const std::vector<Share>& shares) {
    for (int k = 1; k <= static_cast<int>(shares.size()); ++k) RunShard(log, k, shares);
}

// The log expected for files begin up to but not including end, so Lines(0, 6) is the whole log of
// one machine.
std::string Lines(size_t begin, size_t end) {
    std::string text;
    for (size_t i = begin; i < end; ++i) text += kFileLines[i];
    return text;
}

// Keeps the order and the repeats of the problems, so one comparison checks which kinds were
// found, how many and in what sequence.
std::vector<Kind> KindsOf(const LogMergeResult& result) {
    std::vector<Kind> kinds;
    for (const ShardProblem& p : result.problems) kinds.push_back(p.kind);
    return kinds;
}

// Three shards, the middle one with an empty share (more shards than its files allowed).
const std::vector<Share> kThree = {{0, 4}, {4, 4}, {4, 6}};

TEST(MergeShardLogs, FinishedShardsGiveTheOneMachineLogByteForByte) {
    TestFolder dir;
    const std::string log = dir / "logs/run.log";
    WriteText(log, "Starting file: s/old.tif\n");  // an old log
    RunShards(log, kThree);
    EXPECT_FALSE(fs::exists(ShardLogPath(log, 2, 3))) << "an empty share logs nothing";

    const LogMergeResult result = MergeShardLogs(log, 3);
    EXPECT_TRUE(result.Complete()) << result.error;
    EXPECT_TRUE(result.problems.empty());
    EXPECT_EQ(ReadText(log), Lines(0, 6));
    EXPECT_TRUE(fs::exists(ShardLogPath(log, 1, 3))) << "shard logs stay for a later merge";
    // A second merge of the same logs gives the same log.
    EXPECT_TRUE(MergeShardLogs(log, 3).Complete());
    EXPECT_EQ(ReadText(log), Lines(0, 6));
}

TEST(MergeShardLogs, ShardsThatLoggedNothingLeaveNoLogAsOneRunWould) {
    TestFolder dir;
    const std::string log = dir / "run.log";
    WriteText(log, "Starting file: s/old.tif\n");  // an old log
    for (int k = 1; k <= 2; ++k) {
        std::string error;
        ASSERT_TRUE(BeginShardLog(log, k, 2, &error));
        ShardEnd end;
        end.shard = k;
        end.shards = 2;
        ASSERT_TRUE(WriteShardEnd(log, end, &error));
    }
    EXPECT_TRUE(MergeShardLogs(log, 2).Complete());
    EXPECT_FALSE(fs::exists(log));
}

TEST(MergeShardLogs, StoppedShardIsNamedAndItsLinesStayAtTheirPlace) {
    TestFolder dir;
    const std::string log = dir / "run.log";
    // Shard 2 (files 3..5) stopped at file 5, which could not be opened; shard 3 went on.
    std::vector<Share> shares = {{0, 2}, {2, 5}, {5, 6}};
    shares[1].status = ShardStatus::Stopped;
    // Index 4 is the last of the share {2, 5}, so the lines of all six files exist and the merged
    // log is whole, although the run is not.
    shares[1].lastFile = 4;
    RunShards(log, shares);

    const LogMergeResult result = MergeShardLogs(log, 3);
    EXPECT_FALSE(result.Complete());
    // Complete and written differ here: a stopped shard left a consistent log worth merging, but
    // its problem still keeps the result from counting as complete.
    EXPECT_TRUE(result.written);
    ASSERT_EQ(KindsOf(result), std::vector<Kind>{Kind::Stopped});
    EXPECT_EQ(result.problems[0].shard, 2);
    EXPECT_NE(result.problems[0].message.find("shard 2 of 3"), std::string::npos);
    // The message also quotes the shard's last logged line, which tells the user which file it
    // stopped at.
    EXPECT_NE(result.problems[0].message.find("Unable to open file: s/e.tif"), std::string::npos)
        << result.problems[0].message;
    EXPECT_EQ(ReadText(log), Lines(0, 6));
}

// A shard whose disk filled up in the middle of a line: its cut line stays a line of its own.
TEST(MergeShardLogs, ALineCutShortDoesNotJoinTheNextShardsFirstLine) {
    TestFolder dir;
    const std::string log = dir / "run.log";
    RunShards(log, {{0, 1}, {1, 6}});
    const std::string first = ShardLogPath(log, 1, 2);
    // The addition has no newline, as when a write is cut off. The record is then written again so
    // that its size and digest match the longer log; with the old record the merge would report a
    // changed log.
    WriteText(first, ReadText(first) + "Starting fi");
    ShardEnd end = *ParseShardEnd(ReadText(ShardEndPath(log, 1, 2)));
    std::string error;
    ASSERT_TRUE(WriteShardEnd(log, end, &error)) << error;

    EXPECT_TRUE(MergeShardLogs(log, 2).Complete());
    // The merge supplies the missing newline after "Starting fi". Without it, the first line of
    // shard 2 would continue that line.
    EXPECT_EQ(ReadText(log), Lines(0, 1) + "Starting fi\n" + Lines(1, 6));
}

// One way to spoil a good run of three shards with two files each. The damage gets the path of the
// merged log, from which the shard paths are derived; expected and shards run side by side, one
// entry for each problem.
struct DamageCase {
    const char* name;
    std::function<void(const std::string& log)> damage;
    std::vector<Kind> expected;
    std::vector<int> shards;  // the shards named, in order
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class MergeDamagedShardLogs : public ::testing::TestWithParam<DamageCase> {};

// A shard that did not end, or whose log or record is not what it left, leaves no merged log:
// a short log is never taken for a whole one, and the log merged before stays byte for byte.
TEST_P(MergeDamagedShardLogs, LeavesNoLogAndNamesTheShard) {
    const DamageCase& c = GetParam();
    TestFolder dir;
    const std::string log = dir / "run.log";
    RunShards(log, {{0, 2}, {2, 4}, {4, 6}});
    const std::string before = Lines(0, 3) + "Starting file: s/cut";
    WriteText(log, before);
    c.damage(log);

    const LogMergeResult result = MergeShardLogs(log, 3);
    EXPECT_FALSE(result.Complete());
    EXPECT_FALSE(result.written);
    EXPECT_EQ(ReadText(log), before);
    EXPECT_EQ(KindsOf(result), c.expected);
    std::vector<int> named;
    for (const ShardProblem& p : result.problems) {
        named.push_back(p.shard);
        EXPECT_NE(p.message.find("shard " + std::to_string(p.shard) + " of 3"), std::string::npos)
            << p.message;
    }
    EXPECT_EQ(named, c.shards);
}

// Fixed to the three shards of the damage cases. The record must exist and be readable, since the
// parsed value is used without a check; read it before removing or cutting it.
ShardEnd RecordOf(const std::string& log, int k) {
    return *ParseShardEnd(ReadText(ShardEndPath(log, k, 3)));
}

// Writes the record straight to its file instead of through WriteShardEnd, which would measure the
// log anew. So only the changed field differs, and the reported problem can come from nothing
// else.
void Rewrite(const std::string& log, int k, const std::function<void(ShardEnd&)>& change) {
    ShardEnd end = RecordOf(log, k);
    change(end);
    WriteText(ShardEndPath(log, k, 3), FormatShardEnd(end));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeDamagedShardLogs,
    ::testing::Values(
        DamageCase{"ShardLogMissing",
                   [](const std::string& log) { fs::remove(ShardLogPath(log, 3, 3)); },
                   {Kind::LogMissing},
                   {3}},
        DamageCase{"ShardNeverEnded",
                   [](const std::string& log) { fs::remove(ShardEndPath(log, 2, 3)); },
                   {Kind::NotEnded},
                   {2}},
        DamageCase{"NoShardRan",
                   [](const std::string& log) {
                       for (int k = 1; k <= 3; ++k) {
                           fs::remove(ShardEndPath(log, k, 3));
                           fs::remove(ShardLogPath(log, k, 3));
                       }
                   },
                   {Kind::NotEnded, Kind::NotEnded, Kind::NotEnded},
                   {1, 2, 3}},
        // Killed in the middle of a rerun: its fresh log is short and its old record is gone.
        DamageCase{"ShardKilledAfterItsFirstLine",
                   [](const std::string& log) {
                       std::string error;
                       ASSERT_TRUE(BeginShardLog(log, 1, 3, &error));
                       LogMessage(ShardLogPath(log, 1, 3), "%s", kFileLines[0].c_str());
                   },
                   {Kind::NotEnded},
                   {1}},
        DamageCase{"ShardLogCutShort",
                   [](const std::string& log) {
                       fs::resize_file(ShardLogPath(log, 2, 3),
                                       fs::file_size(ShardLogPath(log, 2, 3)) - 5);
                   },
                   {Kind::LogChanged},
                   {2}},
        DamageCase{"ShardLogWrittenToAfterItsEnd",
                   [](const std::string& log) {
                       LogMessage(ShardLogPath(log, 1, 3), "Starting file: s/z.tif\n");
                   },
                   {Kind::LogChanged},
                   {1}},
        // Bytes overwritten in place: the same size, another log.
        DamageCase{"ShardLogOverwrittenWithoutChangingItsSize",
                   [](const std::string& log) {
                       const std::string shardLog = ShardLogPath(log, 1, 3);
                       std::string text = ReadText(shardLog);
                       text.replace(text.find("Processed 1"), 11, "Processed 9");
                       WriteText(shardLog, text);
                   },
                   {Kind::LogChanged},
                   {1}},
        // A record of an older version has no digest: its log cannot be checked.
        DamageCase{"RecordWithoutADigest",
                   [](const std::string& log) {
                       Rewrite(log, 3, [](ShardEnd& end) { end.logDigest.clear(); });
                   },
                   {Kind::LogUnchecked},
                   {3}},
        DamageCase{"RecordCutShort",
                   [](const std::string& log) {
                       const std::string text = ReadText(ShardEndPath(log, 3, 3));
                       WriteText(ShardEndPath(log, 3, 3), text.substr(0, text.size() / 2));
                   },
                   {Kind::RecordBroken},
                   {3}},
        DamageCase{
            "RecordOfAnotherShardCount",
            [](const std::string& log) { Rewrite(log, 2, [](ShardEnd& end) { end.shards = 4; }); },
            {Kind::RecordBroken},
            {2}},
        DamageCase{"ShardListedOtherFiles",
                   [](const std::string& log) {
                       Rewrite(log, 2, [](ShardEnd& end) { end.listDigest ^= 1; });
                   },
                   {Kind::OtherList},
                   {2}},
        DamageCase{
            "SharesOverlap",
            [](const std::string& log) { Rewrite(log, 3, [](ShardEnd& end) { end.begin = 3; }); },
            {Kind::OtherList},
            {3}},
        DamageCase{
            "LastShareStopsShortOfTheList",
            [](const std::string& log) { Rewrite(log, 3, [](ShardEnd& end) { end.end = 5; }); },
            {Kind::OtherList},
            {3}},
        // Files of other kinds where a record or a log should be are told in plain words.
        DamageCase{"FolderInPlaceOfARecord",
                   [](const std::string& log) {
                       fs::remove(ShardEndPath(log, 2, 3));
                       fs::create_directories(ShardEndPath(log, 2, 3));
                   },
                   {Kind::RecordBroken},
                   {2}},
        DamageCase{"FolderInPlaceOfAShardLog",
                   [](const std::string& log) {
                       fs::remove(ShardLogPath(log, 1, 3));
                       fs::create_directories(ShardLogPath(log, 1, 3));
                   },
                   {Kind::LogMissing},
                   {1}},
        // One shard stopped and one never ended: both named, and still no merged log.
        DamageCase{"StoppedAndNotEnded",
                   [](const std::string& log) {
                       Rewrite(log, 1, [](ShardEnd& end) { end.status = ShardStatus::Stopped; });
                       fs::remove(ShardEndPath(log, 3, 3));
                   },
                   {Kind::Stopped, Kind::NotEnded},
                   {1, 3}}),
    [](const ::testing::TestParamInfo<DamageCase>& param) { return param.param.name; });

TEST(ShardEnd, RecordReadsBackAndRefusesAnythingElse) {
    ShardEnd end;
    end.status = ShardStatus::Interrupted;
    end.shard = 7;
    end.shards = 12;
    // The numbers all differ, so a field written or read in another's place would make the
    // comparison fail.
    end.begin = 1000;
    end.end = 1503;
    end.listed = 20000;
    end.listDigest = 0xfedcba9876543210ull;
    end.logBytes = 123456;
    // As an older version wrote it, without the digest of the log, and as now.
    EXPECT_EQ(ParseShardEnd(FormatShardEnd(end)), end);
    // A digest in the form the record takes: 64 lower-case hexadecimal characters.
    end.logDigest = std::string(32, 'a') + std::string(32, '9');
    const std::string text = FormatShardEnd(end);
    EXPECT_EQ(ParseShardEnd(text), end);
    const std::string withDigest =
        "marvane-shard 1 of 2 finished files 0-1 of 2 list "
        "0123456789abcdef log 0 sha256 ";
    // Each text breaks one rule of the record: exactly one line with its newline, a shard number
    // within the count, begin not after end, end not past the list, a known status word,
    // lower-case digits, and nothing after the last field. The digests tried are empty, 63 and 65
    // characters long, and upper-case.
    for (const std::string& bad : std::vector<std::string>{
             std::string(), text.substr(0, text.size() - 1), text + text, text + "x",
             "marvane-shard 8 of 7 finished files 0-1 of 2 list 0123456789abcdef log 0\n",
             "marvane-shard 1 of 2 finished files 2-1 of 2 list 0123456789abcdef log 0\n",
             "marvane-shard 1 of 2 finished files 0-3 of 2 list 0123456789abcdef log 0\n",
             "marvane-shard 1 of 2 done files 0-1 of 2 list 0123456789abcdef log 0\n",
             "marvane-shard 1 of 2 finished files 0-1 of 2 list 0123456789ABCDEF log 0\n",
             "marvane-shard 1 of 2 finished files 0-1 of 2 list 0123456789abcdef log 0 more\n",
             withDigest + "\n", withDigest + end.logDigest.substr(1) + "\n",
             withDigest + end.logDigest + "0\n", withDigest + std::string(64, 'A') + "\n",
             withDigest + end.logDigest + " more\n", "Starting file: s/a.tif\n"}) {
        EXPECT_FALSE(ParseShardEnd(bad)) << bad;
    }
}

TEST(BeginShardLog, RemovesWhatAnEarlierRunOfTheShardLeft) {
    TestFolder dir;
    // The folders new/logs do not exist yet; BeginShardLog has to make them, as LogMessage does
    // not.
    const std::string log = dir / "new/logs/run.log";
    RunShards(log, {{0, 3}, {3, 6}});
    std::string error;
    ASSERT_TRUE(BeginShardLog(log, 2, 2, &error)) << error;
    EXPECT_FALSE(fs::exists(ShardLogPath(log, 2, 2)));
    EXPECT_FALSE(fs::exists(ShardEndPath(log, 2, 2)));
    EXPECT_TRUE(fs::exists(ShardEndPath(log, 1, 2)));
    // Shard 1 keeps its log and record from the first run, so only the shard that began again is
    // missing.
    EXPECT_EQ(KindsOf(MergeShardLogs(log, 2)), std::vector<Kind>{Kind::NotEnded});

    WriteText(dir / "file", "a file where a folder should be");
    EXPECT_FALSE(BeginShardLog(dir / "file/run.log", 1, 2, &error));
    // The error names the shard's own log path, not the merged log's, so the user sees which file
    // could not be prepared.
    EXPECT_NE(error.find("file/run.log.1-of-2"), std::string::npos) << error;
}

// The merged log replaces only a log of ours: anything else at FILE is refused before the merge
// starts, with or without shard logs, and left byte for byte (or as the folder or link it is).
TEST(MergeShardLogs, ReplacesNothingButALog) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> place;
        const char* told;
    };
    std::vector<Case> cases = {
        {"a scan",
         [](const std::string& log) { WriteText(log, std::string("II*\0\x08\0\0\0pixels", 12)); },
         "it is not a log of this program (its line 1 is not a log line)"},
        {"a text whose third line is not a log line",
         [](const std::string& log) { WriteText(log, Lines(0, 1) + "notes\n"); },
         "its line 3 is not a log line"},
        {"a text that ends in another line cut short",
         [](const std::string& log) { WriteText(log, Lines(0, 1) + "Processed 3 items"); },
         "its line 3 is not a log line"},
        {"a folder", [](const std::string& log) { fs::create_directories(log); }, "it is a folder"},
    };
    // Where links can be made (not on every Windows file system).
    {
        TestFolder probe;
        std::error_code noLinks;
        fs::create_symlink(probe / "target", probe / "link", noLinks);
        if (!noLinks) {
            cases.push_back({"a link to a log",
                             [](const std::string& log) {
                                 WriteText(log + ".real", Lines(0, 2));
                                 fs::create_symlink(log + ".real", log);
                             },
                             "it is a symbolic link"});
        }
    }
    for (const bool withShards : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withShards ? ", shards ran" : ", no shard ran"));
            TestFolder dir;
            const std::string log = dir / "scan.tif";
            if (withShards) RunShards(log, kThree);
            c.place(log);
            const fs::file_status before = fs::symlink_status(log);
            const std::string bytes = fs::is_regular_file(before) ? ReadText(log) : "";
            const LogMergeResult result = MergeShardLogs(log, 3);
            EXPECT_FALSE(result.written);
            EXPECT_NE(result.error.find(c.told), std::string::npos) << result.error;
            EXPECT_NE(result.error.find("left as it is"), std::string::npos) << result.error;
            EXPECT_EQ(fs::symlink_status(log).type(), before.type());
            if (fs::is_regular_file(before)) {
                EXPECT_EQ(ReadText(log), bytes);
            }
        }
    }
    // A log of ours, even one whose last line a full disk cut short, is replaced.
    TestFolder dir;
    const std::string log = dir / "run.log";
    RunShards(log, kThree);
    WriteText(log, Lines(0, 2) + "Processed 3 im");
    const LogMergeResult result = MergeShardLogs(log, 3);
    EXPECT_TRUE(result.Complete()) << result.error;
    EXPECT_EQ(ReadText(log), Lines(0, 6));
}

TEST(MergeShardLogs, MergedLogThatCannotBeWrittenIsAnError) {
    TestFolder dir;
    const std::string log = dir / "run.log";
    RunShards(log, kThree);
    // The merged log's place is taken by a folder that cannot be replaced.
    fs::create_directories(dir / "run.log/inside");
    const LogMergeResult result = MergeShardLogs(log, 3);
    EXPECT_FALSE(result.Complete());
    EXPECT_FALSE(result.error.empty());
    // A run has at least one shard, so a count of zero is an error and not an empty merge that
    // succeeds.
    EXPECT_FALSE(MergeShardLogs(log, 0).error.empty());
}

}  // namespace
}  // namespace marvane
