// What the batch layer asks of the system, the same on every system it builds for, and a run
// over file names in several scripts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/plan/RunPlan.h"
#include "batch/platform/Platform.h"
#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"
#include "batch/tests/TestFolder.h"
#include "batch/tests/TinyTiff.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using testing::TestFolder;

// Names in several scripts, with spaces and signs, as UTF-8.
const std::vector<std::string> kNames = {"plain.txt", "été ß.txt", "日本語.txt", "Ωmega – ✓.txt",
                                         "emoji \xF0\x9F\x93\x84.txt"};

bool Write(const std::string& name, const std::string& text) {
    std::FILE* file = platform::OpenFile(name, "w");
    if (!file) return false;
    const bool written = std::fputs(text.c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
}

std::string Read(const std::string& name) {
    std::FILE* file = platform::OpenFile(name, "r");
    if (!file) return "(missing)";
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

std::vector<std::string> Listed(const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(platform::PathOf(folder))) {
        names.push_back(platform::NameOf(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every name is made, found, listed back with the same bytes and read with the bytes written:
// a line feed stays one byte.
TEST(Platform, NamesInAnyScriptRoundTripAndFilesAreBytes) {
    TestFolder dir;
    for (const std::string& name : kNames) {
        ASSERT_TRUE(Write(dir / name, "line\nend\n")) << name;
        EXPECT_EQ(platform::KindAt(dir / name), platform::FileKind::Regular) << name;
        EXPECT_EQ(Read(dir / name), "line\nend\n") << name;
        EXPECT_EQ(platform::NameOf(platform::PathOf(dir / name).filename()), name);
    }
    std::vector<std::string> sorted = kNames;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Listed(dir / ""), sorted);
}

TEST(Platform, KindsAndIdentities) {
    TestFolder dir;
    const std::string a = dir / "ä.txt", b = dir / "b.txt", folder = dir / "складка";
    ASSERT_TRUE(Write(a, "a"));
    ASSERT_TRUE(Write(b, "b"));
    fs::create_directory(platform::PathOf(folder));
    EXPECT_EQ(platform::KindAt(dir / "none"), platform::FileKind::Missing);
    EXPECT_EQ(platform::KindAt(folder), platform::FileKind::Folder);
    struct stat status {};
    for (const std::string& spelling : {folder, folder + "/"}) {
        ASSERT_EQ(platform::Stat(spelling, &status), 0) << spelling;
        EXPECT_TRUE(S_ISDIR(status.st_mode)) << spelling;
    }
    EXPECT_EQ(platform::Stat(dir / "none", &status), -1);
    EXPECT_EQ(errno, ENOENT);

    ASSERT_TRUE(platform::IdOf(a).has_value());
    EXPECT_EQ(platform::IdOf(a), platform::IdOf(dir / "./ä.txt"));
    EXPECT_NE(platform::IdOf(a), platform::IdOf(b));  // same folder, same volume: other files
    EXPECT_FALSE(platform::IdOf(dir / "none").has_value());

    EXPECT_TRUE(platform::OpensForReading(a));
    EXPECT_FALSE(platform::OpensForReading(dir / "none"));
    EXPECT_EQ(platform::CanListFolder(folder), 0);
    EXPECT_NE(platform::CanListFolder(dir / "none"), 0);
    EXPECT_EQ(platform::Access(folder, W_OK), 0);
}

// A file at the target stays, whichever way the system puts files in place; a missing target
// is taken.
TEST(Platform, PlacingNeverReplaces) {
    TestFolder dir;
    const std::string from = dir / "from ü", to = dir / "to ü", other = dir / "other";
    ASSERT_TRUE(Write(from, "new"));
    ASSERT_TRUE(Write(to, "old"));
    EXPECT_EQ(platform::RenameWithoutReplacing(from, to), EEXIST);
    EXPECT_EQ(platform::HardLink(from, to), EEXIST);
    EXPECT_EQ(Read(to), "old");
    EXPECT_EQ(Read(from), "new");

    EXPECT_EQ(platform::HardLink(from, other), 0);
    EXPECT_EQ(platform::IdOf(from), platform::IdOf(other));
    EXPECT_EQ(platform::RemoveFile(other), 0);
    EXPECT_EQ(platform::RemoveFile(other), ENOENT);

    EXPECT_EQ(platform::RenameWithoutReplacing(from, dir / "placed"), 0);
    EXPECT_EQ(Read(dir / "placed"), "new");
    EXPECT_EQ(platform::KindAt(from), platform::FileKind::Missing);
}

// The log's place is made as a regular file; a folder there is no such thing.
TEST(Platform, CreateForWritingTellsRegularFiles) {
    TestFolder dir;
    bool regular = false;
    EXPECT_EQ(platform::CreateForWriting(dir / "log ü.txt", &regular), 0);
    EXPECT_TRUE(regular);
    EXPECT_EQ(platform::KindAt(dir / "log ü.txt"), platform::FileKind::Regular);
    EXPECT_EQ(platform::CreateForWriting(dir / "missing/log.txt", &regular), ENOENT);
    fs::create_directory(platform::PathOf(dir / "folder"));
    regular = true;
    const int error = platform::CreateForWriting(dir / "folder", &regular);
    EXPECT_TRUE(error != 0 || !regular);
}

TEST(Platform, ThisProcessAndMachine) {
    EXPECT_TRUE(platform::ProcessMayBeRunning(platform::ProcessId()));
    // Far above any process id either system hands out.
    EXPECT_FALSE(platform::ProcessMayBeRunning(0x7ffffff0L));
    EXPECT_FALSE(platform::HostName().empty());
    EXPECT_GT(platform::PhysicalMemory(), uint64_t{64} << 20);
}

// A run over folders and files named in several scripts: each file is found, written under its
// own name, and logged with the name's own bytes.
TEST(Platform, RunOverNamesInAnyScript) {
    TestFolder dir;
    const std::vector<std::string> inputs = {"été/a ü.tif", "été/日本/ページ.tif", "été/Ω/✓.tif"};
    for (const std::string& input : inputs) {
        const fs::path path = platform::PathOf(dir / input);
        fs::create_directories(path.parent_path());
        const std::string plain = dir / "plain.tif";
        ASSERT_TRUE(testing::WriteTinyTiff(plain, {testing::TinyPage::Grey}));
        fs::rename(platform::PathOf(plain), path);
    }
    RunOptions options;
    options.inputSpec = dir / "été/*.tif";
    options.outputFolder = dir / "out/";
    options.logFilePath = dir / "лог.txt";
    options.recurse = true;
    options.createSubFolders = true;
    struct : RunListener {
        void Update(const RunSnapshot&) override {}
    } progress;
    const RunResult result = RunBatch(options, progress);
    EXPECT_EQ(result.filesFailed, 0);
    EXPECT_EQ(result.filesProcessed, 3);
    const std::string log = Read(options.logFilePath);
    for (const std::string& input : inputs) {
        const std::string output = dir / ("out/" + input.substr(input.find('/') + 1));
        EXPECT_EQ(platform::KindAt(output), platform::FileKind::Regular) << output;
        EXPECT_NE(log.find("Starting file: " + (dir / input) + "\n"), std::string::npos) << log;
    }
    EXPECT_EQ(log.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace marvane
