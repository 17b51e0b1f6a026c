#include "batch/log/LogMerge.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <system_error>

#include "batch/log/LogFile.h"
#include "batch/log/LogLines.h"
#include "batch/log/Sha256.h"
#include "batch/output/OutputNames.h"
#include "batch/output/OutputPath.h"
#include "batch/platform/Platform.h"

namespace marvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecordTag = "marvane-shard";

const char* StatusWord(ShardStatus status) {
    switch (status) {
        case ShardStatus::Stopped:
            return "stopped";
        case ShardStatus::Interrupted:
            return "interrupted";
        default:
            return "finished";
    }
}

std::string Of(int shard, int shards) {
    return std::to_string(shard) + " of " + std::to_string(shards);
}

// A file beside path, under a hidden name, that is renamed onto path once written.
std::string AsidePath(const std::string& path) {
    // Keeping the folder keeps the later rename within one directory: logs/run.log gets its aside
    // file in logs/, a bare run.log in the current folder.
    const size_t cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    return folder + TemporaryOutputName(name);
}

// Removes path; false only when something stays there.
bool RemoveIfThere(const std::string& path) {
    // Removing a path that does not exist sets no error and counts as success. After an error the
    // path is looked at again, without following a link, because it may have gone by other means.
    std::error_code failed;
    fs::remove(platform::PathOf(path), failed);
    return !failed ||
           fs::symlink_status(platform::PathOf(path), failed).type() == fs::file_type::not_found;
}

bool PutInPlace(const std::string& aside, const std::string& path, std::string* error) {
    std::error_code failed;
    fs::rename(platform::PathOf(aside), platform::PathOf(path), failed);
    if (!failed) return true;
    fs::remove(platform::PathOf(aside), failed);
    if (error) *error = "cannot put " + path + " in place";
    return false;
}

// Reads the regular file at path whole into text; false when it is not one or cannot be read.
// Reading goes through read(), whose failures set the stream's state rather than throw.
bool ReadWhole(const std::string& path, std::string& text) {
    text.clear();
    if (platform::KindAt(path) != platform::FileKind::Regular) return false;
    std::ifstream in(platform::PathOf(path), std::ios::binary);
    if (!in) return false;
    std::vector<char> piece(1 << 16);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        text.append(piece.data(), static_cast<size_t>(in.gcount()));
    }
    return !in.bad();
}

