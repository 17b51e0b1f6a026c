// Real scans through the whole page path: every page comes out, in the input's layout, with
// its own resolution, no larger than it went in.
#include <cstdlib>
#include <filesystem>

#include "engine/tests/RealScans.h"
#include "tiffio/tests/TiffTestFiles.h"

namespace marvane {
namespace {

using testfiles::ProcessAllPages;
using testfiles::ReadTiff;
using testfiles::RecordingSink;
using testfiles::TempFolder;

// Looks beside the source folder, not in it: with MARVANE_SOURCE_DIR set to /work/src the result
// is /work/src/../shared/realscans/ plus the name. Without the variable the path starts from the
// current directory.
std::string RealScanPath(const std::string& name) {
    const char* source = std::getenv("MARVANE_SOURCE_DIR");
    const std::filesystem::path root = source ? source : ".";
    return (root / ".." / "shared" / "realscans" / name).string();
}

// The layout fields describe the output, and the test holds every page of a file to the same
// values, so a scan whose pages differ in layout does not fit in one case.
struct RealScanCase {
    const char* file;
    size_t pages;
    uint16_t bitsPerSample;  // written
    uint16_t samplesPerPixel;
    uint16_t photometric;
    uint16_t compression;
};

class RealScan : public ::testing::TestWithParam<RealScanCase> {};

TEST_P(RealScan, EveryPageComesOutInTheInputsLayout) {
    const RealScanCase& c = GetParam();
    const std::string input = RealScanPath(c.file);
    MARVANE_REQUIRE_REAL_SCANS(std::filesystem::path(input).parent_path());
    TempFolder folder;
    const std::string output = folder.File("out.tif");
    RecordingSink inSink, outSink;
    EXPECT_EQ(ProcessAllPages(input, output, inSink, outSink), static_cast<int>(c.pages))
        << inSink.ErrorText() << outSink.ErrorText();
    EXPECT_TRUE(outSink.errors.empty()) << outSink.ErrorText();

    // Both files are opened again once the page loop is done, with messages dropped, so the sinks
    // checked above hold only what processing said.
    TiffHandle in = OpenTiff(input, "r", nullptr);
    TiffHandle out = OpenTiff(output, "r", nullptr);
    // The loop body reads from both handles before its first test, so neither may be null.
    ASSERT_TRUE(in && out);
    size_t pages = 0;
    do {
        ++pages;
        uint32_t inWidth = 0, inHeight = 0, outWidth = 0, outHeight = 0;
        uint16_t bits = 0, samples = 0, photometric = 0, compression = 0;
        float inResolution = 0, outResolution = 0;
        TIFFGetField(in.get(), TIFFTAG_IMAGEWIDTH, &inWidth);
        TIFFGetField(in.get(), TIFFTAG_IMAGELENGTH, &inHeight);
        TIFFGetField(out.get(), TIFFTAG_IMAGEWIDTH, &outWidth);
        TIFFGetField(out.get(), TIFFTAG_IMAGELENGTH, &outHeight);
        EXPECT_GT(outWidth, 0u);
        // Equal sizes are allowed, since a scan without a border may keep its full width and
        // height.
        EXPECT_LE(outWidth, inWidth);
        EXPECT_GT(outHeight, 0u);
        EXPECT_LE(outHeight, inHeight);
        TIFFGetField(out.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(out.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(out.get(), TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(out.get(), TIFFTAG_COMPRESSION, &compression);
        EXPECT_EQ(bits, c.bitsPerSample);
        EXPECT_EQ(samples, c.samplesPerPixel);
        EXPECT_EQ(photometric, c.photometric);
        EXPECT_EQ(compression, c.compression);
        EXPECT_TRUE(TIFFGetField(in.get(), TIFFTAG_XRESOLUTION, &inResolution));
        EXPECT_TRUE(TIFFGetField(out.get(), TIFFTAG_XRESOLUTION, &outResolution));
        // Exact equality of floats is meant: cropping changes how many pixels there are, not their
        // density, so the value has to come through unchanged.
        EXPECT_EQ(outResolution, inResolution);
        const bool more = TIFFReadDirectory(in.get());
        // Advances the output in step with the input, so both handles stand on the same page in
        // the next turn. An output with fewer or more pages fails here, while the input alone
        // decides when the loop ends.
        EXPECT_EQ(more, TIFFReadDirectory(out.get()) == 1);
        if (!more) break;
    } while (true);
    EXPECT_EQ(pages, c.pages);
}

INSTANTIATE_TEST_SUITE_P(
    Scans, RealScan,
    ::testing::Values(RealScanCase{"multipage_01-02-05_g4.tif", 3, 1, 1, PHOTOMETRIC_MINISWHITE,
                                   COMPRESSION_CCITTFAX4},
                      RealScanCase{"02_impact_sciences-p2_darkbg.tif", 1, 8, 3, PHOTOMETRIC_RGB,
                                   COMPRESSION_NONE},
                      RealScanCase{"06_impact_sciences-p2_noborder-control.tif", 1, 8, 3,
                                   PHOTOMETRIC_RGB, COMPRESSION_NONE}),
    [](const auto& param) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, so
        // "02_impact_sciences-p2_darkbg.tif" becomes "02_impact_sciences_p2_darkbg". The results
        // have to differ between the cases.
        std::string name = param.param.file;
        name = name.substr(0, name.find('.'));
        for (char& ch : name) {
            // The cast matters where char is signed: std::isalnum is undefined for negative values
            // other than EOF.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

}  // namespace
}  // namespace marvane
