// Inputs as a hostile user makes them: damaged page data, files cut short while they are read,
// FIFOs under TIFF names and headers that claim huge pages.
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

#include "tiffio/PageFiles.h"
#include "tiffio/PagePrepare.h"
#include "tiffio/tests/HostileFiles.h"
#include "tiffio/tests/TiffTestFiles.h"

namespace marvane {
namespace {

using hostile::HeaderPage;
using testfiles::RecordingSink;
using testfiles::TempFolder;

bool AnyMessageHas(const TiffMessageLog& log, const std::string& text) {
    for (const TiffMessageLog::Message& message : log.messages) {
        if (message.text.find(text) != std::string::npos) return true;
    }
    return false;
}

struct DamageCase {
    const char* name;
    HeaderPage (*make)();
    bool kept;  // copied through as stored; otherwise left out
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedPages : public ::testing::TestWithParam<DamageCase> {};

// Neither route crops or patches a page whose decoding reported an error: the page is kept
// exactly as stored (its strips read back byte for byte under the same compression), or left
// out when its strips cannot all be read, and the reports name the page and the reason.
void CheckDamaged(const HeaderPage& spec, bool kept) {
    TempFolder folder;
    const std::string input = folder.File("damaged.tif");
    ASSERT_TRUE(hostile::WriteBytes(input, hostile::OnePageTiff(spec)));

    for (const DecodeRoute route : {DecodeRoute::Fastest, DecodeRoute::Rgba}) {
        SCOPED_TRACE(route == DecodeRoute::Fastest ? "fastest route" : "raster route");
        RecordingSink inSink;
        InputPages pages;
        ASSERT_TRUE(pages.Open(input, &inSink)) << inSink.ErrorText();
        PreparedPage page;
        TiffMessageLog messages;
        const std::string output = folder.File("out.tif");
        const bool ready =
            PreparePage(pages.Current(), BorderSettings{}, output, page, messages, route);
        EXPECT_EQ(ready, kept);
        EXPECT_TRUE(page.damaged);
        EXPECT_FALSE(page.problem.empty());
        EXPECT_TRUE(AnyMessageHas(messages, "Page 1 is damaged (" + page.problem + ")"));
        if (!ready) continue;

        RecordingSink outSink;
        {
            OutputPages out;
            ASSERT_TRUE(out.Create(output, &outSink));
            ASSERT_TRUE(out.Append(page)) << outSink.ErrorText();
            ASSERT_TRUE(out.Finish()) << outSink.ErrorText();
        }
        EXPECT_TRUE(outSink.errors.empty()) << outSink.ErrorText();
        RecordingSink checkSink;
        TiffHandle check = OpenTiff(output, "r", &checkSink);
        ASSERT_TRUE(check);
        uint32_t width = 0, height = 0;
        uint16_t compression = 0;
        TIFFGetField(check.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(check.get(), TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(check.get(), TIFFTAG_COMPRESSION, &compression);
        EXPECT_EQ(width, spec.width);
        EXPECT_EQ(height, spec.height);
        EXPECT_EQ(compression, spec.compression);
        ASSERT_EQ(TIFFNumberOfStrips(check.get()), spec.strips.size());
        for (uint32_t s = 0; s < spec.strips.size(); ++s) {
            std::vector<uint8_t> strip(spec.strips[s].size() + 16);
            const tmsize_t got =
                TIFFReadRawStrip(check.get(), s, strip.data(), static_cast<tmsize_t>(strip.size()));
            ASSERT_EQ(got, static_cast<tmsize_t>(spec.strips[s].size()));
            strip.resize(static_cast<size_t>(got));
            EXPECT_TRUE(strip == spec.strips[s]) << "strip " << s;
        }
    }
}

TEST_P(DamagedPages, AreCopiedThroughAsStoredOrLeftOut) {
    CheckDamaged(GetParam().make(), GetParam().kept);
}

// A Group 4 strip that ends before its rows do: the decoder only warns and fills in the rest,
// but the page is damaged all the same.
TEST(DamagedGroup4, AStripCutShortIsDamagedThoughOnlyWarnedOf) {
    TempFolder folder;
    testfiles::PageSpec written;
    written.width = 433;
    written.height = 560;
    written.bitsPerSample = 1;
    written.photometric = PHOTOMETRIC_MINISWHITE;
    written.compression = COMPRESSION_CCITTFAX4;
    for (uint32_t y = 0; y < written.height; ++y) {
        std::vector<uint8_t> row((written.width + 7) / 8, 0);
        for (size_t x = 0; x < row.size(); ++x) row[x] = (x + y / 5) % 3 ? 0x00 : 0xF3;
        written.rows.push_back(row);
    }
    const std::string whole = folder.File("whole.tif");
    testfiles::WriteTiff(whole, {written});
    TiffHandle in = OpenTiff(whole, "r", nullptr);
    ASSERT_TRUE(in);
    std::vector<uint8_t> strip(static_cast<size_t>(TIFFRawStripSize(in.get(), 0)));
    ASSERT_GT(strip.size(), 200u);
    ASSERT_EQ(TIFFReadRawStrip(in.get(), 0, strip.data(), static_cast<tmsize_t>(strip.size())),
              static_cast<tmsize_t>(strip.size()));
    strip.resize(strip.size() / 2);

    HeaderPage spec;
    spec.width = written.width;
    spec.height = written.height;
    spec.bitsPerSample = 1;
    spec.photometric = PHOTOMETRIC_MINISWHITE;
    spec.compression = COMPRESSION_CCITTFAX4;
    spec.strips = {strip};
    CheckDamaged(spec, true);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, DamagedPages,
    ::testing::Values(DamageCase{"StripCutShort", hostile::StripCutShort, false},
                      DamageCase{"StripListShort", hostile::StripListShort, false},
                      DamageCase{"BilevelStripListShort", hostile::BilevelStripListShort, false},
                      DamageCase{"UnknownCompression", hostile::UnknownCompression, true},
                      DamageCase{"CorruptLzwStrip", hostile::CorruptLzwStrip, true},
                      DamageCase{"CorruptGroup4Strip", hostile::CorruptGroup4Strip, true}),
    [](const ::testing::TestParamInfo<DamageCase>& param) { return param.param.name; });

struct ChainCase {
    const char* name;
    hostile::ChainEnd end;
    uint32_t cutBytes;  // of the last page written
    int pagesListed;
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class BrokenChains : public ::testing::TestWithParam<ChainCase> {};

// A chain of pages that breaks (a next-page offset past the end, a loop, a file cut short
// before its last directory) ends the walk at the last page that can be read, with one error
// that names the file, that page and the library's reason; every page before it is whole.
TEST_P(BrokenChains, EndTheWalkWithTheLastPageReadAndTheReason) {
    const ChainCase& c = GetParam();
    TempFolder folder;
    std::vector<HeaderPage> specs(3);
    for (HeaderPage& spec : specs) spec.strips = hostile::GreyStrips(spec.width, spec.height, 64);
    specs.back().cutBytes = c.cutBytes;
    const std::string path = folder.File("chain.tif");
    ASSERT_TRUE(hostile::WriteBytes(path, hostile::PagesTiff(specs, c.end)));

    RecordingSink sink;
    InputPages pages;
    ASSERT_TRUE(pages.Open(path, &sink)) << sink.ErrorText();
    int listed = 0;
    do {
        ++listed;
        PreparedPage page;
        TiffMessageLog messages;
        EXPECT_TRUE(
            PreparePage(pages.Current(), BorderSettings{}, folder.File("out.tif"), page, messages))
            << "page " << listed;
        EXPECT_FALSE(page.damaged);
    } while (pages.Next());
    EXPECT_EQ(listed, c.pagesListed);
    const bool broken = c.end != hostile::ChainEnd::Whole || c.cutBytes > 0;
    EXPECT_EQ(pages.BrokenChain().empty(), !broken) << pages.BrokenChain();
    if (!broken) {
        EXPECT_TRUE(sink.errors.empty()) << sink.ErrorText();
        return;
    }
    ASSERT_EQ(sink.errors.size(), 1u) << sink.ErrorText();
    EXPECT_EQ(sink.errors[0].module, path);
    EXPECT_EQ(sink.errors[0].text, "The pages after page " + std::to_string(c.pagesListed) +
                                       " cannot be read (" + pages.BrokenChain() +
                                       "); they are left out");
}

// The last page's bytes: its directory of 10 entries (126 bytes), then its one strip of
// 64 x 64 grey.
constexpr uint32_t kLastPageBytes = 126 + 64 * 64;

INSTANTIATE_TEST_SUITE_P(
    Hostile, BrokenChains,
    ::testing::Values(
        ChainCase{"Whole", hostile::ChainEnd::Whole, 0, 3},
        ChainCase{"NextPagePastTheEnd", hostile::ChainEnd::PastEnd, 0, 3},
        ChainCase{"Loop", hostile::ChainEnd::Loop, 0, 3},
        ChainCase{"CutBeforeTheLastDirectory", hostile::ChainEnd::Whole, kLastPageBytes, 2},
        ChainCase{"CutInTheLastDirectory", hostile::ChainEnd::Whole, kLastPageBytes - 20, 2}),
    [](const ::testing::TestParamInfo<ChainCase>& param) { return param.param.name; });

struct DefaultCase {
    const char* name;
    bool withoutBits;
    bool withoutSamples;
};

void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

class DefaultTags : public ::testing::TestWithParam<DefaultCase> {};

// A bilevel page that leaves its depth or its samples to the TIFF defaults (one bit, one
// sample) is read as such by both routes and written as a bilevel page.
TEST_P(DefaultTags, AreReadAsTheirTiffDefaults) {
    TempFolder folder;
    HeaderPage spec = hostile::BilevelStripListShort();
    spec.listedOffsets = 0;
    spec.withoutBitsPerSample = GetParam().withoutBits;
    spec.withoutSamplesPerPixel = GetParam().withoutSamples;
    const std::string path = folder.File("defaults.tif");
    ASSERT_TRUE(hostile::WriteBytes(path, hostile::OnePageTiff(spec)));
    for (const DecodeRoute route : {DecodeRoute::Fastest, DecodeRoute::Rgba}) {
        SCOPED_TRACE(route == DecodeRoute::Fastest ? "fastest route" : "raster route");
        InputPages pages;
        RecordingSink sink;
        ASSERT_TRUE(pages.Open(path, &sink));
        PreparedPage page;
        TiffMessageLog messages;
        ASSERT_TRUE(PreparePage(pages.Current(), BorderSettings{}, folder.File("out.tif"), page,
                                messages, route));
        EXPECT_FALSE(page.damaged);
        EXPECT_EQ(page.layout.bitsPerSample, 1);
        EXPECT_EQ(page.layout.samplesPerPixel, 1);
        EXPECT_EQ(page.written.bitsPerSample, 1);
        EXPECT_EQ(page.written.samplesPerPixel, 1);
        OutputPages out;
        ASSERT_TRUE(out.Create(folder.File("out.tif"), &sink));
        ASSERT_TRUE(out.Append(page)) << sink.ErrorText();
        ASSERT_TRUE(out.Finish()) << sink.ErrorText();
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, DefaultTags,
                         ::testing::Values(DefaultCase{"WithoutBitsPerSample", true, false},
                                           DefaultCase{"WithoutSamplesPerPixel", false, true},
                                           DefaultCase{"WithoutBoth", true, true}),
                         [](const ::testing::TestParamInfo<DefaultCase>& param) {
                             return param.param.name;
                         });

// A file that shrinks after it was opened (a scanner still writing it) gives read errors, never
// a fault, through both ways a run opens its inputs.
TEST(TruncatedInput, ReadingPastTheNewEndIsAnError) {
    TempFolder folder;
    HeaderPage spec;
    spec.rowsPerStrip = 16;
    spec.strips = hostile::GreyStrips(spec.width, spec.height, 16);
    const std::vector<uint8_t> bytes = hostile::OnePageTiff(spec);
    const std::string path = folder.File("shrinking.tif");
    for (const bool atDirectory : {false, true}) {
        SCOPED_TRACE(atDirectory ? "opened at its directory" : "opened as a file");
        ASSERT_TRUE(hostile::WriteBytes(path, bytes));
        RecordingSink sink;
        TiffHandle in = atDirectory ? OpenAtDirectory(path, 8, &sink) : OpenTiff(path, "r", &sink);
        ASSERT_TRUE(in) << sink.ErrorText();
        ASSERT_EQ(truncate(path.c_str(), 300), 0);
        std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize(in.get())));
        EXPECT_EQ(
            TIFFReadEncodedStrip(in.get(), 3, strip.data(), static_cast<tmsize_t>(strip.size())),
            -1);
        EXPECT_FALSE(sink.errors.empty());
    }
}

// Opening a FIFO would wait for a writer that never comes; it is refused at once instead.
TEST(NonRegularInput, IsRefusedWithoutWaiting) {
    TempFolder folder;
    const std::string fifo = folder.File("x.tif");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    RecordingSink sink;
    EXPECT_FALSE(OpenTiff(fifo, "r", &sink));
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_NE(sink.errors[0].text.find("Not a regular file"), std::string::npos);
    EXPECT_FALSE(OpenAtDirectory(fifo, 8, nullptr));
    InputPages pages;
    EXPECT_FALSE(pages.Open(fifo, nullptr));
    EXPECT_FALSE(OpenTiff(folder.File(""), "r", nullptr));  // a folder
}

// The memory a page needs is known from its header alone, and counts what the page's work
// holds together: the count table for a bilevel page, the raster and its cropped copy for the
// others, or only the raster where the page is encoded ahead straight from it.
TEST(PageWorkingBytes, ComesFromTheHeaderAndCountsTheLargestParts) {
    TempFolder folder;
    const std::string path = folder.File("huge.tif");
    ASSERT_TRUE(hostile::WriteBytes(path, hostile::OnePageTiff(hostile::HugeGroup4())));
    InputPages pages;
    ASSERT_TRUE(pages.Open(path, nullptr));
    const uint64_t pixels = uint64_t{60000} * 60000;
    const uint64_t bilevel = pages.CurrentWorkingBytes();
    EXPECT_GT(bilevel, pixels + pixels / 4);  // the count table alone
    EXPECT_LT(bilevel, 2 * pixels);
    // Group 4 is encoded ahead: the raster and the encoding, no cropped copy.
    EXPECT_GT(pages.CurrentWorkingBytes(DecodeRoute::Rgba), 4 * pixels);
    EXPECT_LT(pages.CurrentWorkingBytes(DecodeRoute::Rgba), 8 * pixels);

    PageLayout letter;
    letter.width = 1700;
    letter.height = 2200;
    letter.bitsPerSample = 1;
    letter.samplesPerPixel = 1;
    EXPECT_LT(PageWorkingBytes(letter, true, 0), uint64_t{8} << 20);
    letter.bitsPerSample = 8;
    EXPECT_GT(PageWorkingBytes(letter, false, 0), 8 * uint64_t{1700} * 2200);
    EXPECT_LT(PageWorkingBytes(letter, false, 0, true), 8 * uint64_t{1700} * 2200);
    // 16-bit RGBA cropped on its stored samples: 8 bytes a pixel, held with its encoding.
    PageLayout deep = letter;
    deep.bitsPerSample = 16;
    deep.samplesPerPixel = 4;
    deep.extraSamples = 1;
    EXPECT_GT(PageWorkingBytes(deep, false, 0), 4 * 8 * uint64_t{1700} * 2200);

    PageLayout absurd = letter;
    absurd.width = absurd.height = UINT32_MAX;
    absurd.samplesPerPixel = 3;
    EXPECT_EQ(PageWorkingBytes(absurd, false, UINT64_MAX), UINT64_MAX);
}

// Large tags count as much as pixels: a page's estimate holds the copies of its tags' values
// that preparing and writing it hold at once, and its thumbnail's; the walk through the file
// leaves a value larger than it needs unread, without a word, while the page itself carries it.
TEST(PageWorkingBytes, CountsLargeTagsAndTheThumbnailAndTheWalkLeavesLargeValuesUnread) {
    TempFolder folder;
    const std::string path = folder.File("profiled.tif");
    const uint32_t profileBytes = 20u << 20;
    testfiles::PageSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.rows.assign(64, std::vector<uint8_t>(64, 0xE0));
    spec.moreTags = [&](TIFF* tif) {
        std::vector<uint8_t> profile(profileBytes, 0x5A);
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, profileBytes, profile.data());
    };
    testfiles::WriteTiff(path, {spec});

    RecordingSink sink;
    InputPages pages;
    ASSERT_TRUE(pages.Open(path, &sink));
    EXPECT_TRUE(sink.errors.empty()) << sink.ErrorText();
    EXPECT_TRUE(sink.warnings.empty()) << sink.warnings.front().text;
    const uint64_t estimate = pages.CurrentWorkingBytes();
    EXPECT_GE(estimate, uint64_t{4} * profileBytes);
    EXPECT_LT(estimate, uint64_t{5} * profileBytes);
    // The report's thumbnail and preview and their files: of a fixed size, whatever the page.
    const uint64_t withThumbnail = pages.CurrentWorkingBytes(DecodeRoute::Fastest, 200);
    EXPECT_GT(withThumbnail, estimate + 3 * 200 * 200 * 3);
    EXPECT_LT(withThumbnail, estimate + (uint64_t{4} << 20));
    const uint64_t withPreview = pages.CurrentWorkingBytes(DecodeRoute::Fastest, 200, 1000);
    EXPECT_GT(withPreview, withThumbnail + 3 * 1000 * 1000 * 3);
    EXPECT_LT(withPreview, withThumbnail + (uint64_t{16} << 20));

    PreparedPage page;
    TiffMessageLog messages;
    ASSERT_TRUE(
        PreparePage(pages.Current(), BorderSettings{}, folder.File("out.tif"), page, messages));
    const TagValue* profile = page.tags.Find(TIFFTAG_ICCPROFILE);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(std::get<std::vector<uint8_t>>(*profile).size(), profileBytes);
    EXPECT_FALSE(pages.Next());
    EXPECT_TRUE(sink.errors.empty()) << sink.ErrorText();
}

// A strip list too large for the walk's reading of values (over two million strips) is read
// whole all the same, for the first page of a file and for a later one alike.
TEST(InputPages, ReadsAStripListLargerThanTheLargestValueItReads) {
    HeaderPage small;
    small.strips = hostile::GreyStrips(small.width, small.height, small.height);
    HeaderPage tall;
    tall.width = 8;
    tall.height = 2100000;
    tall.bitsPerSample = 1;
    tall.photometric = 0;
    tall.rowsPerStrip = 1;
    tall.strips.assign(tall.height, std::vector<uint8_t>{0x81});
    TempFolder folder;
    const std::string path = folder.File("tall.tif");
    for (const bool tallFirst : {true, false}) {
        SCOPED_TRACE(tallFirst ? "the first page" : "the second page");
        ASSERT_TRUE(hostile::WriteBytes(path, tallFirst ? hostile::PagesTiff({tall, small})
                                                        : hostile::PagesTiff({small, tall})));
        RecordingSink sink;
        InputPages pages;
        ASSERT_TRUE(pages.Open(path, &sink)) << sink.ErrorText();
        EXPECT_TRUE(pages.Next());
        EXPECT_EQ(pages.Current().index, 1);
        EXPECT_GT(pages.CurrentWorkingBytes(), 0u);
        EXPECT_FALSE(pages.Next());
        EXPECT_TRUE(pages.BrokenChain().empty()) << pages.BrokenChain();
        EXPECT_TRUE(sink.errors.empty()) << sink.ErrorText();
    }
}

}  // namespace
}  // namespace marvane