// The last line of a text file (without its line break), read from its end.
std::string LastLine(const std::string& path) {
    if (platform::KindAt(path) != platform::FileKind::Regular) return {};
    std::ifstream in(platform::PathOf(path), std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    // Log lines are far shorter than this.
    const std::streamoff from = size > 4096 ? size - 4096 : 0;
    in.seekg(from);
    std::string tail(static_cast<size_t>(size - from), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    tail.resize(static_cast<size_t>(in.gcount()));
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
    const size_t cut = tail.find_last_of('\n');
    return cut == std::string::npos ? tail : tail.substr(cut + 1);
}

// Reads the file at from whole, passing each piece to take; false when it cannot be read.
template <typename Take>
bool ReadPieces(const std::string& from, Take take) {
    if (platform::KindAt(from) != platform::FileKind::Regular) return false;
    std::ifstream in(platform::PathOf(from), std::ios::binary);
    if (!in) return false;
    std::vector<char> piece(1 << 16);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (in.gcount() > 0) take(piece.data(), static_cast<size_t>(in.gcount()));
    }
    return !in.bad();
}

// Appends the file at from to out, as long as its bytes are those of the digest; false when it
// cannot be read whole or its bytes are others. A log whose last line was cut short (its disk
// filled up) gets a line break after it, so that the next shard's first line stays a line of
// its own.
bool AppendFile(const std::string& from, const std::string& digest, std::ofstream& out) {
    // The bytes reach out before the digest is known, so after false the caller must discard the
    // output. Failed writes do not show in the result; the caller tests out after closing it.
    Sha256 sha;
    // Starting from a line break keeps an empty log from adding a blank line.
    char last = '\n';
    const bool read = ReadPieces(from, [&](const char* bytes, size_t size) {
        sha.Add(bytes, size);
        out.write(bytes, static_cast<std::streamsize>(size));
        last = bytes[size - 1];
    });
    if (last != '\n') out.put('\n');
    return read && sha.Hex() == digest;
}

bool IsHexDigest(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Whether text is what a log line of one of the run's forms begins with: the form's words up to
// its name ("Starting file: "), or for the pages' line its words, count and words again.
// With cut, text may also end anywhere in those words (a last line cut short by a full disk).
bool BeginsLogLine(const std::string& text, bool cut) {
    const auto begins = [&](const std::string& words, size_t at) {
        const std::string rest = text.substr(std::min(at, text.size()));
        return rest.compare(0, words.size(), words) == 0 ||
               (cut && words.compare(0, rest.size(), rest) == 0);
    };
    for (const char* form : {loglines::kSkipping, loglines::kUnableToOpen,
                             loglines::kUnableToCreate, loglines::kStarting}) {
        const char* end = std::strstr(form, "%s");
        if (begins(std::string(form, end), 0)) return true;
    }
    const char* count = std::strstr(loglines::kProcessed, "%d");
    const std::string before(loglines::kProcessed, count);
    const char* name = std::strstr(count, "%s");
    const std::string after(count + 2, name);
    if (text.size() <= before.size()) return begins(before, 0);
    if (text.compare(0, before.size(), before) != 0) return false;
    const size_t digits =
        std::min(text.find_first_not_of("0123456789", before.size()), text.size());
    return digits > before.size() && begins(after, digits);
}

// Why the merged log may not take the place of what is at path, in words; empty when nothing
// is there yet or a log of this program is: a regular file of the run's log lines alone
// (whose last line a full disk may have cut short).
std::string NotALog(const std::string& path) {
    if (std::string kind = NotARegularFile(path); !kind.empty()) return kind;
    if (platform::KindAt(path) == platform::FileKind::Missing) return {};
    std::ifstream in(platform::PathOf(path), std::ios::binary);
    if (!in) return "it cannot be read";
    std::string line;
    for (size_t number = 1; std::getline(in, line); ++number) {
        // A line that ends the file without its line break may have been cut short.
        if (!BeginsLogLine(line, in.eof())) {
            return "it is not a log of this program (its line " + std::to_string(number) +
                   " is not a log line)";
        }
    }
    if (in.bad()) return "it cannot be read";
    return {};
}

// What the merge learned about one shard: end is set only when the record parses and names this
// very shard, and it may be set without a log.
struct ShardState {
    std::optional<ShardEnd> end;
    bool logExists = false;
};

}  // namespace

// Shards count from 1: run.log with shard 2 of 4 gives run.log.2-of-4, so splits into different
// numbers of shards keep apart.
std::string ShardLogPath(const std::string& logPath, int shard, int shards) {
    return logPath + "." + std::to_string(shard) + "-of-" + std::to_string(shards);
}

std::string ShardEndPath(const std::string& logPath, int shard, int shards) {
    return ShardLogPath(logPath, shard, shards) + ".done";
}

// Gives one line such as "marvane-shard 2 of 3 finished files 3-6 of 10 list 00000000000000ff log
// 120", followed by the log's digest when there is one. The range counts from 0 and leaves out its
// end, so 3-6 means the fourth to the sixth file.
std::string FormatShardEnd(const ShardEnd& end) {
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016" PRIx64, end.listDigest);
    std::ostringstream text;
    text << kRecordTag << ' ' << end.shard << " of " << end.shards << ' ' << StatusWord(end.status)
         << " files " << end.begin << '-' << end.end << " of " << end.listed << " list " << digest
         << " log " << end.logBytes;
    if (!end.logDigest.empty()) text << " sha256 " << end.logDigest;
    text << '\n';
    return text.str();
}

// Returns nothing unless every word, number and range fits. The closing line break shows that the
// record is complete: without that test, a record cut after "log 12" of "log 1234" would pass with
// a wrong size.
std::optional<ShardEnd> ParseShardEnd(const std::string& text) {
    // A whole record is one line with its line break; a record cut short is no record.
    if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1) return {};
    std::istringstream in(text);
    ShardEnd end;
    std::string tag, of1, status, files, range, of2, list, digest, log;
    if (!(in >> tag >> end.shard >> of1 >> end.shards >> status >> files >> range >> of2 >>
          end.listed >> list >> digest >> log >> end.logBytes)) {
        return {};
    }
    // Records of older versions end here; newer ones add the digest of the log.
    std::string field, rest;
    if (in >> field) {
        if (field != "sha256" || !(in >> end.logDigest) || !IsHexDigest(end.logDigest)) return {};
    }
    // When no digest field was found, the stream has already failed and this test lets the record
    // through; otherwise a further word makes it invalid.
    if (in >> rest) return {};
    if (tag != kRecordTag || of1 != "of" || of2 != "of" || files != "files" || list != "list" ||
        log != "log" || end.shard < 1 || end.shard > end.shards) {
        return {};
    }
    if (status == "finished") {
        end.status = ShardStatus::Finished;
    } else if (status == "stopped") {
        end.status = ShardStatus::Stopped;
    } else if (status == "interrupted") {
        end.status = ShardStatus::Interrupted;
    } else {
        return {};
    }
    unsigned long long begin = 0, last = 0;
    char dash = 0;
    // The range arrives as one word, so 3-6 is taken apart here. Anything after the second number
    // is refused, as are a reversed range and one beyond the listed files; an empty share such as
    // 3-3 is accepted.
    std::istringstream rangeIn(range);
    if (!(rangeIn >> begin >> dash >> last) || dash != '-' || rangeIn.peek() != EOF ||
        begin > last || last > end.listed) {
        return {};
    }
    end.begin = begin;
    end.end = last;
    // Checked first so that stoull cannot throw: sixteen hex digits fit in 64 bits.
    if (digest.size() != 16 || digest.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return {};
    }
    end.listDigest = std::stoull(digest, nullptr, 16);
    return end;
}

