#include "tiffio/TiffFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "tiffio/TextFormat.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace marvane {

namespace {

// The one place that hears libtiff's reports: each becomes a report value here. Both handlers
// answer 1 ("handled"), so libtiff never passes a message on to its process-wide handlers, even
// when the file has no sink.
void Deliver(TIFF* tif, void* userData, bool error, const char* module, const char* format,
             va_list args) {
    auto* sink = static_cast<TiffMessageSink*>(userData);
    if (!sink) return;
    const std::string name = module ? module : "";
    // libtiff names either the file or the routine that reports; the open file says which.
    const bool isFile = tif && TIFFFileName(tif) && name == TIFFFileName(tif);
    sink->Report(LibraryReport(error, name, FormatV(format, args), isFile));
}

int DeliverError(TIFF* tif, void* userData, const char* module, const char* format, va_list args) {
    Deliver(tif, userData, true, module, format, args);
    return 1;
}

int DeliverWarning(TIFF* tif, void* userData, const char* module, const char* format,
                   va_list args) {
    Deliver(tif, userData, false, module, format, args);
    return 1;
}

void SilenceGlobalHandlers() {
    // Done once; the handlers are process-wide, and the per-file ones make them unnecessary.
    static const bool silenced = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandlerExt(nullptr);
        TIFFSetWarningHandlerExt(nullptr);
        return true;
    }();
    (void)silenced;
}

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

using Options = std::unique_ptr<TIFFOpenOptions, OptionsDeleter>;

Options OptionsFor(TiffMessageSink* sink, uint64_t largestValue = 0) {
    Options options(TIFFOpenOptionsAlloc());
    if (options) {
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), DeliverError, sink);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DeliverWarning, sink);
        if (largestValue > 0) {
            TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(largestValue));
        }
    }
    return options;
}

tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size < 0 || file->position >= file->bytes.size()) return 0;
    const uint64_t count =
        std::min<uint64_t>(static_cast<uint64_t>(size), file->bytes.size() - file->position);
    std::memcpy(buffer, file->bytes.data() + file->position, static_cast<size_t>(count));
    file->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t MemoryWrite(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size < 0) return -1;
    const uint64_t end = file->position + static_cast<uint64_t>(size);
    try {
        if (end > file->bytes.size()) file->bytes.resize(static_cast<size_t>(end));
    } catch (const std::bad_alloc&) {
        return -1;  // libtiff reports the failed write
    } catch (const std::length_error&) {
        return -1;
    }
    std::memcpy(file->bytes.data() + file->position, buffer, static_cast<size_t>(size));
    file->position = end;
    return size;
}

// The seek rule shared by the library's callbacks over our own file handles.
template <typename Position>
toff_t SeekWithin(Position& position, uint64_t size, toff_t offset, int whence) {
    switch (whence) {
        case SEEK_SET:
            position = offset;
            break;
        case SEEK_CUR:
            position += offset;
            break;
        case SEEK_END:
            position = size + offset;
            break;
        default:
            return static_cast<toff_t>(-1);
    }
    return position;
}

toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    return SeekWithin(file->position, file->bytes.size(), offset, whence);
}

int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
int MemoryMap(thandle_t, void**, toff_t*) { return 0; }
void MemoryUnmap(thandle_t, void*, toff_t) {}

#ifdef _WIN32

// A UTF-8 name as the wide calls take it.
std::wstring WidePath(const std::string& path) {
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), size);
    return wide;
}

#else

// An input file read as if the directory of one of its pages came first: the offset of the
// first directory in its header is replaced, everything else is read as it is. The library
// then reads that page's directory at once instead of walking the directories before it.
struct PageFirstFile {
    int descriptor = -1;
    uint64_t size = 0;
    uint64_t position = 0;
    uint8_t header[16] = {};
    uint64_t headerBytes = 0;  // how many bytes of header stand in for the file's own
};

