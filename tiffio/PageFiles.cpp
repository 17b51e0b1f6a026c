#include "tiffio/PageFiles.h"

#include "tiffio/PagePrepare.h"
#include "tiffio/PageWriter.h"
#include "tiffio/TiffFile.h"

namespace marvane {

struct InputPages::Impl {
    TiffMessageSwitch sink;  // the caller's, or a step's own
    TiffHandle file;
    PageLocation current;
    std::string brokenChain;
};

InputPages::InputPages() : impl_(std::make_unique<Impl>()) {}
InputPages::~InputPages() = default;

bool InputPages::Open(const std::string& path, TiffMessageSink* sink) {
    Close();
    impl_->sink.target = sink;
    impl_->brokenChain.clear();
    impl_->file = OpenTiff(path, "r", &impl_->sink);
    if (!impl_->file) return false;
    impl_->current = {path, TIFFCurrentDirOffset(impl_->file.get()), 0};
    return true;
}

bool InputPages::IsOpen() const { return static_cast<bool>(impl_->file); }

PageLocation InputPages::Current() const { return impl_->current; }

uint64_t InputPages::CurrentWorkingBytes(DecodeRoute route) const {
    return impl_->file ? PageWorkingBytes(impl_->file.get(), route) : 0;
}

bool InputPages::CurrentSize(uint32_t& width, uint32_t& height) const {
    return impl_->file && TIFFGetField(impl_->file.get(), TIFFTAG_IMAGEWIDTH, &width) == 1 &&
           TIFFGetField(impl_->file.get(), TIFFTAG_IMAGELENGTH, &height) == 1;
}

bool InputPages::Next() {
    if (!impl_->file) return false;
    TIFF* tif = impl_->file.get();
    const bool last = TIFFLastDirectory(tif) != 0;
    TiffMessageSink* target = impl_->sink.target;
    TiffMessageLog reports;
    impl_->sink.target = &reports;
    const bool read = TIFFReadDirectory(tif) != 0;
    impl_->sink.target = target;
    if (read || last) {
        reports.ReplayTo(target);
    } else {
        // The chain of pages breaks here: the library's first error says why, in the one
        // report that tells which pages could be read.
        std::string reason = "the directory of the next page cannot be read";
        for (const TiffMessageLog::Message& message : reports.messages) {
            if (message.error) {
                // The library often repeats the file's name in front of its words.
                const std::string& path = impl_->current.path;
                const bool named = message.text.compare(0, path.size(), path) == 0 &&
                                   message.text.compare(path.size(), 2, ": ") == 0;
                reason = named ? message.text.substr(path.size() + 2) : message.text;
                break;
            }
        }
        impl_->brokenChain = reason;
        if (target) {
            target->TiffError(impl_->current.path,
                              "The pages after page " + std::to_string(impl_->current.index + 1) +
                                  " cannot be read (" + reason + "); they are left out");
        }
    }
    if (!read) {
        impl_->file.reset();
        return false;
    }
    impl_->current.directoryOffset = TIFFCurrentDirOffset(impl_->file.get());
    ++impl_->current.index;
    return true;
}

const std::string& InputPages::BrokenChain() const { return impl_->brokenChain; }

void InputPages::Close() { impl_->file.reset(); }

struct OutputPages::Impl {
    TiffHandle file;
    TiffMessageSink* sink = nullptr;
    OutputFileState state;
    int pagesWritten = 0;
};

OutputPages::OutputPages() : impl_(std::make_unique<Impl>()) {}
OutputPages::~OutputPages() = default;

bool OutputPages::Create(const std::string& path, TiffMessageSink* sink) {
    Close();
    impl_->file = OpenTiff(path, "w", sink);
    impl_->sink = sink;
    impl_->state = OutputFileState{};
    impl_->pagesWritten = 0;
    return static_cast<bool>(impl_->file);
}

bool OutputPages::IsOpen() const { return static_cast<bool>(impl_->file); }

bool OutputPages::Append(const PreparedPage& page) {
    if (!impl_->file) return false;
    if (!WritePreparedPage(impl_->file.get(), impl_->state, page, impl_->sink)) return false;
    ++impl_->pagesWritten;
    return true;
}

int OutputPages::PagesWritten() const { return impl_->pagesWritten; }

bool OutputPages::Finish() {
    if (!impl_->file) return false;
    // Flushing writes the directory of the last page as writing it out directly would, and is
    // the one call that says whether the file's last bytes were written.
    return TIFFFlush(impl_->file.get()) == 1;
}

void OutputPages::Close() { impl_->file.reset(); }

}  // namespace marvane
