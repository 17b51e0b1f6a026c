// The run's only libtiff calls: walking an input's pages and writing an output's pages.
#pragma once

#include <cstdint>
#include <string>

#include "tiffio/TiffIO.h"

namespace marvane::tiffpages {

/// The pages of an input file, one directory at a time; the pixels are read elsewhere.
class InputPages {
public:
    /// Opens the file at its first page; libtiff's reports on the file go to sink, which must
    /// outlive the file. False when it does not open as a TIFF file.
    bool Open(const std::string& path, TiffMessageSink* sink);
    /// Where the current page lies.
    PageLocation Current() const;
    /// Goes on to the next page; false when there is none.
    bool Next();
    void Close();

private:
    TiffHandle file_;
    std::string path_;
    int32_t index_ = 0;
};

/// The pages of an output file as they are appended.
class OutputPages {
public:
    /// Creates the file; libtiff's reports on it go to sink, which must outlive the file.
    bool Create(const std::string& path, TiffMessageSink* sink);
    /// False when the page could not be written; the reason has gone to the sink.
    bool Append(const PreparedPage& page);
    int PagesWritten() const { return state_.pagesWritten; }
    /// Writes the last page's directory and everything still held out to the file. False
    /// when that failed: the file is then incomplete.
    bool Finish();
    void Close();

private:
    TiffHandle file_;
    OutputFileState state_;
};

}  // namespace marvane::tiffpages
