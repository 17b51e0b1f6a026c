// The logs of a run split into shares: each shard's log beside the run's log path, the record a
// shard leaves when it ends, and the merge of the shard logs into the log one run would write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marvane {

/// FILE.K-of-N: where shard K of N writes the lines that one run would write to FILE.
std::string ShardLogPath(const std::string& logPath, int shard, int shards);

/// FILE.K-of-N.done: the shard's end record, written when it ends, after its last log line.
/// The log itself holds only the run's own line forms; a shard log without this record belongs
/// to a shard that is still running, was killed, or crashed.
std::string ShardEndPath(const std::string& logPath, int shard, int shards);

/// How a shard ended.
enum class ShardStatus {
    Finished,     ///< every file of its share was done (processed or skipped)
    Stopped,      ///< it stopped at a file that could not be opened or whose output could not
                  ///< be created; the rest of its share was not processed
    Interrupted,  ///< it was interrupted between files
};

/// What a shard records at its end.
struct ShardEnd {
    ShardStatus status = ShardStatus::Finished;
    int shard = 1;     ///< K
    int shards = 1;    ///< N
    size_t begin = 0;  ///< its share: files [begin, end) of the list
    size_t end = 0;
    size_t listed = 0;        ///< files in the whole list
    uint64_t listDigest = 0;  ///< ListDigest of the list it split
    uint64_t logBytes = 0;    ///< size of its log when it ended (0 when it logged nothing)
    /// SHA-256 of its log when it ended, in lowercase hexadecimal (that of no bytes when it
    /// logged nothing); empty in a record of an older version, which wrote none.
    std::string logDigest;
    bool operator==(const ShardEnd&) const = default;
};

/// The record as one line of text, and back. Parsing gives nothing for text that is not a whole
/// record (a record cut short, or another file).
std::string FormatShardEnd(const ShardEnd& end);
std::optional<ShardEnd> ParseShardEnd(const std::string& text);

/// Called by a shard before its first log line: prepares FILE.K-of-N as a one-machine run
/// prepares its log (folders made, old log removed) and removes an old end record, so that
/// nothing of an earlier run of the shard is taken for this one. False, with a reason, when
/// either cannot be done.
bool BeginShardLog(const std::string& logPath, int shard, int shards, std::string* error);

/// SHA-256 of the file's bytes in lowercase hexadecimal; empty when it cannot be read whole.
std::string FileDigest(const std::string& path);

/// Called by a shard after its last log line: measures its log, fills in end.logBytes and
/// end.logDigest and writes the end record, whole or not at all (written aside and renamed into
/// place). False, with a reason, when it cannot be written.
bool WriteShardEnd(const std::string& logPath, ShardEnd end, std::string* error);

/// What the merge found for one shard that did not finish. Shards that finished are not listed.
struct ShardProblem {
    int shard = 0;  ///< K
    enum class Kind {
        Stopped,       ///< ended at a failed file; its lines are merged at their place
        Interrupted,   ///< ended between files; its lines are merged at their place
        NotEnded,      ///< no end record: still running, killed, or crashed
        LogMissing,    ///< its end record says it logged lines, but its log is gone
        LogChanged,    ///< its log is not the log the shard ended with (size or digest)
        LogUnchecked,  ///< its end record holds no digest of its log (an older version wrote
                       ///< it), so its log cannot be checked: it is not merged
        RecordBroken,  ///< its end record cannot be read
        OtherList,     ///< it split another list, or another share, than the other shards
    } kind = Kind::NotEnded;
    std::string message;  ///< plain words, naming the shard and its files, for the user
};

struct LogMergeResult {
    /// FILE holds the merged log (or, when no shard logged a line, does not exist, as after
    /// one run that logged nothing).
    bool written = false;
    std::vector<ShardProblem> problems;  ///< in shard order; empty when every shard finished
    std::string error;  ///< set when FILE could not be written (a problem of the merge itself)

    /// Every shard finished and FILE is their merged log: what one run that finished gives.
    bool Complete() const { return written && problems.empty() && error.empty(); }
};

/// Joins the logs of shards 1..N, in shard order (which is list order), into FILE.
///
/// Notes:
///  1. FILE must be nothing yet or a log of this program (a regular file of the run's log
///     lines); anything else is refused before the merge starts, and left as it is. FILE is
///     replaced only by a whole merged log, written aside and renamed into place, so a merge
///     that is refused or fails leaves FILE as it was, byte for byte. It is written only when every
///     shard ended (finished, stopped or interrupted), its log is whole (the size and SHA-256
///     digest its end record gives) and all of them split the same list into shares that follow one
///     another; a shard that has not ended, or whose log is missing, changed or cannot be checked
///     (a record without a digest), leaves no merged log, so FILE is never a silently short or
///     altered log. The bytes joined are the bytes checked: a log that changes while it is joined
///     is caught too. The shard logs are left as they are, so that the merge can be run again after
///     the shards that failed are rerun.
///  2. When every shard finished, FILE is byte for byte the log of one run over the whole list
///     (but for a shard log whose last line was cut short by a full disk: a line break follows
///     it, so that no line of FILE holds two events).
///     A shard that stopped keeps its lines at their place; the shards after it went on with
///     their own shares, so their lines follow, and the shard is named in the problems.
///  3. FILE is written aside and renamed into place, so that a reader never sees half of it.
///     Shard logs or records that are not regular files (a folder in a record's place) are
///     problems of their shards, told in plain words.
LogMergeResult MergeShardLogs(const std::string& logPath, int shards);

}  // namespace marvane
