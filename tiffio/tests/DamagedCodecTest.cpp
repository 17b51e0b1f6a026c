// Damage is damage whatever the codec: a page whose data a decoder finds cut short, garbled or
// made up is neither cropped nor patched, whether the decoder said so with an error or only
// with a warning.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tiffio/PageFiles.h"
#include "tiffio/PagePrepare.h"
#include "tiffio/tests/DamagedFiles.h"
#include "tiffio/tests/HostileFiles.h"
#include "tiffio/tests/JpegTestFiles.h"
#include "tiffio/tests/TiffTestFiles.h"

namespace marvane {
namespace {

using damaged::TiffBytes;
using testfiles::RecordingSink;
using testfiles::TempFolder;

constexpr uint32_t kWidth = 200;
constexpr uint32_t kHeight = 256;
constexpr uint32_t kRowsPerStrip = 64;

// A generated scan written by our own writer in compression scheme, kRowsPerStrip rows a strip:
// 8-bit grey, or bilevel for the fax schemes.
TiffBytes WholePage(const TempFolder& folder, uint16_t scheme) {
    const bool fax = scheme == COMPRESSION_CCITTFAX3 || scheme == COMPRESSION_CCITTFAX4 ||
                     scheme == COMPRESSION_CCITTRLE;
    const PageRaster scan = testfiles::Scan(kWidth, kHeight, 3);
    testfiles::PageSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.bitsPerSample = fax ? 1 : 8;
    spec.photometric = fax ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    spec.compression = scheme;
    for (uint32_t y = 0; y < kHeight; ++y) {
        if (fax) {
            std::vector<uint8_t> row((kWidth + 7) / 8, 0);
            for (uint32_t x = 0; x < kWidth; ++x) {
                if (IsBlack(scan.at(y, x))) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
            spec.rows.push_back(row);
        } else {
            spec.rows.push_back(testfiles::ScanRow(scan, y, false));
        }
    }
    spec.moreTags = [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip); };
    const std::string path = folder.File("whole.tif");
    testfiles::WriteTiff(path, {spec});
    return TiffBytes::Read(path);
}

TiffBytes WholeJpeg(const TempFolder& folder, bool colour = true) {
    testfiles::JpegSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.colour = colour;
    spec.rowsPerStrip = kRowsPerStrip;
    const std::string path = folder.File("whole.tif");
    testfiles::WriteJpegTiff(path, spec, {3});
    return TiffBytes::Read(path);
}

// An old-style JPEG page: one strip holding a whole JPEG stream, tables and all, as our writer
// makes it when every strip carries its own tables.
std::vector<uint8_t> OldStyleJpegStream(const TempFolder& folder) {
    const PageRaster scan = testfiles::Scan(kWidth, kHeight, 3);
    testfiles::PageSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.compression = COMPRESSION_JPEG;
    for (uint32_t y = 0; y < kHeight; ++y) spec.rows.push_back(testfiles::ScanRow(scan, y, false));
    spec.moreTags = [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
    };
    const std::string path = folder.File("stream.tif");
    testfiles::WriteTiff(path, {spec});
    const TiffBytes whole = TiffBytes::Read(path);
    const auto from = whole.bytes().begin() + static_cast<std::ptrdiff_t>(whole.StripAt(0));
    return std::vector<uint8_t>(from, from + whole.StripBytes(0));
}

std::vector<uint8_t> OldStyleJpeg(const TempFolder& folder, size_t keptBytes) {
    std::vector<uint8_t> stream = OldStyleJpegStream(folder);
    stream.resize(std::min(stream.size(), keptBytes));
    hostile::HeaderPage page;
    page.width = kWidth;
    page.height = kHeight;
    page.compression = COMPRESSION_OJPEG;
    page.strips = {stream};
    return hostile::OnePageTiff(page);
}

struct CodecDamage {
    const char* name;
    std::function<std::vector<uint8_t>(const TempFolder&)> make;
    uint16_t scheme;  // 0: always there
    bool kept;        // copied through as stored; otherwise (JPEG strips) left out
};

void PrintTo(const CodecDamage& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> CutThirdStrip(const TempFolder& folder, uint16_t scheme) {
    TiffBytes file = scheme == COMPRESSION_JPEG ? WholeJpeg(folder) : WholePage(folder, scheme);
    file.CutStrip(2, file.StripBytes(2) / 2);
    return file.bytes();
}

const CodecDamage kCodecDamage[] = {
    {"JpegStripCutShort", [](const TempFolder& f) { return CutThirdStrip(f, COMPRESSION_JPEG); }, 0,
     false},
    {"JpegEntropyGarbled",
     [](const TempFolder& f) {
         TiffBytes file = WholeJpeg(f);
         file.GarbleStrip(2, 40);
         return file.bytes();
     },
     0, false},
    {"JpegTablesCutInHalf",
     [](const TempFolder& f) {
         TiffBytes file = WholeJpeg(f);
         file.SetCount(TIFFTAG_JPEGTABLES, file.Values(TIFFTAG_JPEGTABLES).size() / 2);
         return file.bytes();
     },
     0, false},
    {"JpegFinalStripCutShort",
     [](const TempFolder& f) {
         TiffBytes file = WholeJpeg(f, false);
         const uint32_t last = file.Strips() - 1;
         file.CutStrip(last, file.StripBytes(last) / 2);
         return file.bytes();
     },
     0, false},
    {"OldStyleJpegCutInHalf",
     [](const TempFolder& f) { return OldStyleJpeg(f, OldStyleJpegStream(f).size() / 2); },
     COMPRESSION_OJPEG, false},
    {"PackBitsRunOverrun",
     [](const TempFolder&) { return hostile::OnePageTiff(hostile::PackBitsOverrun()); }, 0, true},
    {"LzwStripCutShort", [](const TempFolder& f) { return CutThirdStrip(f, COMPRESSION_LZW); }, 0,
     true},
    {"DeflateStripCutShort",
     [](const TempFolder& f) { return CutThirdStrip(f, COMPRESSION_ADOBE_DEFLATE); }, 0, true},
    {"LzmaStripCutShort", [](const TempFolder& f) { return CutThirdStrip(f, COMPRESSION_LZMA); },
     COMPRESSION_LZMA, true},
    {"ZstdStripCutShort", [](const TempFolder& f) { return CutThirdStrip(f, COMPRESSION_ZSTD); },
     COMPRESSION_ZSTD, true},
    {"Group3StripCutShort",
     [](const TempFolder& f) { return CutThirdStrip(f, COMPRESSION_CCITTFAX3); }, 0, true},
    {"Group4StripCutShort",
     [](const TempFolder& f) { return CutThirdStrip(f, COMPRESSION_CCITTFAX4); }, 0, true},
};

class DamagedCodecs : public ::testing::TestWithParam<CodecDamage> {};

// Whether the decoder said so with an error or only with a warning, the page is damaged on
// both routes: never cropped, copied through as stored where its strips can be (their bytes
// kept), otherwise left out, and the page and the reason are named.
TEST_P(DamagedCodecs, MarkThePageDamaged) {
    const CodecDamage& c = GetParam();
    if (c.scheme != 0 && !TIFFIsCODECConfigured(c.scheme)) {
        GTEST_SKIP() << "this libtiff has no codec " << c.scheme;
    }
    TempFolder folder;
    const std::string input = folder.File("damaged.tif");
    ASSERT_TRUE(hostile::WriteBytes(input, c.make(folder)));
    for (const DecodeRoute route : {DecodeRoute::Fastest, DecodeRoute::Rgba}) {
        SCOPED_TRACE(route == DecodeRoute::Fastest ? "fastest route" : "raster route");
        RecordingSink inSink;
        InputPages pages;
        ASSERT_TRUE(pages.Open(input, &inSink)) << inSink.ErrorText();
        PreparedPage page;
        TiffMessageLog messages;
        PrepareOptions options;
        options.jpegBlocks = true;
        const bool ready = PreparePage(pages.Current(), BorderSettings{}, folder.File("out.tif"),
                                       page, messages, route, options);
        EXPECT_TRUE(page.damaged);
        EXPECT_EQ(ready, c.kept);
        EXPECT_FALSE(page.facts.jpegBlocks);
        ASSERT_FALSE(messages.messages.empty());
        const TiffMessageLog::Message& told = messages.messages.back();
        EXPECT_TRUE(told.error);
        EXPECT_EQ(told.text,
                  "Page 1 is damaged (" + page.problem + "); " +
                      (c.kept ? "it is copied through as it is stored" : "it is left out"));
        if (ready) {
            // The strips as stored, not a decoded and patched page.
            const TiffBytes stored = TiffBytes::Read(input);
            ASSERT_EQ(page.stored.strips.size(), stored.Strips());
            for (uint32_t s = 0; s < stored.Strips(); ++s) {
                const auto from =
                    stored.bytes().begin() + static_cast<std::ptrdiff_t>(stored.StripAt(s));
                EXPECT_TRUE(std::equal(from, from + stored.StripBytes(s),
                                       page.stored.strips[s].begin(), page.stored.strips[s].end()))
                    << "strip " << s;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, DamagedCodecs, ::testing::ValuesIn(kCodecDamage),
                         [](const ::testing::TestParamInfo<CodecDamage>& param) {
                             return param.param.name;
                         });

// A JPEG stream whose only fault is its missing end marker holds every block: the page is not
// damaged, and it is cropped on its blocks as a whole page is.
TEST(DamagedJpeg, AStreamMissingOnlyItsEndMarkerIsCroppedOnItsBlocks) {
    TempFolder folder;
    TiffBytes file = WholeJpeg(folder);
    for (uint32_t s = 0; s < file.Strips(); ++s) {
        const size_t end = file.StripAt(s) + file.StripBytes(s);
        ASSERT_EQ(file.At(end - 2), 0xFF);
        ASSERT_EQ(file.At(end - 1), 0xD9);
        file.CutStrip(s, file.StripBytes(s) - 2);
    }
    const std::string input = folder.File("no-end.tif");
    ASSERT_TRUE(hostile::WriteBytes(input, file.bytes()));
    RecordingSink inSink;
    InputPages pages;
    ASSERT_TRUE(pages.Open(input, &inSink)) << inSink.ErrorText();
    PreparedPage page;
    TiffMessageLog messages;
    PrepareOptions options;
    options.jpegBlocks = true;
    ASSERT_TRUE(PreparePage(pages.Current(), BorderSettings{}, folder.File("out.tif"), page,
                            messages, DecodeRoute::Fastest, options));
    EXPECT_FALSE(page.damaged) << page.problem;
    EXPECT_TRUE(page.facts.jpegBlocks) << page.facts.jpegReencoded;
    EXPECT_FALSE(page.stored.strips.empty());
}

// The one rule, word for word as the decoders say it: errors are always damage; warnings are
// when they say data was dropped, cut short or made up, and not otherwise.
TEST(DamageOf, KnowsTheDecodersWarnings) {
    struct Case {
        bool error;
        const char* text;
        DamageKind kind;
    };
    const Case cases[] = {
        {true, "Read error on strip 3; got 10 bytes, expected 4096", DamageKind::Failed},
        {true, "Not enough data at scanline 128 (short 12800 bytes)", DamageKind::Failed},
        {false, "Corrupt JPEG data: premature end of data segment", DamageKind::Dropped},
        {false, "Corrupt JPEG data: 12 extraneous bytes before marker 0xd9", DamageKind::Dropped},
        {false, "Corrupt JPEG data: bad Huffman code", DamageKind::Dropped},
        {false, "Corrupt JPEG data: bad ICC marker", DamageKind::None},
        {false, "Premature end of JPEG file", DamageKind::StreamEnded},
        {false, "Premature EOF at line 30 of strip 2 (x 0)", DamageKind::CutShort},
        {false, "Premature EOL at line 31 of strip 2 (got 194, expected 200)",
         DamageKind::CutShort},
        {false, "Line length mismatch at line 3 of strip 0 (got 210, expected 200)",
         DamageKind::MadeUp},
        {false, "Discarding 9 bytes to avoid buffer overrun", DamageKind::Dropped},
        {false, "Not enough data at scanline 7 (1 != 200)", DamageKind::CutShort},
        {false, "Decoded 100 bytes, whereas 200 requested", DamageKind::MadeUp},
        {false,
         "Deprecated and troublesome old-style JPEG compression mode, please convert to new-style "
         "JPEG compression and notify vendor of writing software",
         DamageKind::None},
        {false, "Unknown field with tag 65000 (0xfde8) encountered", DamageKind::None},
        {false, "Warning: unknown JFIF revision number 3.01", DamageKind::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DamageOf(c.error, c.text), c.kind) << c.text;
    }
}

// A report of the library is made into a value where it is heard: its reason in plain words
// from libtiff's own words (otherwise the words themselves), its damage, and whether it tells
// of a value left unread; the program's own accounts are their own reason and never damage by
// their words.
TEST(LibraryReport, SettlesWhatTheWordsMeanWhereTheyAreHeard) {
    struct Case {
        const char* module;
        const char* text;
        const char* reason;
        bool leftUnread;
    };
    const Case cases[] = {
        {"in/a.tif", "Not a TIFF or MDI file, bad magic number 0 (0x0)", "not a TIFF file", false},
        {"TIFFFetchDirectory", "Can not read TIFF directory count",
         "a page's directory cannot be read: the file is damaged or cut short", false},
        {"TIFFFillStrip", "Read error on strip 3; got 10 bytes, expected 4096",
         "a page's data is damaged or cut short", false},
        {"TIFFReadDirectory", "Unknown field with tag 33000 (0x80e8) encountered",
         "the file holds a tag this program does not know; the page is read without it", false},
        {"TIFFAppendToStrip", "Write error at scanline 0: No space left on device",
         "the disk is full", false},
        {"TIFFFetchNormalTag",
         "Requested memory size for tag ICC Profile (0x8773) is 52428800, which is more than "
         "the limit defined in open options",
         "Requested memory size for tag ICC Profile (0x8773) is 52428800, which is more than "
         "the limit defined in open options",
         true},
        {"JPEGLib", "Some words of its own", "Some words of its own", false},
    };
    for (const Case& c : cases) {
        const TiffReport report = LibraryReport(true, c.module, c.text);
        EXPECT_EQ(report.reason, c.reason) << c.text;
        EXPECT_EQ(report.valueLeftUnread, c.leftUnread) << c.text;
        EXPECT_EQ(report.damage, DamageKind::Failed) << c.text;
        EXPECT_FALSE(report.own);
    }
    // Words of ours that hold a decoder's warning are still no damage.
    const TiffReport own = OwnAccount(false, "in/a.tif", "Page 2 kept: Premature EOF", 1);
    EXPECT_TRUE(own.own);
    EXPECT_TRUE(own.moduleIsFile);
    EXPECT_EQ(own.page, 1);
    EXPECT_EQ(own.reason, own.text);
    EXPECT_EQ(own.damage, DamageKind::None);
}

}  // namespace
}  // namespace marvane
