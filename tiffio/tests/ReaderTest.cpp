// Opening files, reading pages, and the page loop: which pages reach the output, in which
// directories, and what the user is told about the others.
#include "tiffio/tests/TiffTestFiles.h"

namespace marvane {
namespace {

using testfiles::PageSpec;
using testfiles::ProcessAllPages;
using testfiles::ReadTiff;
using testfiles::RecordingSink;
using testfiles::TempFolder;
using testfiles::WriteTiff;

// A small 8-bit grey page whose every pixel tells its place; small enough that the engine
// hands it back unchanged.
PageSpec GreyPage(uint32_t width, uint32_t height, uint8_t base) {
    // Callers keep these pages tiny, at most 30 by 12 among the tests here, and PageSpec's own
    // defaults supply the fields not set below.
    PageSpec spec;
    spec.width = width;
    spec.height = height;
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> row(width);
        // One column to the right adds 1 and one row down adds 7, so a shift of a single pixel or
        // row changes the values. With base 50, row 2, column 3 holds 50 + 14 + 3 = 67. The
        // largest value among the pages used here is 50 + 77 + 29 = 156, so the cast to eight bits
        // loses nothing.
        for (uint32_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(base + y * 7 + x);
        spec.rows.push_back(row);
    }
    return spec;
}

// Builds a page whose rows are packed at one bit per pixel although its spec names no depth, so
// the rows make sense only to a reader that falls back to one bit.
PageSpec WithoutBitsPerSample(uint32_t width, uint32_t height) {
    PageSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bitsPerSample = 0;  // the library would assume 1 bit
    spec.photometric = PHOTOMETRIC_MINISWHITE;
    // Rounds the width up to whole bytes: 16 pixels take (16 + 7) / 8 = 2 bytes. Each 0x0F byte is
    // four 0 bits, then four 1 bits, which min-is-white shows as four white and four black pixels.
    spec.rows.assign(height, std::vector<uint8_t>((width + 7) / 8, 0x0F));
    return spec;
}

TEST(OpenTiff, MessagesGoToTheFilesOwnSinkAndNowhereElse) {
    TempFolder folder;
    const std::string notTiff = folder.File("notes.tif");
    FILE* f = std::fopen(notTiff.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("these are not the bytes of a TIFF file\n", f);
    std::fclose(f);
    const std::string missing = folder.File("missing.tif");

    // Each open gets a sink of its own, so a message that lands in the wrong one upsets a count
    // below.
    RecordingSink first;
    RecordingSink second;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenTiff(notTiff, "r", &first));
    EXPECT_FALSE(OpenTiff(missing, "r", &second));
    EXPECT_FALSE(OpenTiff(notTiff, "r", nullptr));  // dropped, not printed
    // The capture began before the first open. libtiff's default handlers print to stderr, so a
    // message that slipped past the per-file sinks would show up here.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // The size is asserted, not merely expected, because the next lines index errors[0].
    ASSERT_EQ(first.errors.size(), 1u);
    EXPECT_EQ(first.errors[0].module, notTiff);
    EXPECT_NE(first.errors[0].text.find("Not a TIFF"), std::string::npos) << first.ErrorText();
    ASSERT_EQ(second.errors.size(), 1u);
    EXPECT_NE(second.errors[0].text.find(missing), std::string::npos) << second.ErrorText();
}

TEST(ReadPage, BilevelPageComesTopRowFirstWithBlackAndWhite) {
    TempFolder folder;
    PageSpec spec;
    spec.width = 16;
    spec.height = 3;
    spec.bitsPerSample = 1;
    spec.photometric = PHOTOMETRIC_MINISWHITE;  // a 1 bit is black
    spec.compression = COMPRESSION_CCITTFAX4;
    // The highest bit is the leftmost pixel: 0x80 0x01 sets columns 0 and 15 and nothing between.
    // The rows are one mixed, one all white and one all black, so a flipped row order or inverted
    // polarity fails.
    spec.rows = {{0x80, 0x01}, {0x00, 0x00}, {0xFF, 0xFF}};
    WriteTiff(folder.File("in.tif"), {spec});

    RecordingSink sink;
    TiffHandle in = OpenTiff(folder.File("in.tif"), "r", &sink);
    ASSERT_TRUE(in);
    PageLayout layout;
    PageTags tags;
    PageRaster raster;
    ASSERT_TRUE(ReadPage(in.get(), layout, tags, raster)) << sink.ErrorText();
    EXPECT_EQ(layout.width, 16u);
    EXPECT_EQ(layout.height, 3u);
    EXPECT_EQ(layout.bitsPerSample, 1);
    EXPECT_EQ(layout.samplesPerPixel, 1);
    EXPECT_EQ(layout.photometric, PHOTOMETRIC_MINISWHITE);
    // A raster of another size would make the at() calls below read outside it, hence ASSERT.
    ASSERT_EQ(raster.width, 16u);
    ASSERT_EQ(raster.height, 3u);
    for (uint32_t x = 0; x < 16; ++x) {
        const bool black = x == 0 || x == 15;
        // 0xFF000000 is opaque black: the alpha byte is full and the three colour bytes are zero.
        EXPECT_EQ(raster.at(0, x), black ? 0xFF000000u : kWhitePixel) << "x " << x;
        EXPECT_EQ(raster.at(1, x), kWhitePixel);
        EXPECT_EQ(raster.at(2, x), 0xFF000000u);
    }
    const TagValue* compression = tags.Find(TIFFTAG_COMPRESSION);
    ASSERT_TRUE(compression);
    // The tag is looked up in the type the capture stores, uint32_t, although libtiff hands out
    // compression as 16 bits; std::get throws if the value holds another type.
    EXPECT_EQ(std::get<uint32_t>(*compression), uint32_t{COMPRESSION_CCITTFAX4});
}

TEST(ProcessPage, EveryPageInOrderOneDirectoryEach) {
    TempFolder folder;
    // The three widths and bases differ, so pages that are swapped, repeated or merged cannot pass
    // the comparison.
    WriteTiff(folder.File("in.tif"),
              {GreyPage(20, 10, 0), GreyPage(30, 12, 50), GreyPage(25, 8, 100)});
    RecordingSink inSink, outSink;
    EXPECT_EQ(ProcessAllPages(folder.File("in.tif"), folder.File("out.tif"), inSink, outSink), 3);
    // Both files are read back through the same helper, so the comparison is between two decoded
    // files and does not depend on how PageSpec lays out its rows.
    const auto in = ReadTiff(folder.File("in.tif"));
    const auto out = ReadTiff(folder.File("out.tif"));
    ASSERT_EQ(out.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i].width, in[i].width);
        EXPECT_EQ(out[i].height, in[i].height);
        EXPECT_EQ(out[i].rows, in[i].rows) << "page " << i;
    }
    EXPECT_TRUE(inSink.errors.empty() && outSink.errors.empty());
}