bool BeginShardLog(const std::string& logPath, int shard, int shards, std::string* error) {
    // The record goes first. If the shard then dies, the merge finds no record and reports it as
    // not ended, instead of taking the previous run's record for this one.
    const std::string record = ShardEndPath(logPath, shard, shards);
    if (!RemoveIfThere(record)) {
        if (error) *error = "cannot remove the old end record " + record;
        return false;
    }
    const std::string log = ShardLogPath(logPath, shard, shards);
    if (!PrepareLogFile(log)) {
        if (error) *error = "cannot create the log file " + log;
        return false;
    }
    return true;
}

// An empty result means the file could not be read; an empty file still gives a full digest, that
// of no bytes.
std::string FileDigest(const std::string& path) {
    Sha256 sha;
    if (!ReadPieces(path, [&sha](const char* bytes, size_t size) { sha.Add(bytes, size); })) {
        return {};
    }
    return sha.Hex();
}

// To be called after the shard's last log line: size and digest are taken now, and a later line
// would make the merge refuse the log.
bool WriteShardEnd(const std::string& logPath, ShardEnd end, std::string* error) {
    std::error_code failed;
    const std::string log = ShardLogPath(logPath, end.shard, end.shards);
    const uintmax_t size = fs::file_size(platform::PathOf(log), failed);
    end.logBytes = failed ? 0 : size;
    // A shard that logged nothing has no log file; it is recorded as 0 bytes with the digest of no
    // bytes, which is what the merge computes for an absent log.
    end.logDigest = failed ? Sha256().Hex() : FileDigest(log);
    if (end.logDigest.empty()) {
        if (error) *error = "cannot read the log " + log + " to record its digest";
        return false;
    }
    const std::string record = ShardEndPath(logPath, end.shard, end.shards);
    const std::string aside = AsidePath(record);
    {
        std::ofstream out(platform::PathOf(aside), std::ios::binary | std::ios::trunc);
        out << FormatShardEnd(end);
        out.close();
        if (!out) {
            fs::remove(platform::PathOf(aside), failed);
            if (error) *error = "cannot write the end record " + record;
            return false;
        }
    }
    return PutInPlace(aside, record, error);
}

