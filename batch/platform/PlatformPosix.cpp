/*
 * Asks the kernel directly for what the batch layer needs to know or do about files, processes and
 * memory, with names passed through as the bytes they are. No state is kept between calls.
 * Failures travel in two ways: renaming, linking, removing and creating return the errno value
 * itself, while the stat, access, chmod and folder checks return -1 and leave errno for the caller
 * to read at once.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "batch/platform/Platform.h"

namespace marvane::platform {

std::filesystem::path PathOf(const std::string& name) { return std::filesystem::path(name); }

std::string NameOf(const std::filesystem::path& path) { return path.string(); }

std::FILE* OpenFile(const std::string& name, const char* mode) {
    return std::fopen(name.c_str(), mode);
}

std::string HostName() {
    char host[256] = {};
    // A truncated name need not come back terminated; the last byte, zeroed above and kept out of
    // reach by the - 1, ends it.
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return host;
}

long ProcessId() { return static_cast<long>(getpid()); }

bool ProcessMayBeRunning(long pid) {
    // Signal 0 only asks whether the process exists; EPERM means it does.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// The kernel tests for to and renames in one step, so no other process can slip a file in between,
// as it could after a separate existence check.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    return errno;
}

int HardLink(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& name) { return ::unlink(name.c_str()) == 0 ? 0 : errno; }

// Any lstat failure gives Missing, a folder on the way that may not be searched included.
FileKind KindAt(const std::string& name) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0) return FileKind::Missing;
    if (S_ISREG(status.st_mode)) return FileKind::Regular;
    if (S_ISDIR(status.st_mode)) return FileKind::Folder;
    if (S_ISLNK(status.st_mode)) return FileKind::Link;
    return FileKind::Other;
}

bool OpensForReading(const std::string& name) {
    // Without O_NONBLOCK, a FIFO would block the open until a writer came.
    const int file = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) return false;
    ::close(file);
    return true;
}

// A link at name fails with ELOOP, and a FIFO without a reader with ENXIO. *regular is set only
// when the open succeeds.
int CreateForWriting(const std::string& name, bool* regular) {
    const int fd =
        ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    struct stat status {};
    *regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    return 0;
}

std::optional<FileId> IdOf(const std::string& name) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) return std::nullopt;
    return FileId{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

int Stat(const std::string& name, struct stat* status) { return ::stat(name.c_str(), status); }

int Access(const std::string& name, int mode) { return ::access(name.c_str(), mode); }

int Chmod(const std::string& name, unsigned mode) {
    return ::chmod(name.c_str(), static_cast<mode_t>(mode));
}

int CanListFolder(const std::string& name) {
    DIR* listing = ::opendir(name.c_str());
    if (!listing) return -1;
    ::closedir(listing);
    return 0;
}

uint64_t PhysicalMemory() {
#ifdef _SC_PHYS_PAGES
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) {
        const auto total = static_cast<uint64_t>(pages);
        const auto size = static_cast<uint64_t>(pageSize);
        // Stops at the largest value instead of wrapping. 4194304 pages of 4096 bytes give
        // 17179869184, or 16 GiB.
        return total > UINT64_MAX / size ? UINT64_MAX : total * size;
    }
#endif
    return 0;
}

}  // namespace marvane::platform
