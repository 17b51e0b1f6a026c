// A page made ready for its output away from the output file: found by its place in the input,
// decoded, cropped and encoded, so that pages can be prepared on several threads at once and
// appended to the output in order on another (OutputPages::Append).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Crop.h"
#include "engine/Engine.h"
#include "engine/Thumbnail.h"
#include "tiffio/OutputLayout.h"
#include "tiffio/PageTags.h"
#include "tiffio/TiffMessages.h"

namespace marvane {

/// What a page's directory says of how it is read and what reading it takes: read once, where
/// the page is found, and handed on with its place to where it is prepared.
struct PageDirectory {
    bool read = false;       ///< filled in; otherwise whoever prepares the page reads it itself
    bool hasLayout = false;  ///< the directory holds the layout tags without a default
    PageLayout layout;
    bool plainBilevel = false;  ///< its strips hold its black and white rows as they are
    /// Packing its decoded pixels writes its own samples again (bilevel, 8-bit grey or RGB).
    bool packingKeepsSamples = false;
    uint16_t compression = 1;
    uint64_t stripBytes = 0;     ///< one decoded strip (or tile)
    uint64_t largestStored = 0;  ///< the largest stored strip (or tile), at most the file
    uint64_t valueBytes = 0;     ///< the values of its tags, as stored
};

/// Where a page lies: its file, the offset of its directory and its index among the file's
/// pages (0 for the first), with what its directory says when whoever found it read that.
struct PageLocation {
    std::string path;
    uint64_t directoryOffset = 0;
    int32_t index = 0;
    PageDirectory directory;
};

/// What is known of a page once it is prepared: its size, its crop and how it was written. The
/// one record of these facts from the page's preparation to the review.
struct PageFacts {
    uint32_t width = 0;  ///< of the input page
    uint32_t height = 0;
    uint32_t writtenWidth = 0;  ///< of the page as written
    uint32_t writtenHeight = 0;
    /// The crop measured and written, in the input page's coordinates; guardedSides are the
    /// sides the content guard kept.
    CropDecision decision;
    /// A JPEG page cropped on its compressed blocks (into PreparedPage::stored; in a
    /// measuring-only run, one that would be), and the sides of decision.written moved out for
    /// the block grid (GuardSide bits).
    bool jpegBlocks = false;
    unsigned gridSides = 0;
    /// Why a JPEG page could not be cropped on its blocks and was decoded and encoded again,
    /// when PrepareOptions::jpegBlocks asked for it; empty otherwise.
    std::string jpegReencoded;
};

/// A page's strips as its input stores them, with the directory entries that say how to read
/// them, to be written into the output as they are.
struct StoredPage {
    std::vector<std::vector<uint8_t>> strips;  ///< in the input's strip order
    uint16_t compression = 1;
    uint16_t planarConfig = 1;
    uint32_t rowsPerStrip = 0;
    uint16_t orientation = 0;  ///< 0: none in the input
    uint16_t predictor = 0;    ///< 0: none in the input
    uint32_t faxOptions = 0;   ///< Group 3 or Group 4 options; 0: none
    std::vector<uint16_t> extraSampleTypes;
    std::vector<uint8_t> jpegTables;  ///< JPEG strips that leave their tables out share these
};

/// A page decoded, cropped and encoded in the layout it will have in the output, ready to be
/// appended to the output file.
struct PreparedPage {
    PageLayout layout;  ///< the input page's
    PageTags tags;      ///< the input page's, to be carried over
    /// The layout the page is written in, chosen once for the input page and the cropped size.
    OutputLayout written;
    /// The page's one strip as it goes into the file. Empty when the page's compression scheme
    /// cannot be encoded ahead (it sets tags of its own) or encoding it ahead failed: the
    /// cropped raster is then kept and written row by row.
    std::vector<uint8_t> strip;
    uint32_t width = 0;  ///< of the written page
    uint32_t height = 0;
    PageRaster raster;  ///< only when strip is empty
    /// What the encoder reported; passed on to the output's sink when the page is appended.
    TiffMessageLog encoderMessages;
    /// Decoding the page reported an error: it is neither cropped nor patched, but copied
    /// through as stored (stored.strips), or left out when that cannot be done.
    bool damaged = false;
    std::string problem;  ///< the library's first error on decoding the page, when damaged
    /// A damaged page, or one whose layout cannot be written again, as its input stores it; or
    /// a page cropped on its stored samples, encoded ahead. No strips: none of these.
    StoredPage stored;
    /// The page's layout cannot be written again faithfully: it is copied through whole, as
    /// stored (problem says why), and its input is never replaced by a file that holds it.
    bool keptWhole = false;
    /// The page's crop and how it was written: the record of the page that the run's listeners
    /// and the review get as it is (PageRecord), complete once the page is prepared.
    PageFacts facts;
    /// The input page scaled down, when PrepareOptions asked for one.
    Thumbnail thumbnail;
    /// A larger picture of the page, when PrepareOptions::previewFor asked for one.
    Thumbnail preview;
};

/// What PreparePage does besides removing the border.
struct PrepareOptions {
    /// The measuring rules alone, each side cut exactly as measured; otherwise each side is cut
    /// at the inner edge of the border the engine finds, never into page content.
    bool exact = false;
    /// Pack every page into 1-bit or 8-bit grey or RGB rows from its decoded pixels, as the
    /// measuring rules describe; otherwise a page is cropped on its stored samples and keeps
    /// its own layout.
    bool packRows = false;
    /// The longer side of the thumbnail made from the decoded input page; 0 makes none.
    uint32_t thumbnailWidth = 0;
    /// The longer side of a larger picture, made as well for the pages previewFor picks from
    /// their decision and their size in pixels; 0 (or no previewFor) makes none.
    uint32_t previewSize = 0;
    std::function<bool(const CropDecision&, uint32_t width, uint32_t height)> previewFor;
    /// Decide the crop only: the page is neither cropped nor encoded (width, height and
    /// decision are set; strip and raster stay empty), for a run that writes nothing.
    bool measureOnly = false;
    /// Crop JPEG pages on their compressed blocks, without decoding and encoding them again,
    /// where that can be done: their left and top move out to the block grid and they get no
    /// white last row. Pages that cannot be are written like any other, with a warning.
    bool jpegBlocks = false;
    /// A rectangle a person chose for the page, in its own pixels: the page is measured as
    /// always (for the record), then cropped to exactly this rectangle, without the white last
    /// row (a JPEG page cropped on its blocks still moves out to their grid). Ignored, with a
    /// warning, when it does not lie inside the page.
    std::optional<CropRect> written;
};

/// The most memory a prepared page takes until it is written into its output: its encoded or
/// stored strips, the copies of its tags' values the output makes and a fixed share for the
/// library; UINT64_MAX for a page kept as its cropped pixels, which are encoded only as they
/// are written (what its share counted all along).
uint64_t PreparedPageBytes(const PreparedPage& page);

/// Lets go of a page once it is written, its strips kept for the pages after it.
void LetGoOfPreparedPage(PreparedPage& page);

/// How PreparePage decodes a page.
enum class DecodeRoute {
    Fastest,  ///< bilevel pages straight from their strips where that gives the same pixels
    Rgba,     ///< always through the library's RGBA reading
};

/// The most memory, in bytes, that preparing a page of this layout takes at once, from its
/// directory alone: its decoded pixels, the engine's share as the engine tells it
/// (MeasureWorkingBytes), the cropped page and the encoded output, whichever of them are held
/// together, on whichever route the page takes (packed rows, or its stored samples in its own
/// layout). bilevel: the page goes the bilevel route (plain bilevel strips); stripBytes: one
/// decoded strip, which the library holds while it decodes; encodedAhead: its compression is
/// encoded ahead, straight from the decoded pixels, so that no cropped copy of them is made;
/// packed: the page is never cropped on its stored samples (packing writes them again).
/// Saturates at UINT64_MAX instead of overflowing.
uint64_t PageWorkingBytes(const PageLayout& layout, bool bilevel, uint64_t stripBytes,
                          bool encodedAhead = false, bool packed = false);

/// Reads the page at where (opening the file anew, so that pages of one file can be prepared
/// on several threads at once), removes its border and encodes it for an output whose name
/// is outputName. False when the page is left out: a missing size or layout tag (silently), a
/// page too large to decode or to hold in memory, one that runs out of memory on the way, or a
/// damaged page that cannot be copied through.
/// A page whose decoding reports an error (a strip cut short, an unknown compression, a corrupt
/// strip) is damaged: it is neither cropped nor patched; page.stored then holds its strips as
/// stored, to be written as they are, and messages end with one error naming the page and the
/// library's reason.
/// Unless options.packRows, a page that packing would change (more or fewer than 8 bits, extra
/// samples, palette, CMYK, YCbCr, floats, separate planes) is measured on its decoded pixels
/// and cropped on its stored samples, in its own layout (page.stored, encoded ahead); one whose
/// layout cannot be written again faithfully is kept whole (keptWhole), with an error naming
/// the page and the reason. JPEG pages are written from their decoded pixels.
/// The library's reports on reading the file up to the page's directory are not repeated
/// (whoever found the directory has heard them); the reports on decoding the page go to
/// messages, those of the encoder to page.encoderMessages.
bool PreparePage(const PageLocation& where, const BorderSettings& settings,
                 const std::string& outputName, PreparedPage& page, TiffMessageLog& messages,
                 DecodeRoute route = DecodeRoute::Fastest, const PrepareOptions& options = {});

}  // namespace marvane