tmsize_t PageFirstRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<PageFirstFile*>(handle);
    auto* out = static_cast<uint8_t*>(buffer);
    tmsize_t done = 0;
    while (done < size) {
        const uint64_t at = file->position;
        ssize_t got = 0;
        if (at < file->headerBytes) {
            got = static_cast<ssize_t>(
                std::min<uint64_t>(file->headerBytes - at, static_cast<uint64_t>(size - done)));
            std::memcpy(out + done, file->header + at, static_cast<size_t>(got));
        } else {
            got = pread(file->descriptor, out + done, static_cast<size_t>(size - done),
                        static_cast<off_t>(at));
            if (got < 0) return done > 0 ? done : -1;
            if (got == 0) break;
        }
        done += got;
        file->position += static_cast<uint64_t>(got);
    }
    return done;
}

tmsize_t PageFirstWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t PageFirstSeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<PageFirstFile*>(handle);
    return SeekWithin(file->position, file->size, offset, whence);
}

// Closing the handle ends the file's state too.
int PageFirstClose(thandle_t handle) {
    auto* file = static_cast<PageFirstFile*>(handle);
    if (file->descriptor >= 0) close(file->descriptor);
    delete file;
    return 0;
}

toff_t PageFirstSize(thandle_t handle) { return static_cast<PageFirstFile*>(handle)->size; }

// Never mapped (the "m" mode says so too): see OpenTiff.
int PageFirstMap(thandle_t, void**, toff_t*) { return 0; }
void PageFirstUnmap(thandle_t, void*, toff_t) {}

// Puts directoryOffset in the header as the first directory's, in the file's byte order.
bool PointHeaderAt(PageFirstFile& file, uint64_t directoryOffset) {
    if (pread(file.descriptor, file.header, sizeof file.header, 0) < static_cast<ssize_t>(8)) {
        return false;
    }
    const bool bigEndian = file.header[0] == 'M';
    const unsigned version =
        bigEndian ? file.header[2] << 8 | file.header[3] : file.header[3] << 8 | file.header[2];
    const uint64_t at = version == 43 ? 8 : 4;  // BigTIFF keeps an 8-byte offset at 8
    const uint64_t bytes = version == 43 ? 8 : 4;
    if ((file.header[0] != 'I' && file.header[0] != 'M') || file.header[1] != file.header[0] ||
        (version != 42 && version != 43) || (bytes == 4 && directoryOffset > UINT32_MAX)) {
        return false;
    }
    for (uint64_t k = 0; k < bytes; ++k) {
        const uint64_t shift = 8 * (bigEndian ? bytes - 1 - k : k);
        file.header[at + k] = static_cast<uint8_t>(directoryOffset >> shift);
    }
    file.headerBytes = at + bytes;
    return true;
}

// Opens path for reading without blocking, and only when it is a regular file (or a link to
// one). -1 when not; the reason has gone to sink.
int OpenRegularFile(const std::string& path, TiffMessageSink* sink,
                    OpenFailure* failure = nullptr) {
    // Told in the words libtiff's own opening uses, with the reason known here.
    const auto tell = [&](std::string words, std::string reason) {
        if (!sink) return;
        TiffReport report;
        report.error = true;
        report.module = "TIFFOpen";
        report.text = path + ": " + std::move(words);
        report.reason = std::move(reason);
        sink->Report(report);
    };
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        if (failure) *failure = {OpenFailure::Kind::System, error};
        const std::string words = strerror(error);
        tell("Cannot open: " + words, "could not be opened: " + FirstLowered(words));
        return -1;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (failure) {
            *failure = {
                S_ISDIR(status.st_mode) ? OpenFailure::Kind::Folder : OpenFailure::Kind::NotRegular,
                0};
        }
        close(descriptor);
        tell("Not a regular file; it is not read", "not a regular file; it is not read");
        return -1;
    }
    return descriptor;
}

#endif

// Every open file's sink, for the program's own reports of it: libtiff keeps the sink it is
// given to itself.
std::mutex gSinksLock;
std::unordered_map<const TIFF*, TiffMessageSink*> gSinks;

TiffHandle Registered(TIFF* tif, TiffMessageSink* sink) {
    if (tif && sink) {
        const std::lock_guard<std::mutex> hold(gSinksLock);
        gSinks[tif] = sink;
    }
    return TiffHandle(tif);
}

