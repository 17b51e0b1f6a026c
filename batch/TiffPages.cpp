/*
 * Steps through a TIFF input directory by directory and appends prepared pages to an output, each
 * class owning one open handle. Open or Create must succeed before Current, Next, Append or Finish
 * use that handle.
 */
#include "batch/TiffPages.h"

namespace marvane::tiffpages {

bool InputPages::Open(const std::string& path, TiffMessageSink* sink) {
    file_ = OpenTiff(path, "r", sink);
    path_ = path;
    index_ = 0;
    return static_cast<bool>(file_);
}

PageLocation InputPages::Current() const {
    return {path_, TIFFCurrentDirOffset(file_.get()), index_};
}

bool InputPages::Next() {
    if (!TIFFReadDirectory(file_.get())) return false;
    ++index_;
    return true;
}

void InputPages::Close() { file_.reset(); }

bool OutputPages::Create(const std::string& path, TiffMessageSink* sink) {
    file_ = OpenTiff(path, "w", sink);
    // A reused object must not carry the page count of its previous file into the new one.
    state_ = OutputFileState{};
    return static_cast<bool>(file_);
}

bool OutputPages::Append(const PreparedPage& page) {
    return WritePreparedPage(file_.get(), state_, page);
}

// Closing writes the last directory; flushing first is the only way to hear that it failed.
bool OutputPages::Finish() { return TIFFFlush(file_.get()) == 1; }

void OutputPages::Close() { file_.reset(); }

}  // namespace marvane::tiffpages
