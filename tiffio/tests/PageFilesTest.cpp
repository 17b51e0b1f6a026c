// Input and output files page by page: what the run sees of libtiff.
#include <filesystem>

#include "tiffio/tests/SampleRows.h"

namespace marvane {
namespace {

using testfiles::Page;
using testfiles::ReadTiff;
using testfiles::RecordingSink;
using testfiles::TempFolder;
using testfiles::WriteTiff;

std::vector<std::string> Reports(const RecordingSink& sink) {
    std::vector<std::string> all;
    for (const auto& m : sink.errors) all.push_back("error " + m.module + ": " + m.text);
    for (const auto& m : sink.warnings) all.push_back("warning " + m.module + ": " + m.text);
    return all;
}

// The walk against libtiff's own: the same directories, and the same reports, in a whole file;
// in one whose last directory is cut off, one report that the pages after the last one read
// are left out, with the library's first reason.
TEST(InputPages, WalksTheDirectoriesAsTheLibraryDoes) {
    TempFolder folder;
    const std::string whole = folder.File("whole.tif");
    const std::string cut = folder.File("cut.tif");
    const auto page = Page(8, 1, PHOTOMETRIC_MINISBLACK);
    WriteTiff(whole, {page, page, page});
    std::filesystem::copy_file(whole, cut);
    // The last directory is written last; without its end it cannot be read.
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 20);

    for (const std::string& path : {whole, cut}) {
        SCOPED_TRACE(path);
        RecordingSink direct;
        std::vector<uint64_t> offsets;
        {
            TiffHandle tif = OpenTiff(path, "r", &direct);
            ASSERT_TRUE(tif);
            do {
                offsets.push_back(TIFFCurrentDirOffset(tif.get()));
            } while (TIFFReadDirectory(tif.get()));
        }
        RecordingSink walked;
        InputPages pages;
        ASSERT_TRUE(pages.Open(path, &walked));
        std::vector<uint64_t> found;
        int32_t index = 0;
        do {
            const PageLocation where = pages.Current();
            EXPECT_EQ(where.path, path);
            EXPECT_EQ(where.index, index++);
            found.push_back(where.directoryOffset);
        } while (pages.Next());
        EXPECT_FALSE(pages.IsOpen());
        EXPECT_FALSE(pages.Next());
        EXPECT_EQ(found, offsets);
        EXPECT_EQ(direct.errors.empty(), path == whole) << direct.ErrorText();
        if (path == whole) {
            EXPECT_EQ(Reports(walked), Reports(direct));
            EXPECT_EQ(pages.BrokenChain(), "");
            continue;
        }
        EXPECT_EQ(pages.BrokenChain(), "Can not read TIFF directory");
        EXPECT_EQ(Reports(walked),
                  std::vector<std::string>{"error " + path +
                                           ": The pages after page 2 cannot be read (Can not "
                                           "read TIFF directory); they are left out"});
    }
}

TEST(InputPages, FileThatIsNoTiffIsRefusedWithTheReason) {
    TempFolder folder;
    const std::string path = folder.File("notes.tif");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("these are not the bytes of a TIFF file\n", f);
    std::fclose(f);
    RecordingSink sink;
    InputPages pages;
    EXPECT_FALSE(pages.Open(path, &sink));
    EXPECT_FALSE(pages.IsOpen());
    EXPECT_FALSE(pages.Next());
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].module, path);
}

TEST(OutputPages, FileThatCannotBeCreatedIsRefusedWithTheReason) {
    TempFolder folder;
    RecordingSink sink;
    OutputPages out;
    EXPECT_FALSE(out.Create(folder.File("missing/out.tif"), &sink));
    EXPECT_FALSE(out.IsOpen());
    EXPECT_FALSE(out.Append(PreparedPage{}));
    EXPECT_FALSE(out.Finish());
    EXPECT_FALSE(sink.errors.empty());
}

// The encoder's reports of a page reach the output's sink when the page is appended, before
// anything the output says about the page itself.
TEST(OutputPages, AppendedPagesBringTheirEncodersReports) {
    TempFolder folder;
    const std::string input = folder.File("in.tif");
    const std::string output = folder.File("out.tif");
    WriteTiff(input, {Page(8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW),
                      Page(1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4)});
    RecordingSink inSink, outSink;
    InputPages in;
    OutputPages out;
    ASSERT_TRUE(in.Open(input, &inSink));
    ASSERT_TRUE(out.Create(output, &outSink));
    int pages = 0;
    do {
        PreparedPage page;
        TiffMessageLog messages;
        ASSERT_TRUE(PreparePage(in.Current(), BorderSettings{}, output, page, messages));
        EXPECT_FALSE(page.strip.empty()) << "encoded ahead";
        page.encoderMessages.Report(
            LibraryReport(false, output, "page " + std::to_string(++pages)));
        EXPECT_TRUE(out.Append(page));
    } while (in.Next());
    EXPECT_EQ(out.PagesWritten(), 2);
    EXPECT_TRUE(out.Finish());
    out.Close();
    EXPECT_TRUE(inSink.errors.empty()) << inSink.ErrorText();
    EXPECT_TRUE(outSink.errors.empty()) << outSink.ErrorText();
    ASSERT_EQ(outSink.warnings.size(), 2u);
    EXPECT_EQ(outSink.warnings[0].module, output);
    EXPECT_EQ(outSink.warnings[0].text, "page 1");
    EXPECT_EQ(outSink.warnings[1].text, "page 2");
    EXPECT_EQ(ReadTiff(output).size(), 2u);
}

}  // namespace
}  // namespace marvane
