// The little the batch layer asks of the operating system, with one source file for each
// system (PlatformPosix.cpp, PlatformWindows.cpp). File names are UTF-8 strings everywhere;
// the Windows side turns them into its wide names. Errors are errno values on every system.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace marvane::platform {

/// The path a UTF-8 file name stands for, as the standard library's file functions take it.
std::filesystem::path PathOf(const std::string& name);

/// A path as a UTF-8 file name.
std::string NameOf(const std::filesystem::path& path);

/// std::fopen for a UTF-8 file name. Files are always opened as bytes: "a" and "ab" write the
/// same bytes on every system.
std::FILE* OpenFile(const std::string& name, const char* mode);

/// This machine's name; empty when it cannot be told.
std::string HostName();

/// This process's id.
long ProcessId();

/// False only when no process with this id runs on this machine. A process this user may not
/// look at, or whose state cannot be told, counts as running.
bool ProcessMayBeRunning(long pid);

/// Renames from to to unless something is at to, in one step. 0, or an errno value: EEXIST
/// when something was there (it stays), EINVAL, ENOSYS or EOPNOTSUPP when the file system has
/// no such rename.
int RenameWithoutReplacing(const std::string& from, const std::string& to);

/// Makes to a second name of the file from. 0, or an errno value (EEXIST when to exists).
int HardLink(const std::string& from, const std::string& to);

/// Removes the file at name (not a folder). 0, or an errno value.
int RemoveFile(const std::string& name);

enum class FileKind { Missing, Regular, Folder, Link, Other };

/// What is at name itself: a link there is not followed.
FileKind KindAt(const std::string& name);

/// Whether the file at name opens for reading, without waiting for anything: a pipe or
/// device opens or fails at once. A link is followed.
bool OpensForReading(const std::string& name);

/// Opens name for writing, creating it when missing, without following a link there and
/// without waiting, and closes it again. 0, or an errno value; *regular tells whether what
/// opened is a regular file.
int CreateForWriting(const std::string& name, bool* regular);

/// stat, access, chmod and opendir for UTF-8 names, as the C library has them: 0, or -1 with
/// errno set. Stat follows a link; Access takes access's modes (F_OK, W_OK...).
int Stat(const std::string& name, struct stat* status);
int Access(const std::string& name, int mode);
int Chmod(const std::string& name, unsigned mode);
int CanListFolder(const std::string& name);

/// What tells a file apart from every other on the machine, whatever its names.
struct FileId {
    uint64_t device = 0;
    uint64_t file = 0;
    bool operator==(const FileId&) const = default;
};

/// The identity of the file at name (a link is followed); none when nothing opens there.
std::optional<FileId> IdOf(const std::string& name);

/// The machine's physical memory in bytes; 0 when it cannot be told.
uint64_t PhysicalMemory();

}  // namespace marvane::platform
