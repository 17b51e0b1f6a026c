// The page writer through real files: row packing, page size, and the tags carried over.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tiffio/PagePrepare.h"
#include "tiffio/tests/DamagedFiles.h"
#include "tiffio/tests/HostileFiles.h"
#include "tiffio/tests/TiffTestFiles.h"

namespace marvane {
namespace {

using testfiles::FilledRaster;
using testfiles::PageDump;
using testfiles::PageSpec;
using testfiles::ReadTiff;
using testfiles::RecordingSink;
using testfiles::TempFolder;
using testfiles::WriteTiff;

// Pixels hold red in the lowest byte, then green, blue and alpha upwards, as libtiff's RGBA decode
// gives them, so black is three zero colour bytes under any alpha.
constexpr uint32_t kBlack = 0xFF000000u;  // opaque black: alpha plays no part

// Gives WritePage a tag list with a single entry, the compression, widened to uint32_t. Size,
// depth and photometric reach the writer through the layout and raster instead.
PageTags CompressionOnly(uint16_t compression) {
    PageTags tags;
    tags.tags.resize(1);
    tags.tags[0].tag = TIFFTAG_COMPRESSION;
    tags.tags[0].value = uint32_t{compression};
    return tags;
}

// Writes one raster with WritePage into a new file and reads the file back.
std::vector<PageDump> WriteOne(const TempFolder& folder, const PageLayout& layout,
                               const PageTags& tags, const PageRaster& raster,
                               RecordingSink& sink) {
    const std::string path = folder.File("out.tif");
    {
        // The handle lives in an inner scope so that the file is closed before ReadTiff opens it.
        // FinishOutput is not called here, and libtiff writes a directory that is still pending
        // when the file is closed.
        TiffHandle out = OpenTiff(path, "w", &sink);
        EXPECT_TRUE(out);
        OutputFileState state;
        EXPECT_TRUE(WritePage(out.get(), state, layout, tags, raster)) << sink.ErrorText();
        EXPECT_EQ(state.pagesWritten, 1);
    }
    return ReadTiff(path);
}

struct BilevelCase {
    uint16_t photometric;
    uint16_t writtenPhotometric;
    // Ten 1-bit pixels take two bytes, high bit first. Pixel 0 is bit 7 of the first byte and
    // pixel 9 is bit 6 of the second, so black as one gives 128, 64. Black as zero gives the
    // inverse, 127, 191, where the six unused low bits of the second byte are ones and so white.
    std::vector<uint8_t> rowWithBlackEnds;  // pixels 0 and 9 black
    std::vector<uint8_t> whiteRow;          // no black pixel (one pixel is red 0, green 0, blue 1)
};

class BilevelPacking : public ::testing::TestWithParam<BilevelCase> {};

TEST_P(BilevelPacking, BlackBitsFollowThePhotometricAndPaddingIsWhite) {
    const BilevelCase& c = GetParam();
    TempFolder folder;
    PageRaster raster = FilledRaster(10, 2, kWhitePixel);
    raster.pixels[0] = kBlack;
    raster.pixels[9] = kBlack;
    // Index 10 + 4 is column 4 of the second row. A brightness threshold would turn this nearly
    // black pixel black and change the expected whiteRow, so the case pins the rule that only
    // exact zero colour counts as black.
    raster.pixels[10 + 4] = 0xFF010000u;  // blue 1: not black, so white
    RecordingSink sink;
    // The layout says 40 by 40 while the raster is 10 by 2, so the size checks below pass only if
    // the written size comes from the raster.
    const auto pages = WriteOne(folder, {40, 40, 1, 1, c.photometric, 0},
                                CompressionOnly(COMPRESSION_NONE), raster, sink);
    ASSERT_EQ(pages.size(), 1u);
    const PageDump& page = pages[0];
    EXPECT_EQ(page.width, 10u);
    EXPECT_EQ(page.height, 2u);  // exactly the raster's two rows, the top one first
    EXPECT_EQ(page.bitsPerSample, 1);
    EXPECT_EQ(page.photometric, c.writtenPhotometric);
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[0], c.rowWithBlackEnds);
    EXPECT_EQ(page.rows[1], c.whiteRow);
    EXPECT_TRUE(sink.errors.empty()) << sink.ErrorText();
}

INSTANTIATE_TEST_SUITE_P(
    Photometric, BilevelPacking,
    ::testing::Values(
        BilevelCase{PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISWHITE, {128, 64}, {0, 0}},
        BilevelCase{PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_MINISBLACK, {127, 191}, {255, 255}},
        // A 1-bit palette page takes the black-is-zero packing and says so.
        BilevelCase{PHOTOMETRIC_PALETTE, PHOTOMETRIC_MINISBLACK, {127, 191}, {255, 255}}),
    [](const auto& param) { return "Photometric" + std::to_string(param.param.photometric); });

TEST(WritePage, RgbRowsCarryRedGreenBlueAndDropAlpha) {
    TempFolder folder;
    PageRaster raster = FilledRaster(3, 2, kWhitePixel);
    // Read from the low byte up, 0x00030201 is red 1, green 2, blue 3, and 0x56102030 is 0x30,
    // 0x20, 0x10. The alphas differ from pixel to pixel, so blending or premultiplying by alpha
    // would change the expected bytes; even alpha 0 keeps its colour.
    raster.pixels = {0x00030201u, 0x80060504u, 0xFF090807u,  // top row, alphas 0, 128, 255
                     0x12000000u, 0x34FFFFFFu, 0x56102030u};
    RecordingSink sink;
    const auto pages = WriteOne(folder, {50, 60, 8, 3, PHOTOMETRIC_RGB, 0},
                                CompressionOnly(COMPRESSION_NONE), raster, sink);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].samplesPerPixel, 3);
    EXPECT_EQ(pages[0].bitsPerSample, 8);
    ASSERT_EQ(pages[0].rows.size(), 2u);
    EXPECT_EQ(pages[0].rows[0], (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(pages[0].rows[1], (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 0x30, 0x20, 0x10}));
}