void TellOwn(TIFF* tif, bool error, const char* format, va_list args) {
    const std::string text = FormatV(format, args);
    TiffMessageSink* sink = nullptr;
    {
        const std::lock_guard<std::mutex> hold(gSinksLock);
        const auto found = gSinks.find(tif);
        if (found != gSinks.end()) sink = found->second;
    }
    if (sink) sink->OwnReport(error, TIFFFileName(tif), text);
}

}  // namespace

void TiffCloser::operator()(TIFF* tif) const {
    if (!tif) return;
    {
        const std::lock_guard<std::mutex> hold(gSinksLock);
        gSinks.erase(tif);
    }
    TIFFClose(tif);
}

void OwnError(TIFF* tif, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TellOwn(tif, true, format, args);
    va_end(args);
}

void OwnWarning(TIFF* tif, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TellOwn(tif, false, format, args);
    va_end(args);
}

TiffHandle OpenTiff(const std::string& path, const char* mode, TiffMessageSink* sink,
                    uint64_t largestValue, OpenFailure* failure) {
    if (failure) *failure = {};
    SilenceGlobalHandlers();
    const Options options = OptionsFor(sink, largestValue);
    if (!options) {
        if (sink) {
            TiffReport report;
            report.error = true;
            report.module = path;
            report.moduleIsFile = true;
            report.text = report.reason = "Not enough memory to open the file";
            sink->Report(report);
        }
        return TiffHandle();
    }
#ifdef _WIN32
    // Names are UTF-8; the wide call opens any of them.
    return Registered(
        TIFFOpenWExt(WidePath(path).c_str(), mode[0] == 'r' ? "rm" : mode, options.get()), sink);
#else
    if (mode[0] != 'r') return Registered(TIFFOpenExt(path.c_str(), mode, options.get()), sink);
    // Inputs are read, never mapped: a file that shrinks while it is read (a scanner still
    // writing it) then gives a read error for a page instead of killing the process. Opening
    // never waits: a FIFO or device under a TIFF name is refused, not read.
    const int descriptor = OpenRegularFile(path, sink, failure);
    if (descriptor < 0) return TiffHandle();
    const std::string readMode = std::string(mode) + "m";
    TIFF* tif = TIFFFdOpenExt(descriptor, path.c_str(), readMode.c_str(), options.get());
    if (!tif) {
        close(descriptor);
        if (failure) *failure = {OpenFailure::Kind::NotTiff, 0};
    }
    return Registered(tif, sink);
#endif
}

TiffHandle OpenAtDirectory(const std::string& path, uint64_t directoryOffset,
                           TiffMessageSink* sink) {
#ifdef _WIN32
    TiffHandle in = OpenTiff(path, "r", sink);
    if (in && TIFFCurrentDirOffset(in.get()) != directoryOffset &&
        !TIFFSetSubDirectory(in.get(), directoryOffset)) {
        in.reset();
    }
    return in;
#else
    SilenceGlobalHandlers();
    auto file = std::make_unique<PageFirstFile>();
    file->descriptor = OpenRegularFile(path, nullptr);
    struct stat status {};
    const Options options = OptionsFor(sink);
    if (file->descriptor < 0 || fstat(file->descriptor, &status) != 0 ||
        !PointHeaderAt(*file, directoryOffset) || !options) {
        PageFirstClose(file.release());
        return TiffHandle();
    }
    file->size = static_cast<uint64_t>(status.st_size);
    TIFF* tif = TIFFClientOpenExt(path.c_str(), "rm", file.get(), PageFirstRead, PageFirstWrite,
                                  PageFirstSeek, PageFirstClose, PageFirstSize, PageFirstMap,
                                  PageFirstUnmap, options.get());
    if (!tif) {
        PageFirstClose(file.release());
        return TiffHandle();
    }
    file.release();  // closing the handle ends it
    return Registered(tif, sink);
#endif
}

TiffHandle OpenMemoryTiff(const std::string& name, MemoryFile& file, TiffMessageSink* sink) {
    SilenceGlobalHandlers();
    const Options options = OptionsFor(sink);
    if (!options) return TiffHandle();
    return Registered(
        TIFFClientOpenExt(name.c_str(), "w", &file, MemoryRead, MemoryWrite, MemorySeek,
                          MemoryClose, MemorySize, MemoryMap, MemoryUnmap, options.get()),
        sink);
}

}  // namespace marvane
