#include <cstdarg>
#include <cstdio>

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

}  // namespace

void TiffCloser::operator()(TIFF* tif) const {
    if (tif) TIFFClose(tif);
}

TiffHandle OpenTiff(const std::string& path, const char* mode, TiffMessageSink* sink) {
    SilenceGlobalHandlers();
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options) {
        if (sink) sink->TiffError(path, "Not enough memory to open the file");
        return TiffHandle();
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), DeliverError, sink);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DeliverWarning, sink);
    return TiffHandle(TIFFOpenExt(path.c_str(), mode, options.get()));
}

}  // namespace marvane
