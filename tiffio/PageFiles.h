// The files of a run: an input walked page by page, an output assembled page by page.
// libtiff stays behind these classes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tiffio/PreparedPage.h"
#include "tiffio/TiffMessages.h"

namespace marvane {

/// Walks the pages of one input file, directory by directory, without decoding them: each
/// page's location is handed on to PreparePage.
class InputPages {
public:
    InputPages();
    ~InputPages();
    InputPages(const InputPages&) = delete;
    InputPages& operator=(const InputPages&) = delete;

    /// Opens the file at its first page. False when it cannot be opened as a TIFF file; the
    /// reason has gone to sink. The library's reports on the file, opening and every Next,
    /// go to sink (null: dropped), which must outlive the open file; a TiffMessageSwitch lets
    /// each step's reports go where they belong.
    bool Open(const std::string& path, TiffMessageSink* sink);
    bool IsOpen() const;
    /// After an Open that failed: why, as far as opening found out.
    const OpenFailure& Failure() const;
    /// The page the walk is at (valid once Open succeeded, and after the walk ended, for the
    /// page it ended at).
    PageLocation Current() const;
    /// The most memory preparing the current page by route takes (PageWorkingBytes), from its
    /// directory alone; 0 when there is no page or it has no layout.
    uint64_t CurrentWorkingBytes(DecodeRoute route = DecodeRoute::Fastest,
                                 uint32_t thumbnailWidth = 0, uint32_t previewSize = 0) const;
    /// The current page's size in pixels, from its directory; false when it states none.
    bool CurrentSize(uint32_t& width, uint32_t& height) const;
    /// Moves to the next page. False at the end of the file or when the next directory cannot
    /// be read; the file is then closed. A directory that cannot be read (a next-page offset
    /// past the end of the file or into a loop, a file cut short) is reported to the sink as
    /// one error naming the file, the last page read and the library's reason.
    bool Next();
    /// Why the walk ended before the file's last page, in the library's words; empty while the
    /// walk goes on or when it ended at the last page.
    const std::string& BrokenChain() const;
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// One output file, written page by page in the order the pages are appended.
class OutputPages {
public:
    OutputPages();
    ~OutputPages();
    OutputPages(const OutputPages&) = delete;
    OutputPages& operator=(const OutputPages&) = delete;

    /// Creates (or empties) the file at path. False when it cannot be created; the reason has
    /// gone to sink. The library's reports on the file go to sink (null: dropped), which must
    /// outlive the open file.
    bool Create(const std::string& path, TiffMessageSink* sink);
    bool IsOpen() const;
    /// Appends a prepared page: its encoder's reports go to the sink first, then the page is
    /// written in the layout it was prepared for. False when the page could not be written
    /// whole; the reason has gone to the sink.
    bool Append(const PreparedPage& page);
    /// Pages that Append wrote whole since Create.
    int PagesWritten() const;
    /// Writes out what the file still holds in memory, the last page's directory among it.
    /// Closing would do the same but cannot say whether it worked. False when it could not be
    /// written (the library has said why); the file is then incomplete.
    bool Finish();
    /// Closes the file; a file not finished may be incomplete.
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace marvane