// The input page's descriptive tags reach the output page; its size is the raster's.
struct CarriedCase {
    const char* name;
    uint16_t bitsPerSample;
    uint16_t samplesPerPixel;
    uint16_t photometric;
    uint16_t compression;
};

class CarriedTags : public ::testing::TestWithParam<CarriedCase> {};

TEST_P(CarriedTags, DescriptionResolutionAndCompressionStay) {
    const CarriedCase& c = GetParam();
    TempFolder folder;
    PageSpec spec;
    spec.width = 40;
    spec.height = 30;
    spec.bitsPerSample = c.bitsPerSample;
    spec.samplesPerPixel = c.samplesPerPixel;
    spec.photometric = c.photometric;
    spec.compression = c.compression;
    // Forty 1-bit pixels pack into 5 bytes; at 8 bits a row is 40 bytes for grey and 120 for RGB.
    const size_t rowBytes = c.bitsPerSample == 1 ? 5 : size_t{40} * c.samplesPerPixel;
    spec.rows.assign(30, std::vector<uint8_t>(rowBytes, 0x5A));
    // WriteTiff calls this before it writes the rows, so the tags land in the same directory as
    // the page. The resolutions are passed as doubles but read back through float pointers, as
    // libtiff expects; 200.5 and 300.25 are exact in both types.
    spec.moreTags = [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, "abc");
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.5);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.25);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_SOFTWARE, "scanner 2.0");
    };
    const std::string input = folder.File("in.tif");
    WriteTiff(input, {spec});

    // Both sinks are declared outside the scope that holds the handles, so they outlive them and
    // also collect whatever libtiff reports while closing. They are checked only after that.
    RecordingSink inSink;
    RecordingSink outSink;
    const std::string output = folder.File("out.tif");
    {
        TiffHandle in = OpenTiff(input, "r", &inSink);
        TiffHandle out = OpenTiff(output, "w", &outSink);
        ASSERT_TRUE(in && out);
        PageLayout layout;
        PageTags tags;
        PageRaster decoded;
        ASSERT_TRUE(ReadPage(in.get(), layout, tags, decoded));
        // Strings that TIFFGetField returns belong to the open TIFF. Closing the input first means
        // the captured tags must hold their own copies for the description and software text to
        // survive.
        in.reset();  // the writer needs nothing of the input any more
        OutputFileState state;
        // A 21 by 11 raster replaces the decoded 40 by 30 page, so a size copied from the input's
        // tags would fail the checks below.
        ASSERT_TRUE(WritePage(out.get(), state, layout, tags, FilledRaster(21, 11, kWhitePixel)));
    }
    EXPECT_TRUE(inSink.errors.empty() && outSink.errors.empty())
        << inSink.ErrorText() << outSink.ErrorText();
    EXPECT_TRUE(outSink.warnings.empty());

    TiffHandle check = OpenTiff(output, "r", nullptr);
    ASSERT_TRUE(check);
    TIFF* tif = check.get();
    uint32_t width = 0, length = 0;
    uint16_t compression = 0, unit = 0;
    float xres = 0, yres = 0;
    // Points into memory owned by the check handle, so it is valid only while that handle stays
    // open on this directory.
    const char* text = nullptr;
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length));
    EXPECT_EQ(width, 21u);
    EXPECT_EQ(length, 11u);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression));
    EXPECT_EQ(compression, c.compression);
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &text));
    EXPECT_STREQ(text, "abc");
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_SOFTWARE, &text));
    EXPECT_STREQ(text, "scanner 2.0");
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres));
    EXPECT_FLOAT_EQ(xres, 200.5f);
    EXPECT_FLOAT_EQ(yres, 300.25f);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit));
    EXPECT_EQ(unit, RESUNIT_INCH);
    EXPECT_FALSE(TIFFGetField(tif, TIFFTAG_DOCUMENTNAME, &text));  // the input had none
    EXPECT_FALSE(TIFFReadDirectory(tif));                          // one page, no empty one
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CarriedTags,
    ::testing::Values(
        CarriedCase{"BilevelGroup4", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4},
        CarriedCase{"RgbLzw", 8, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW},
        CarriedCase{"GreyPackBits", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS}),
    [](const auto& param) { return std::string(param.param.name); });