// A bilevel page that leaves its depth to the default is read as the one bit it has.
TEST(ProcessPage, PageWithoutBitsPerSampleIsReadWithTheDefault) {
    TempFolder folder;
    WriteTiff(folder.File("in.tif"),
              {GreyPage(20, 10, 0), WithoutBitsPerSample(16, 4), GreyPage(25, 8, 100)});
    RecordingSink inSink, outSink;
    EXPECT_EQ(ProcessAllPages(folder.File("in.tif"), folder.File("out.tif"), inSink, outSink), 3);
    const auto in = ReadTiff(folder.File("in.tif"));
    const auto out = ReadTiff(folder.File("out.tif"));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].width, 20u);
    EXPECT_EQ(out[1].width, 16u);
    EXPECT_EQ(out[1].bitsPerSample, 1);
    // Bilevel rows are compared in their packed form, so the page must come out with the same bits
    // and not merely look the same.
    EXPECT_EQ(out[1].rows, in[1].rows);
    EXPECT_EQ(out[2].width, 25u);
    EXPECT_TRUE(inSink.errors.empty()) << inSink.ErrorText();
}

TEST(ProcessPage, SkippedFirstPageLeavesNoEmptyDirectoryInFront) {
    TempFolder folder;
    // Separated inks need four samples to be converted to RGB; one sample cannot be decoded.
    PageSpec inks = GreyPage(16, 4, 9);
    inks.photometric = PHOTOMETRIC_SEPARATED;
    WriteTiff(folder.File("in.tif"), {inks, GreyPage(30, 12, 50)});
    // Holds the surviving page alone. Read back, it gives the rows that the output's single page
    // must match.
    WriteTiff(folder.File("second.tif"), {GreyPage(30, 12, 50)});
    RecordingSink inSink, outSink;
    // The result counts pages written, so the undecodable first page leaves 1 and not 2.
    EXPECT_EQ(ProcessAllPages(folder.File("in.tif"), folder.File("out.tif"), inSink, outSink), 1);
    const auto second = ReadTiff(folder.File("second.tif"));
    const auto out = ReadTiff(folder.File("out.tif"));
    // A directory written for the skipped page would make this 2 and push the real page to index
    // 1.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].width, 30u);
    EXPECT_EQ(out[0].height, 12u);
    EXPECT_EQ(out[0].rows, second[0].rows);
    // The input's sink is not held to silence here, because the skipped page is reported there.
    EXPECT_TRUE(outSink.errors.empty()) << outSink.ErrorText();
}