LogMergeResult MergeShardLogs(const std::string& logPath, int shards) {
    LogMergeResult result;
    if (shards < 1) {
        result.error = "the number of shards must be at least 1";
        return result;
    }
    // Nothing is removed or replaced before the merge is known to be whole, and only a log
    // ever is.
    if (const std::string why = NotALog(logPath); !why.empty()) {
        result.error = "the merged log cannot take the place of " + logPath + ": " + why +
                       "; it is left as it is";
        return result;
    }

    std::error_code failed;
    using Kind = ShardProblem::Kind;
    std::vector<ShardState> states(static_cast<size_t>(shards));
    std::vector<ShardProblem> problems;
    const auto problem = [&problems](int k, Kind kind, std::string message) {
        problems.push_back({k, kind, std::move(message)});
    };

    for (int k = 1; k <= shards; ++k) {
        ShardState& state = states[static_cast<size_t>(k - 1)];
        const std::string name = "shard " + Of(k, shards);
        const std::string log = ShardLogPath(logPath, k, shards);
        const std::string record = ShardEndPath(logPath, k, shards);
        if (platform::KindAt(record) == platform::FileKind::Missing) {
            problem(k, Kind::NotEnded,
                    name + " has not ended (" + record +
                        " is missing): it is still running, or it was killed or crashed");
            continue;
        }
        if (const std::string kind = NotARegularFile(record); !kind.empty()) {
            problem(k, Kind::RecordBroken,
                    name + ": its end record " + record + " cannot be read (" + kind + ")");
            continue;
        }
        std::string text;
        if (!ReadWhole(record, text)) {
            problem(k, Kind::RecordBroken, name + ": its end record " + record + " cannot be read");
            continue;
        }
        state.end = ParseShardEnd(text);
        if (!state.end || state.end->shard != k || state.end->shards != shards) {
            state.end.reset();
            problem(k, Kind::RecordBroken, name + ": its end record " + record + " is damaged");
            continue;
        }
        const ShardEnd& end = *state.end;
        if (const std::string kind = NotARegularFile(log); !kind.empty()) {
            problem(k, Kind::LogMissing,
                    name + ": its log " + log + " cannot be read (" + kind + ")");
            continue;
        }
        const uintmax_t size = fs::file_size(platform::PathOf(log), failed);
        state.logExists = !failed;
        if (!state.logExists && end.logBytes > 0) {
            problem(k, Kind::LogMissing, name + ": its log " + log + " is missing or unreadable");
            continue;
        }
        if (state.logExists && size != end.logBytes) {
            problem(k, Kind::LogChanged,
                    name + ": its log " + log + " is " + std::to_string(size) +
                        " bytes long, but the shard ended with " + std::to_string(end.logBytes) +
                        " bytes");
            continue;
        }
        // A record without a digest cannot tell a log whose bytes were overwritten from the
        // shard's own, so such a log is not joined.
        if (end.logDigest.empty()) {
            problem(k, Kind::LogUnchecked,
                    name + ": its end record " + record +
                        " holds no digest of its log (an older version wrote it), so the log "
                        "cannot be checked; run the shard again");
            continue;
        }
        const std::string digest = state.logExists ? FileDigest(log) : Sha256().Hex();
        if (digest.empty()) {
            problem(k, Kind::LogMissing, name + ": its log " + log + " cannot be read");
            continue;
        }
        if (digest != end.logDigest) {
            problem(k, Kind::LogChanged,
                    name + ": its log " + log +
                        " is not the log the shard ended with (its bytes have changed)");
            continue;
        }
    }

    // Every shard must have split the same list, and the shares must follow one another.
    const ShardEnd* reference = nullptr;
    for (const ShardState& state : states) {
        if (state.end) {
            reference = &*state.end;
            break;
        }
    }
    for (int k = 1; k <= shards && reference; ++k) {
        const std::optional<ShardEnd>& end = states[static_cast<size_t>(k - 1)].end;
        if (!end) continue;
        const std::optional<ShardEnd>* before =
            k > 1 ? &states[static_cast<size_t>(k - 2)].end : nullptr;
        const bool sameList =
            end->listed == reference->listed && end->listDigest == reference->listDigest;
        const bool follows = (k > 1 || end->begin == 0) &&
                             (k < shards || end->end == end->listed) &&
                             (!before || !*before || (*before)->end == end->begin);
        if (!sameList || !follows) {
            problem(k, Kind::OtherList,
                    "shard " + Of(k, shards) +
                        " split another list of files than the other shards (the input folder "
                        "changed between their starts, or they were given other options)");
        }
    }

    const bool canMerge = std::all_of(problems.begin(), problems.end(), [](const ShardProblem& p) {
        return p.kind == Kind::Stopped || p.kind == Kind::Interrupted;
    });
    for (int k = 1; k <= shards; ++k) {
        const std::optional<ShardEnd>& end = states[static_cast<size_t>(k - 1)].end;
        if (!end || end->status == ShardStatus::Finished) continue;
        const std::string files = "files " + std::to_string(end->begin + 1) + " to " +
                                  std::to_string(end->end) + " of " + std::to_string(end->listed);
        if (end->status == ShardStatus::Stopped) {
            const std::string at = LastLine(ShardLogPath(logPath, k, shards));
            problem(k, Kind::Stopped,
                    "shard " + Of(k, shards) + " (" + files + ") stopped at a file that failed" +
                        (at.empty() ? "" : " (" + at + ")") +
                        "; the files after it in its share were not processed");
        } else {
            problem(k, Kind::Interrupted,
                    "shard " + Of(k, shards) + " (" + files +
                        ") was interrupted; the rest of its share was not processed");
        }
    }
    std::stable_sort(
        problems.begin(), problems.end(),
        [](const ShardProblem& a, const ShardProblem& b) { return a.shard < b.shard; });
    result.problems = std::move(problems);
    if (!canMerge) return result;

    // One run that logs nothing leaves no log file; neither does the merge of shards that did not.
    bool anyLines = false;
    for (const ShardState& state : states)
        anyLines = anyLines || (state.end && state.end->logBytes > 0);
    if (!anyLines) {
        if (!RemoveIfThere(logPath)) {
            result.error = "cannot remove the old log " + logPath;
            return result;
        }
        result.written = true;
        return result;
    }
    CreateFolderPath(logPath, true);
    const std::string aside = AsidePath(logPath);
    {
        std::ofstream out(platform::PathOf(aside), std::ios::binary | std::ios::trunc);
        bool whole = static_cast<bool>(out);
        for (int k = 1; k <= shards && whole; ++k) {
            const ShardEnd& end = *states[static_cast<size_t>(k - 1)].end;
            if (end.logBytes == 0) continue;
            whole = AppendFile(ShardLogPath(logPath, k, shards), end.logDigest, out);
        }
        out.close();
        if (!whole || !out) {
            fs::remove(platform::PathOf(aside), failed);
            result.error = "cannot write the merged log " + logPath +
                           " (or a shard log changed while it was joined)";
            return result;
        }
    }
    if (!PutInPlace(aside, logPath, &result.error)) return result;
    result.written = true;
    return result;
}

}  // namespace marvane
