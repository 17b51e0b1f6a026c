// The review report's files on a disk that fills up: each is whole or not there, and the
// report says which could not be written.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>

#include "batch/report/ReviewReport.h"
#include "batch/tests/TestFolder.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TestFolder;

// Every file the process writes may hold only so many bytes, and a write past them fails as on
// a full disk, instead of raising a signal.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }

private:
    rlimit saved_{};
    void (*handler_)(int) = nullptr;
};

PageRecord PageWithThumbnail(int index, bool noisy) {
    PageRecord page;
    page.input = "in/page" + std::to_string(index) + ".tif";
    page.output = "out/page" + std::to_string(index) + ".tif";
    page.width = page.writtenWidth = 400;
    page.height = page.writtenHeight = 520;
    page.decision.written = {0, 0, 400, 520};
    page.thumbnail.width = 200;
    page.thumbnail.height = 260;
    page.thumbnail.rgb.assign(size_t{200} * 260 * 3, 255);
    std::mt19937 random(static_cast<unsigned>(index));
    // Noise does not compress: such a picture is far larger than a blank one.
    if (noisy) {
        for (uint8_t& byte : page.thumbnail.rgb) byte = static_cast<uint8_t>(random());
    }
    page.preview = page.thumbnail;
    return page;
}

TEST(ReviewReportFiles, OnAFullDiskEachFileIsWholeOrNotThereAndNamed) {
    TestFolder dir;
    ReviewReport report(dir / "review");
    ASSERT_TRUE(report.Prepare());
    {
        const FileSizeLimit limit(8192);
        for (int i = 0; i < 60; ++i) report.PageDone(PageWithThumbnail(i, i % 3 == 1));
        std::string error;
        EXPECT_FALSE(report.Write(error));
        for (const std::string& named :
             {dir / "review/report.json", dir / "review/index.html",
              dir / ("review/" + ThumbnailName("in/page1.tif", 0) + " and 39 more pictures")}) {
            EXPECT_NE(error.find(named), std::string::npos) << error;
        }
    }
    // Neither report.json nor the page is left cut short, or from before.
    EXPECT_FALSE(fs::exists(dir / "review/report.json"));
    EXPECT_FALSE(fs::exists(dir / "review/index.html"));
    // The pictures that fitted are whole JPEG files; those that did not are not there at all.
    for (const char* folder : {"review/thumbs", "review/previews"}) {
        int whole = 0;
        for (const auto& entry : fs::directory_iterator(dir / folder)) {
            const std::string jpeg = ReadText(entry.path().string());
            ASSERT_GT(jpeg.size(), 4u) << entry.path();
            EXPECT_EQ(jpeg.substr(0, 2), "\xff\xd8") << entry.path();
            EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xff\xd9") << entry.path();
            ++whole;
        }
        EXPECT_EQ(whole, 40) << folder;
    }
}

}  // namespace
}  // namespace marvane