TEST(ProcessPage, UndecodablePageIsLeftOutWithTheLibrarysReason) {
    TempFolder folder;
    // Separated inks need four samples to be converted to RGB; one sample cannot be decoded.
    PageSpec inks = GreyPage(12, 6, 9);
    inks.photometric = PHOTOMETRIC_SEPARATED;
    const std::string input = folder.File("in.tif");
    WriteTiff(input, {GreyPage(20, 10, 0), inks, GreyPage(25, 8, 100)});
    RecordingSink inSink, outSink;
    EXPECT_EQ(ProcessAllPages(input, folder.File("out.tif"), inSink, outSink), 2);
    const auto out = ReadTiff(folder.File("out.tif"));
    ASSERT_EQ(out.size(), 2u);
    // Widths 20 and 25 identify the first and third input pages, so the 12-wide page in the middle
    // is the one left out and the loop went on after it.
    EXPECT_EQ(out[0].width, 20u);
    EXPECT_EQ(out[1].width, 25u);
    ASSERT_EQ(inSink.errors.size(), 1u);
    // The module is the input's path, which tells the user which file the message is about.
    EXPECT_EQ(inSink.errors[0].module, input);
    // libtiff's RGBA reader opens its refusals with this word, so finding it shows that the
    // library's own reason was passed on.
    EXPECT_NE(inSink.errors[0].text.find("Sorry"), std::string::npos) << inSink.ErrorText();
}

TEST(ReadPage, PageTooLargeToDecodeIsRefusedBeforeAnythingIsAllocated) {
    TempFolder folder;
    // The directory claims 70000 x 70000 pixels (4.9 billion, 18 GiB of raster) and holds a
    // single byte of data.
    PageSpec huge;
    // 70000 x 70000 is 4,900,000,000, more than 32 bits hold. A 32-bit product would wrap to
    // 605,032,704, so the size has to be judged in 64 bits.
    huge.width = 70000;
    huge.height = 70000;
    huge.bitsPerSample = 1;
    huge.photometric = PHOTOMETRIC_MINISWHITE;
    huge.compression = COMPRESSION_CCITTFAX4;
    huge.rawStrip = {0x00};
    const std::string input = folder.File("in.tif");
    WriteTiff(input, {huge, GreyPage(20, 10, 0)});

    RecordingSink inSink, outSink;
    // The refusal costs only its own page: the small page behind it is still written, which gives
    // the 1.
    EXPECT_EQ(ProcessAllPages(input, folder.File("out.tif"), inSink, outSink), 1);
    ASSERT_FALSE(inSink.errors.empty());
    EXPECT_EQ(inSink.errors[0].module, input);
    // Messages number pages from 1, while libtiff numbers directories from 0.
    EXPECT_NE(inSink.errors[0].text.find("Page 1 is too large"), std::string::npos)
        << inSink.ErrorText();
    EXPECT_NE(inSink.errors[0].text.find("70000 x 70000"), std::string::npos);
    ASSERT_EQ(ReadTiff(folder.File("out.tif")).size(), 1u);
}

TEST(WritePage, OutputWithoutAnyPageHasNoDirectoryToWrite) {
    TempFolder folder;
    PageSpec inks = GreyPage(16, 4, 9);  // cannot be decoded
    inks.photometric = PHOTOMETRIC_SEPARATED;
    WriteTiff(folder.File("in.tif"), {inks});
    RecordingSink inSink, outSink;
    // With no page written there is nothing to read back, so the count of 0 and the silent output
    // sink are the whole check.
    EXPECT_EQ(ProcessAllPages(folder.File("in.tif"), folder.File("out.tif"), inSink, outSink), 0);
    EXPECT_TRUE(outSink.errors.empty()) << outSink.ErrorText();
}

}  // namespace
}  // namespace marvane
