#include "tiffio/PageFiles.h"

#include "tiffio/PagePrepare.h"
#include "tiffio/PageWriter.h"
#include "tiffio/TagCopy.h"
#include "tiffio/TiffFile.h"

namespace marvane {

namespace {

// The walk reads no tag value larger than this. It needs each directory's layout and strips;
// the page reads its directory again, whole, where it is prepared, inside its share of the
// run's memory. A colour profile of many megabytes is then never held (three times over, as
// libtiff reads it) outside every page's share.
constexpr uint64_t kWalkLargestValue = uint64_t{16} << 20;

// Passes the file's reports on to target (null: dropped), but those of tags the walk leaves
// unread for their size: they are read where the page is prepared.
class WalkSink : public TiffMessageSink {
public:
    void Report(const TiffReport& report) override {
        if (report.valueLeftUnread) {
            leftUnread = true;
            return;
        }
        if (target) target->Report(report);
    }

    TiffMessageSink* target = nullptr;
    bool leftUnread = false;  // a value was left unread since this was last cleared
};

}  // namespace

struct InputPages::Impl {
    WalkSink sink;        // the caller's, or a step's own
    bool limited = true;  // tag values larger than kWalkLargestValue are left unread
    TiffHandle file;
    PageLocation current;
    std::string brokenChain;
    OpenFailure failure;  // of the last Open
};

InputPages::InputPages() : impl_(std::make_unique<Impl>()) {}
InputPages::~InputPages() = default;

bool InputPages::Open(const std::string& path, TiffMessageSink* sink) {
    Close();
    impl_->brokenChain.clear();
    impl_->failure = {};
    // With large values left unread; a file that cannot be opened so (its first strip list is
    // larger than that, or it is no TIFF file at all) is opened again as it is, to be read
    // whole or to say why not.
    TiffMessageLog limited;
    impl_->sink.target = &limited;
    impl_->file = OpenTiff(path, "r", &impl_->sink, kWalkLargestValue);
    impl_->sink.target = sink;
    impl_->limited = static_cast<bool>(impl_->file);
    if (impl_->file) {
        limited.ReplayTo(sink);
    } else {
        impl_->file = OpenTiff(path, "r", &impl_->sink, 0, &impl_->failure);
    }
    if (!impl_->file) return false;
    impl_->current = {path, TIFFCurrentDirOffset(impl_->file.get()), 0, {}};
    // The walk needs each directory's layout and strips, never the values of its large tags,
    // which the page reads again where it is prepared.
    DropBlockValues(impl_->file.get());
    impl_->current.directory = ReadPageDirectory(impl_->file.get());
    return true;
}

bool InputPages::IsOpen() const { return static_cast<bool>(impl_->file); }

const OpenFailure& InputPages::Failure() const { return impl_->failure; }

PageLocation InputPages::Current() const { return impl_->current; }

uint64_t InputPages::CurrentWorkingBytes(DecodeRoute route, uint32_t thumbnailWidth,
                                         uint32_t previewSize) const {
    return impl_->file
               ? PageWorkingBytes(impl_->current.directory, route, thumbnailWidth, previewSize)
               : 0;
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
    impl_->sink.leftUnread = false;
    bool read = TIFFReadDirectory(tif) != 0;
    if (!read && !last && impl_->limited && impl_->sink.leftUnread) {
        // The directory may hold a strip list larger than the walk reads: it is read again
        // whole, from a handle that reads every value (the directories before it once more).
        TiffMessageLog again;
        impl_->sink.target = &again;
        TiffHandle whole = OpenTiff(impl_->current.path, "r", &impl_->sink);
        const auto next = static_cast<tdir_t>(impl_->current.index + 1);
        if (whole && TIFFSetDirectory(whole.get(), next)) {
            impl_->file = std::move(whole);
            impl_->limited = false;
            tif = impl_->file.get();
            reports = TiffMessageLog{};
            read = true;
        }
    }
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
            target->OwnReport(true, impl_->current.path,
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
    DropBlockValues(tif);
    impl_->current.directory = ReadPageDirectory(tif);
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
    // The state is carried from page to page, and a page that fails is not counted.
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

// Closing gives no result, so a caller who needs to know that the file was written must call
// Finish first.
void OutputPages::Close() { impl_->file.reset(); }

}  // namespace marvane