// An output that takes only its first bytes, as a full disk would.
struct LimitedFile {
    std::vector<uint8_t> bytes;
    // The highest end offset a write may reach, not a count of bytes written: rewriting earlier
    // bytes uses up nothing.
    size_t limit = 0;
    size_t position = 0;
};

tmsize_t NoRead(thandle_t, void*, tmsize_t) { return 0; }
// Refuses a write whole when it would end past the limit, leaving bytes and position unchanged.
// With limit 4096 and position 4000, 96 bytes succeed and 97 return -1, which libtiff treats as a
// failed write.
tmsize_t LimitedWrite(thandle_t handle, void* data, tmsize_t size) {
    auto* file = static_cast<LimitedFile*>(handle);
    if (file->position + static_cast<size_t>(size) > file->limit) return -1;
    // Grows the buffer only when the write passes its end, so overwriting keeps the size and a gap
    // left by a seek is filled with zeros.
    if (file->bytes.size() < file->position + size) file->bytes.resize(file->position + size);
    std::memcpy(file->bytes.data() + file->position, data, static_cast<size_t>(size));
    file->position += static_cast<size_t>(size);
    return size;
}
// Seeking past the end or the limit succeeds, and only a later write there can fail. toff_t is
// unsigned, so a negative offset arrives wrapped and the addition wraps it back.
toff_t LimitedSeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<LimitedFile*>(handle);
    if (whence == SEEK_SET) file->position = offset;
    if (whence == SEEK_CUR) file->position += offset;
    if (whence == SEEK_END) file->position = file->bytes.size() + offset;
    return file->position;
}
// The LimitedFile belongs to the test, so closing has nothing to release.
int NoClose(thandle_t) { return 0; }
toff_t LimitedSize(thandle_t handle) { return static_cast<LimitedFile*>(handle)->bytes.size(); }
// Returning 0 tells libtiff that no memory mapping is available.
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

// Counts through the user pointer given with the handler. Returning 1 marks the error as handled,
// so libtiff does not pass it on to its global handlers as well.
int CountError(TIFF*, void* count, const char*, const char*, va_list) {
    ++*static_cast<int*>(count);
    return 1;
}

TEST(WritePage, FailedRowIsReportedOnceAndEndsThePage) {
    LimitedFile file;
    file.limit = 4096;  // far less than the page's 60000 bytes
    int errors = 0;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, CountError, &errors);
    // libtiff keeps the addresses of file and errors until TIFFClose, so both must outlive out.
    // The options object is needed only during the open call and can be freed right after it.
    TIFF* out = TIFFClientOpenExt("full.tif", "w", &file, NoRead, LimitedWrite, LimitedSeek,
                                  NoClose, LimitedSize, NoMap, NoUnmap, options);
    TIFFOpenOptionsFree(options);
    ASSERT_TRUE(out);
    OutputFileState state;
    // Noise makes LZW write more than the page's own size, so the strip's buffer fills and
    // the library writes it out in the middle of the page.
    PageRaster noise = FilledRaster(300, 200, 0);
    // A fixed seed and wrapping 32-bit arithmetic give the same noise on every run. The grey value
    // is taken from the top eight bits because the low bits of such a generator repeat after short
    // periods.
    uint32_t state32 = 12345;
    for (uint32_t& p : noise.pixels) {
        state32 = state32 * 1103515245u + 12345u;
        const uint32_t grey = state32 >> 24;
        p = 0xFF000000u | grey << 16 | grey << 8 | grey;
    }
    EXPECT_FALSE(WritePage(out, state, {300, 200, 8, 1, PHOTOMETRIC_MINISBLACK, 0},
                           CompressionOnly(COMPRESSION_LZW), noise));
    EXPECT_GE(errors, 1);
    // One failure may be reported at more than one level, hence two; carrying on through the
    // remaining rows of the 200 could add an error for each. The count is checked before
    // TIFFClose, which may try to write again.
    EXPECT_LE(errors, 2);  // not one for every remaining row
    TIFFClose(out);
}

