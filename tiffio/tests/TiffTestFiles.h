// Small TIFF files made with libtiff inside the tests, and ways to look at what was written.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tiffio/PageFiles.h"
#include "tiffio/PreparedPage.h"
#include "tiffio/TagCopy.h"
#include "tiffio/tests/ReferenceRoute.h"

namespace marvane::testfiles {

/// A folder of its own for every test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        path_ = std::filesystem::temp_directory_path() /
                ("marvane_tiffio_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

/// Collects what libtiff and the reader report for one file.
class RecordingSink : public TiffMessageSink {
public:
    struct Message {
        std::string module;
        std::string text;
    };
    void Report(const TiffReport& report) override {
        (report.error ? errors : warnings).push_back({report.module, report.text});
    }
    std::string ErrorText() const {
        std::string all;
        for (const Message& m : errors) all += m.module + ": " + m.text + "\n";
        return all;
    }
    std::vector<Message> errors;
    std::vector<Message> warnings;
};

/// A report as one line: "error MODULE: TEXT" or "warning MODULE: TEXT".
inline std::string ReportLine(const TiffReport& report) {
    return (report.error ? "error " : "warning ") + report.module + ": " + report.text;
}

/// One page to write: its layout tags, its rows as stored (already packed), and any further
/// tags. Rows are written with TIFFWriteScanline unless rawStrip is set, in which case the
/// bytes go into one strip as they are (for codecs that cannot encode).
struct PageSpec {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 8;  ///< 0: the tag is not written
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_NONE;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> rawStrip;
    std::function<void(TIFF*)> moreTags;
};

/// Writes the pages as one file; fails the test on any library error. mode is TIFFOpen's
/// ("wb" for big-endian, "w8" for BigTIFF).
inline void WriteTiff(const std::string& path, const std::vector<PageSpec>& pages,
                      const char* mode = "w") {
    RecordingSink sink;
    TiffHandle out = OpenTiff(path, mode, &sink);
    ASSERT_TRUE(out) << sink.ErrorText();
    for (const PageSpec& page : pages) {
        TIFF* tif = out.get();
        TIFFSetField(tif, TIFFTAG_COMPRESSION, page.compression);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
        if (page.bitsPerSample) TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.samplesPerPixel);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        if (page.moreTags) page.moreTags(tif);
        if (!page.rawStrip.empty()) {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.height);
            std::vector<uint8_t> bytes = page.rawStrip;
            ASSERT_NE(TIFFWriteRawStrip(tif, 0, bytes.data(), static_cast<tmsize_t>(bytes.size())),
                      -1)
                << sink.ErrorText();
        } else {
            // Separate planes: the rows of the first sample, then of the second, and so on.
            uint16_t planar = PLANARCONFIG_CONTIG;
            TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
            for (uint32_t i = 0; i < page.rows.size(); ++i) {
                std::vector<uint8_t> row = page.rows[i];
                row.resize(static_cast<size_t>(TIFFScanlineSize(tif)) + 16);
                const uint32_t y = planar == PLANARCONFIG_SEPARATE ? i % page.height : i;
                const uint16_t sample =
                    planar == PLANARCONFIG_SEPARATE ? static_cast<uint16_t>(i / page.height) : 0;
                ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, sample), 1) << sink.ErrorText();
            }
        }
        ASSERT_TRUE(TIFFWriteDirectory(tif)) << sink.ErrorText();
    }
    out.reset();
    ASSERT_TRUE(sink.errors.empty()) << sink.ErrorText();
}

/// What one written page holds.
struct PageDump {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 0;
    uint16_t samplesPerPixel = 0;
    uint16_t photometric = 0;
    uint16_t compression = 0;
    uint16_t planar = 0;
    std::vector<std::vector<uint8_t>> rows;  ///< as stored, decompressed (TIFFReadScanline)
    std::vector<uint32_t> rgba;              ///< top-down RGBA decode
};

/// Reads every page of a file; rows only where the library can read scanlines.
inline std::vector<PageDump> ReadTiff(const std::string& path, bool withRows = true) {
    std::vector<PageDump> pages;
    RecordingSink sink;
    TiffHandle in = OpenTiff(path, "r", &sink);
    EXPECT_TRUE(in) << sink.ErrorText();
    if (!in) return pages;
    TIFF* tif = in.get();
    do {
        PageDump page;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &page.bitsPerSample);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &page.samplesPerPixel);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &page.photometric);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &page.compression);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &page.planar);
        if (withRows && page.compression != COMPRESSION_JPEG) {
            std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
            for (uint32_t y = 0; y < page.height; ++y) {
                EXPECT_EQ(TIFFReadScanline(tif, row.data(), y, 0), 1) << sink.ErrorText();
                page.rows.push_back(row);
            }
        }
        page.rgba.assign(size_t{page.width} * page.height, 0);
        if (!page.rgba.empty()) {
            EXPECT_TRUE(TIFFReadRGBAImageOriented(tif, page.width, page.height, page.rgba.data(),
                                                  ORIENTATION_TOPLEFT, 1))
                << sink.ErrorText();
        }
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tif));
    return pages;
}

/// A raster filled with one pixel value.
inline PageRaster FilledRaster(uint32_t width, uint32_t height, uint32_t pixel) {
    PageRaster raster;
    raster.width = width;
    raster.height = height;
    raster.pixels.assign(size_t{width} * height, pixel);
    return raster;
}

/// Runs every page of input through ProcessPage into output, as a file's page loop does.
/// Returns how many pages ProcessPage reported as written.
inline int ProcessAllPages(const std::string& input, const std::string& output,
                           RecordingSink& inSink, RecordingSink& outSink) {
    TiffHandle in = OpenTiff(input, "r", &inSink);
    TiffHandle out = OpenTiff(output, "w", &outSink);
    EXPECT_TRUE(in && out);
    if (!in || !out) return 0;
    OutputFileState state;
    int written = 0;
    int32_t index = 0;
    do {
        if (ProcessPage(in.get(), out.get(), &outSink, index, BorderSettings{}, state)) ++written;
        ++index;
    } while (TIFFReadDirectory(in.get()));
    EXPECT_EQ(state.pagesWritten, written);
    EXPECT_TRUE(FinishOutput(out.get(), state)) << outSink.ErrorText();
    EXPECT_TRUE(FinishOutput(out.get(), state));  // nothing more to write
    return written;
}

}  // namespace marvane::testfiles
