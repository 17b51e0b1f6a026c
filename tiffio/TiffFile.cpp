#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "tiffio/PageSteps.h"
#include "tiffio/TiffIO.h"

namespace marvane {

namespace {

std::string Format(const char* format, va_list args) {
    if (!format) return {};
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Both handlers answer 1 ("handled"), so libtiff never passes a message on to its
// process-wide handlers, even when the file has no sink.
int DeliverError(TIFF*, void* userData, const char* module, const char* format, va_list args) {
    if (auto* sink = static_cast<TiffMessageSink*>(userData)) {
        sink->TiffError(module ? module : "", Format(format, args));
    }
    return 1;
}

int DeliverWarning(TIFF*, void* userData, const char* module, const char* format, va_list args) {
    if (auto* sink = static_cast<TiffMessageSink*>(userData)) {
        sink->TiffWarning(module ? module : "", Format(format, args));
    }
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

Options OptionsFor(TiffMessageSink* sink) {
    Options options(TIFFOpenOptionsAlloc());
    if (options) {
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), DeliverError, sink);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DeliverWarning, sink);
    }
    return options;
}

using pagesteps::MemoryFile;

tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size < 0 || file->position >= file->bytes.size()) return 0;
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(size),
                                              file->bytes.size() - file->position);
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

toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    switch (whence) {
        case SEEK_SET:
            file->position = offset;
            break;
        case SEEK_CUR:
            file->position += offset;
            break;
        case SEEK_END:
            file->position = file->bytes.size() + offset;
            break;
        default:
            return static_cast<toff_t>(-1);
    }
    return file->position;
}

int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
int MemoryMap(thandle_t, void**, toff_t*) { return 0; }
void MemoryUnmap(thandle_t, void*, toff_t) {}

}  // namespace

void TiffMessageLog::TiffError(const std::string& module, const std::string& text) {
    messages.push_back({true, module, text});
}

void TiffMessageLog::TiffWarning(const std::string& module, const std::string& text) {
    messages.push_back({false, module, text});
}

void TiffMessageLog::ReplayTo(TiffMessageSink* sink) const {
    if (!sink) return;
    for (const Message& message : messages) {
        if (message.error) {
            sink->TiffError(message.module, message.text);
        } else {
            sink->TiffWarning(message.module, message.text);
        }
    }
}

void TiffMessageLog::ReplayThrough(TIFF* tif) const {
    for (const Message& message : messages) {
        if (message.error) {
            TIFFErrorExtR(tif, message.module.c_str(), "%s", message.text.c_str());
        } else {
            TIFFWarningExtR(tif, message.module.c_str(), "%s", message.text.c_str());
        }
    }
}

void TiffCloser::operator()(TIFF* tif) const {
    if (tif) TIFFClose(tif);
}

TiffHandle OpenTiff(const std::string& path, const char* mode, TiffMessageSink* sink) {
    SilenceGlobalHandlers();
    const Options options = OptionsFor(sink);
    if (!options) {
        if (sink) sink->TiffError(path, "Not enough memory to open the file");
        return TiffHandle();
    }
    return TiffHandle(TIFFOpenExt(path.c_str(), mode, options.get()));
}

namespace pagesteps {

TiffHandle OpenMemoryTiff(const std::string& name, MemoryFile& file, TiffMessageSink* sink) {
    SilenceGlobalHandlers();
    const Options options = OptionsFor(sink);
    if (!options) return TiffHandle();
    return TiffHandle(TIFFClientOpenExt(name.c_str(), "w", &file, MemoryRead, MemoryWrite,
                                        MemorySeek, MemoryClose, MemorySize, MemoryMap,
                                        MemoryUnmap, options.get()));
}

}  // namespace pagesteps

}  // namespace marvane