// A true result from WritePage does not mean the page is on disk: here the failure surfaces only
// in FinishOutput, so a caller has to check both.
TEST(FinishOutput, ReportsTheLastPageThatCouldNotBeWritten) {
    LimitedFile file;
    file.limit = 4096;
    int errors = 0;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, CountError, &errors);
    TIFF* out = TIFFClientOpenExt("full.tif", "w", &file, NoRead, LimitedWrite, LimitedSeek,
                                  NoClose, LimitedSize, NoMap, NoUnmap, options);
    TIFFOpenOptionsFree(options);
    ASSERT_TRUE(out);
    OutputFileState state;
    // The page's one strip is held in memory until its directory is written.
    EXPECT_TRUE(WritePage(out, state, {300, 200, 8, 1, PHOTOMETRIC_MINISBLACK, 0},
                          CompressionOnly(COMPRESSION_NONE), FilledRaster(300, 200, kWhitePixel)));
    // No error so far shows that the 60000 bytes have not yet met the 4096-byte limit, and that
    // the errors counted below come from FinishOutput.
    EXPECT_EQ(errors, 0);
    EXPECT_FALSE(FinishOutput(out, state));
    EXPECT_GE(errors, 1);
    TIFFClose(out);
}

TEST(CopyTags, IsCaptureFollowedByApply) {
    TempFolder folder;
    PageSpec spec;
    spec.width = 8;
    spec.height = 2;
    spec.bitsPerSample = 1;
    spec.photometric = PHOTOMETRIC_MINISWHITE;
    spec.compression = COMPRESSION_CCITTFAX4;
    // Eight 1-bit pixels fill exactly one byte per row.
    spec.rows.assign(2, {0x81});
    spec.moreTags = [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_PAGENAME, "front"); };
    WriteTiff(folder.File("in.tif"), {spec});
    TiffHandle in = OpenTiff(folder.File("in.tif"), "r", nullptr);
    TiffHandle out = OpenTiff(folder.File("out.tif"), "w", nullptr);
    ASSERT_TRUE(in && out);
    ASSERT_TRUE(CopyTags(in.get(), out.get()));
    uint16_t compression = 0;
    uint16_t photometric = 0;
    const char* name = nullptr;
    // These calls read the tags set on the open output in memory; no row or directory has been
    // written at this point.
    EXPECT_TRUE(TIFFGetField(out.get(), TIFFTAG_COMPRESSION, &compression));
    EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
    EXPECT_TRUE(TIFFGetField(out.get(), TIFFTAG_PHOTOMETRIC, &photometric));
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
    ASSERT_TRUE(TIFFGetField(out.get(), TIFFTAG_PAGENAME, &name));
    EXPECT_STREQ(name, "front");
}

// The size of the values this libtiff takes IPTC records in.
int Unit() {
    TempFolder folder;
    TiffHandle tif = OpenTiff(folder.File("unit.tif"), "w", nullptr);
    return TIFFDataWidth(TIFFFieldDataType(TIFFFieldWithTag(tif.get(), TIFFTAG_RICHTIFFIPTC)));
}

struct IptcCase {
    const char* name;
    const char* mode;  // the input's byte order, as TIFFOpen takes it
    uint16_t type;     // the type its entry declares
    uint32_t count;    // of values of that type
};

