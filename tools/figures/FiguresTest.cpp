// marvane-figures runs and writes every picture docs/measuring.md shows, and no picture the
// document does not show. (What the pictures hold is for the eye; the numbers on them are the
// engine's, which its own tests check.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MarvaneFigures, WritesEveryPictureTheDocumentShows) {
    const char* bin = std::getenv("MARVANE_BIN_DIR");
    const char* source = std::getenv("MARVANE_SOURCE_DIR");
    ASSERT_NE(bin, nullptr);
    ASSERT_NE(source, nullptr);
    const fs::path folder =
        fs::temp_directory_path() / ("marvane-figures-test-" + std::to_string(getpid()));
    fs::remove_all(folder);
    const std::string command = "QT_QPA_PLATFORM=offscreen '" +
                                (fs::path(bin) / "marvane-figures").string() + "' '" +
                                (folder / "measuring").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const std::string document = Contents(fs::path(source) / "docs" / "measuring.md");
    // Pictures are shown as ![caption](measuring/NAME.png).
    const std::string opening = "](measuring/";
    std::set<std::string> shown;
    for (size_t at = document.find(opening); at != std::string::npos;
         at = document.find(opening, at + 1)) {
        const size_t from = at + opening.size();
        const size_t end = document.find(')', from);
        ASSERT_NE(end, std::string::npos);
        shown.insert(document.substr(from, end - from));
    }
    ASSERT_FALSE(shown.empty()) << "docs/measuring.md shows no picture of docs/measuring/";

    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(folder / "measuring")) {
        written.insert(entry.path().filename().string());
        const std::string bytes = Contents(entry.path());
        EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << entry.path();
    }
    EXPECT_EQ(written, shown);
    fs::remove_all(folder);
}

}  // namespace
