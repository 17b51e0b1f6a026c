/*
 * Does the batch layer's file, process and memory work through Win32 and the wide C library, so
 * that names outside the active code page still work. Names come in as UTF-8 and are widened just
 * before each call; text from the system is narrowed on the way back. Win32 failures are turned
 * into errno values, which must happen before another call replaces the thread's last error. The
 * functions built on the C library return -1 and leave its errno as it is.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which they need.
#include <dirent.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cwchar>
#include <string>

#include "batch/platform/Platform.h"

namespace marvane::platform {

namespace {

// The first call only measures and the second fills. The length is passed explicitly, so no
// terminator is counted or stored. With flags 0, malformed UTF-8 becomes replacement characters
// instead of an error.
std::wstring Wide(const std::string& name) {
    // The conversion call rejects a length of 0, so an empty name is answered here.
    if (name.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), size);
    return wide;
}

// The reverse of Wide, with the same two calls and the same early return for empty text.
std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string name(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), name.data(), size,
                        nullptr, nullptr);
    return name;
}

// The errno value closest to a Windows error, so that callers tell causes apart the same way
// on both systems.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        // MoveFileExW reports this for a move to another volume, because RenameWithoutReplacing
        // does not allow it to copy.
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        // File systems without a feature, such as hard links, answer with one of these two, so
        // callers can tell "cannot be done here" from "went wrong".
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return EOPNOTSUPP;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
            return EINVAL;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        // Whatever is not listed becomes a plain I/O error, never 0, which callers would take for
        // success.
        default:
            return EIO;
    }
}

// Call it straight after the failing Win32 function; a later call may overwrite the error.
int LastErrno() { return ErrnoOf(GetLastError()); }

}  // namespace

// A path built from a narrow string would be read in the active code page, not as UTF-8.
std::filesystem::path PathOf(const std::string& name) { return std::filesystem::path(Wide(name)); }

std::string NameOf(const std::filesystem::path& path) {
    // The names the program builds use '/', and so do the names it shows and logs.
    std::string name = Narrow(path.native());
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
}

std::FILE* OpenFile(const std::string& name, const char* mode) {
    std::wstring wideMode = Wide(mode);
    // Text mode would turn each "\n" into "\r\n" on writing. "a" becomes "ab" and "r+" becomes
    // "r+b"; a mode that already has the b is left alone.
    if (wideMode.find(L'b') == std::wstring::npos) wideMode += L'b';
    return _wfopen(Wide(name).c_str(), wideMode.c_str());
}

std::string HostName() {
    wchar_t host[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // Goes in as the buffer's room with the terminator and comes back as the name's length without
    // it, which is why host and size make the string.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(host, &size)) return {};
    return Narrow(std::wstring(host, size));
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

bool ProcessMayBeRunning(long pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                                 static_cast<DWORD>(pid));
    // Other failures, such as access denied, mean that a process may be there, so they count as
    // running.
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
    // An ended process whose handle someone still holds has not gone: it has only ended.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING, a file at to makes the move fail and stays.
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
    return LastErrno();
}

int HardLink(const std::string& from, const std::string& to) {
    // CreateHardLinkW takes the new name first, the reverse of this function's order.
    return CreateHardLinkW(Wide(to).c_str(), Wide(from).c_str(), nullptr) ? 0 : LastErrno();
}

int RemoveFile(const std::string& name) {
    return DeleteFileW(Wide(name).c_str()) ? 0 : LastErrno();
}

FileKind KindAt(const std::string& name) {
    const DWORD attributes = GetFileAttributesW(Wide(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::Missing;
    // Tested before the folder bit, because a junction or a link to a folder carries both and must
    // be reported as a link. Any other reparse point counts as a link too.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return FileKind::Other;
    return FileKind::Regular;
}

// FILE_FLAG_BACKUP_SEMANTICS lets a folder open as well, as a read-only open does on POSIX.
// Sharing everything keeps this brief look from failing other programs' opens, renames or deletes.
bool OpensForReading(const std::string& name) {
    // Named pipes live outside the file system on Windows: opening a file never waits.
    HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// Unlike the POSIX side, a link to a file opens here and returns 0, but with *regular false, so
// callers have to look at both. *regular is left untouched when the open fails.
int CreateForWriting(const std::string& name, bool* regular) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, never what it points to.
    HANDLE file = CreateFileW(
        Wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastErrno();
    BY_HANDLE_FILE_INFORMATION information{};
    *regular = GetFileType(file) == FILE_TYPE_DISK &&
               GetFileInformationByHandle(file, &information) &&
               (information.dwFileAttributes &
                (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    CloseHandle(file);
    return 0;
}

// Access 0 asks only for the file's information, so a file that may not be read can still be
// identified. Two hard links to one file give equal ids.
std::optional<FileId> IdOf(const std::string& name) {
    // The C library's stat has no file numbers on Windows; the volume's serial number and the
    // file's index on it are the identity.
    HANDLE file =
        CreateFileW(Wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!known) return std::nullopt;
    // The high half is widened before the shift; as a 32-bit value it could not be shifted by 32.
    // High 1 and low 2 give 4294967298.
    return FileId{information.dwVolumeSerialNumber,
                  uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
}

int Stat(const std::string& name, struct stat* status) {
    // The C library's stat refuses a folder's name that ends in a separator ("scans/").
    std::wstring path = Wide(name);
    // "scans//" becomes "scans". "/" stays because one character is always left, and "C:/" stays
    // because "C:" alone would mean the current folder on that drive.
    while (path.size() > 1 && (path.back() == L'/' || path.back() == L'\\') &&
           path[path.size() - 2] != L':') {
        path.pop_back();
    }
    struct _stat64 wide {};
    if (_wstat64(path.c_str(), &wide) != 0) return -1;
    *status = {};
    // Only the six fields below are carried over; the rest of *status stays zero.
    status->st_dev = wide.st_dev;
    status->st_ino = wide.st_ino;
    status->st_mode = wide.st_mode;
    status->st_nlink = wide.st_nlink;
    status->st_size = static_cast<decltype(status->st_size)>(wide.st_size);
    status->st_mtime = static_cast<decltype(status->st_mtime)>(wide.st_mtime);
    return 0;
}

// For a folder, the C library's check tells only whether it exists, not whether it may be written.
int Access(const std::string& name, int mode) { return _waccess(Wide(name).c_str(), mode); }

int Chmod(const std::string& name, unsigned mode) {
    // Windows has only the owner's read and write bits to set: 0644 becomes 0600, and 0444 becomes
    // 0400, a read-only file.
    return _wchmod(Wide(name).c_str(), static_cast<int>(mode & (_S_IREAD | _S_IWRITE)));
}

int CanListFolder(const std::string& name) {
    _WDIR* listing = _wopendir(Wide(name).c_str());
    if (!listing) return -1;
    _wclosedir(listing);
    return 0;
}

uint64_t PhysicalMemory() {
    MEMORYSTATUSEX status{};
    // The call fails unless the structure's size is filled in beforehand.
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

}  // namespace marvane::platform