// IPTC records are a stream of bytes, however the writer typed their entry: they are carried as
// the input file stores them, in either byte order. A stream that is no whole number of 4-byte
// values is carried with zero bytes after it, and the page's message says so.
TEST(CarriedIptc, AreTheInputFilesOwnBytesWhateverTheirType) {
    const IptcCase cases[] = {
        {"long", "w", TIFF_LONG, 6},
        {"long, big-endian", "wb", TIFF_LONG, 6},
        {"short", "w", TIFF_SHORT, 12},
        {"short, big-endian", "wb", TIFF_SHORT, 12},
        {"byte", "w", TIFF_BYTE, 24},
        {"undefined", "wb", TIFF_UNDEFINED, 24},
        {"double", "w", TIFF_DOUBLE, 3},
        {"double, big-endian", "wb", TIFF_DOUBLE, 3},
        {"21 bytes", "w", TIFF_UNDEFINED, 21},
        // Records that cannot be read are left out, and the page's message says so.
        {"past the end of the file", "w", TIFF_UNDEFINED, 1 << 20},
        {"of a type no reader knows", "w", 99, 24},
    };
    // Two datasets: a record version and a caption, with bytes above 255 / 2 as SHORTs see them.
    const std::vector<uint8_t> records = {0x1c, 0x02, 0x00, 0x00, 0x02, 0x00, 0x04, 0x1c,
                                          0x02, 0x78, 0x00, 0x0d, 'F',  0xc3, 0xa9, 'u',
                                          'i',  'l',  'l',  'e',  ' ',  0xff, 0x80, '!'};
    const int unit = Unit();
    for (const IptcCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        PageSpec spec;
        spec.width = 16;
        spec.height = 8;
        spec.rows.assign(8, std::vector<uint8_t>(16, 0xc0));
        spec.moreTags = [&](TIFF* tif) {
            // In the values this libtiff takes them in: bytes, or LONGs.
            TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, static_cast<uint32_t>(records.size() / unit),
                         records.data());
        };
        const std::string input = folder.File("in.tif");
        WriteTiff(input, {spec}, c.mode);
        damaged::TiffBytes file = damaged::TiffBytes::Read(input);
        file.Retype(TIFFTAG_RICHTIFFIPTC, c.type, c.count);
        ASSERT_TRUE(hostile::WriteBytes(input, file.bytes()));
        const bool unreadable = c.count == 1 << 20 || c.type == 99;
        std::vector<uint8_t> expected =
            unreadable ? std::vector<uint8_t>{} : file.EntryBytes(TIFFTAG_RICHTIFFIPTC);
        const bool padded = c.count == 21 && unit == 4;
        if (padded) expected.resize(24, 0);

        InputPages pages;
        RecordingSink sink;
        ASSERT_TRUE(pages.Open(input, &sink)) << sink.ErrorText();
        PreparedPage page;
        TiffMessageLog messages;
        const std::string output = folder.File("out.tif");
        ASSERT_TRUE(PreparePage(pages.Current(), BorderSettings{}, output, page, messages));
        {
            OutputPages out;
            ASSERT_TRUE(out.Create(output, &sink));
            ASSERT_TRUE(out.Append(page)) << sink.ErrorText();
            ASSERT_TRUE(out.Finish()) << sink.ErrorText();
        }
        EXPECT_EQ(damaged::TiffBytes::Read(output).EntryBytes(TIFFTAG_RICHTIFFIPTC), expected);
        std::string told;
        for (const TiffMessageLog::Message& m : messages.messages) told += m.text + "\n";
        EXPECT_EQ(told.find("Page 1: its IPTC records (21 bytes) are carried with 3 zero bytes "
                            "after them") != std::string::npos,
                  padded)
            << told;
        EXPECT_EQ(told.find("Page 1: its IPTC records ") != std::string::npos &&
                      told.find("; they are left out") != std::string::npos,
                  unreadable)
            << told;
    }
}

}  // namespace
}  // namespace marvane

namespace marvane {
namespace {

// Tells the program's own accounts apart from the library's reports.
class OwnAndLibrary : public TiffMessageSink {
public:
    void Report(const TiffReport& report) override {
        if (report.own)
            own.push_back(testfiles::ReportLine(report));
        else
            library.push_back(report.text);
    }
    std::vector<std::string> library;
    std::vector<std::string> own;
};

TEST(OwnReports, ReachTheFilesSinkAsTheProgramsOwnWordsNotTheLibrarys) {
    TempFolder folder;
    const std::string path = folder.File("empty.tif");
    OwnAndLibrary sink;
    TiffHandle out = OpenTiff(path, "w", &sink);
    ASSERT_TRUE(out);
    OutputFileState state;
    EXPECT_FALSE(WriteRasterPage(out.get(), state, OutputLayout{},
                                 CompressionOnly(COMPRESSION_NONE), PageRaster{}));
    EXPECT_TRUE(sink.library.empty());
    ASSERT_EQ(sink.own.size(), 1u);
    EXPECT_EQ(sink.own[0],
              "error " + path + ": A page without pixels cannot be written; it is left out");
    // A file without a sink, and one closed, tell no one.
    TiffHandle silent = OpenTiff(folder.File("silent.tif"), "w", nullptr);
    ASSERT_TRUE(silent);
    OwnError(silent.get(), "Page %d is unheard", 1);
    out.reset();
    EXPECT_EQ(sink.own.size(), 1u);
}

}  // namespace
}  // namespace marvane
