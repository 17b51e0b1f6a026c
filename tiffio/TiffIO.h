// TIFF page input and output over libtiff: open files with per-file message delivery,
// decode a page into a top-down raster, write a cropped raster as an output page.
//
// A page goes through three stages that can be called one by one:
//   ReadPage (input handle) -> RemoveBorders (engine) -> WritePage (output handle only).
// ReadPage leaves nothing behind that refers to the input, so pages can be decoded on worker
// threads and written in order on another. PreparePage goes one step further for parallel
// runs: it finds a page by its place in the file, decodes, crops and encodes it with nothing
// but the file's name, and WritePreparedPage appends the encoded page to the output.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "tiffio/OutputLayout.h"
#include "tiffio/TagCopy.h"

namespace marvane {

/// Receives libtiff's error and warning reports for one open file.
class TiffMessageSink {
public:
    virtual ~TiffMessageSink() = default;
    /// module is libtiff's module (usually the file name); text is the formatted message.
    virtual void TiffError(const std::string& module, const std::string& text) = 0;
    virtual void TiffWarning(const std::string& module, const std::string& text) = 0;
};

/// Keeps libtiff's reports in the order they came, to be passed on later: a page prepared on
/// a worker thread has its reports delivered when the page's turn comes.
class TiffMessageLog : public TiffMessageSink {
public:
    struct Message {
        bool error = false;
        std::string module;
        std::string text;
    };

    void TiffError(const std::string& module, const std::string& text) override;
    void TiffWarning(const std::string& module, const std::string& text) override;

    /// Passes every report on to sink, in order (null: dropped).
    void ReplayTo(TiffMessageSink* sink) const;
    /// Passes every report on through tif's own handlers, as if tif had made it.
    void ReplayThrough(TIFF* tif) const;

    std::vector<Message> messages;
};

struct TiffCloser {
    void operator()(TIFF* tif) const;
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

/// Opens a TIFF file ("r" or "w" modes as TIFFOpen); its messages go to sink (null: dropped).
/// Returns an empty handle on failure (the reason has gone to the sink).
/// The sink must outlive the handle. libtiff's process-wide handlers are switched off on the
/// first call, so nothing is ever printed behind the caller's back.
TiffHandle OpenTiff(const std::string& path, const char* mode, TiffMessageSink* sink);

/// What the writer remembers about one output file between pages.
struct OutputFileState {
    int pagesWritten = 0;  ///< directories begun in the output so far
    /// The current directory holds a page that has not been written out yet; the next page
    /// writes it (TIFFWriteDirectory) before it begins its own, closing the file writes the last.
    bool pageInDirectory = false;
};

/// Reads the five layout tags of the input's current directory (ImageWidth, ImageLength,
/// BitsPerSample, SamplesPerPixel, PhotometricInterpretation) and its ExtraSamples count.
/// False when one of the five is not in the directory.
bool ReadPageLayout(TIFF* in, PageLayout& layout);

/// Reads the page at the input's current directory: its size and sample layout (PageLayout),
/// the tags to carry over (PageTags) and the pixels, decoded and turned top-down (PageRaster).
/// False when the page is to be left out: a missing size or layout tag (silently, as the page
/// then has no layout to write it in), a page too large to decode or to hold in memory, or one
/// that the library cannot decode. Every reason but the first is reported through the input
/// handle's message handler, with the file name as module.
bool ReadPage(TIFF* in, PageLayout& layout, PageTags& tags, PageRaster& raster);

/// Appends raster as the next page of out, in the layout that ChooseOutputLayout gives for the
/// input page, with tags carried over by ApplyTags. Does not need the input handle.
/// False when the page could not be written; the reason has gone to out's message handler.
/// When the rows could not all be written the page stays in the output, incomplete.
bool WritePage(TIFF* out, OutputFileState& state, const PageLayout& layout, const PageTags& tags,
               const PageRaster& raster);

/// Writes out the directory of the last page written. Closing the file would do the same but
/// cannot say whether it worked; call this first, and only then TIFFClose. False when the
/// directory could not be written (the library has said why through out's handler); the
/// output is then incomplete.
bool FinishOutput(TIFF* out, OutputFileState& state);

/// Carries the input page's tags over to the output's current directory: CaptureTags followed
/// by ApplyTags with the layout the page will be written in. False when the input page lacks
/// one of its five layout tags (nothing is set then).
bool CopyTags(TIFF* in, TIFF* out);

/// Decodes the input's current directory, removes its border and appends it to the output.
/// Returns false when the page was left out (missing tags, undecodable, out of memory) or
/// could not be written completely. Always decodes through the library's RGBA reading.
bool ProcessPage(TIFF* in, TIFF* out, int32_t pageIndex, const BorderSettings& settings,
                 OutputFileState& state, const EngineYield& yield = {});

/// Where a page lies: its file, the offset of its directory and its index among the file's
/// pages (0 for the first).
struct PageLocation {
    std::string path;
    uint64_t directoryOffset = 0;
    int32_t index = 0;
};

/// A page decoded, cropped and encoded in the layout it will have in the output, ready to be
/// appended to the output file.
struct PreparedPage {
    PageLayout layout;  ///< the input page's
    PageTags tags;      ///< the input page's, to be carried over
    /// The page's one strip as it goes into the file. Empty when the page's compression scheme
    /// cannot be encoded ahead (it sets tags of its own) or encoding it ahead failed: the
    /// cropped raster is then kept and written row by row, as WritePage does.
    std::vector<uint8_t> strip;
    uint32_t width = 0;   ///< of the written page
    uint32_t height = 0;
    PageRaster raster;    ///< only when strip is empty
    /// What the encoder reported; passed on through the output's handlers when written.
    TiffMessageLog encoderMessages;
};

/// How PreparePage decodes a page.
enum class DecodeRoute {
    Fastest,  ///< bilevel pages straight from their strips where that gives the same pixels
    Rgba,     ///< always through the library's RGBA reading
};

/// Reads the page at where (opening the file anew, so that pages of one file can be prepared
/// on several threads at once), removes its border and encodes it for an output whose name
/// is outputName. False when the page is left out, for the reasons ReadPage gives.
/// The library's reports on reading the file up to the page's directory are not repeated
/// (whoever found the directory has heard them); the reports on decoding the page go to
/// messages, those of the encoder to page.encoderMessages.
bool PreparePage(const PageLocation& where, const BorderSettings& settings,
                 const std::string& outputName, PreparedPage& page, TiffMessageLog& messages,
                 DecodeRoute route = DecodeRoute::Fastest);

/// Appends a prepared page to out, exactly as WritePage would write its raster. False when the
/// page could not be written; the reason has gone to out's message handler.
bool WritePreparedPage(TIFF* out, OutputFileState& state, const PreparedPage& page);

}  // namespace marvane
