#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/output/OutputNames.h"
#include "batch/plan/FileList.h"
#include "batch/tests/TestFolder.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using testing::CurrentFolder;
using testing::TestFolder;
using testing::WriteText;

std::vector<std::string> Paths(const FileList& list) {
    std::vector<std::string> paths;
    for (const FileListEntry& entry : list) paths.push_back(entry.path);
    return paths;
}

// Creates each file (or, ending in '/', each folder) below dir.
void Make(const TestFolder& dir, const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        // The tests count on WriteText to make missing parent folders, so "sub/c.tif" needs no
        // "sub/" before it. An entry must not be empty, as back() of an empty string is undefined.
        if (entry.back() == '/') {
            fs::create_directories(dir / entry);
        } else {
            WriteText(dir / entry, "x");
        }
    }
}

struct PatternCase {
    const char* name;
    const char* pattern;
    bool matches;
};

TEST(MatchesPattern, WildcardsMatchTheWholeNameIgnoringCase) {
    const PatternCase cases[] = {
        {"a.tif", "*.tif", true},
        {"SCAN.TIF", "*.tif", true},
        {"a.tiff", "*.tif", true},
        {"D.TIFF", "*.tif", true},
        {"d.TIFF", "*.TIF", true},
        {"scan1.tiff", "scan?.tif", true},
        {"a.tifff", "*.tif", false},
        {"a.tif", "*.tiff", false},
        {"a.tiffx", "*.tif", false},
        {"a.tif.bak", "*.tif", false},
        {"a.tif", "a.tif*", true},
        {"atiff", "*tif", false},
        {"scan01.tif", "scan??.tif", true},
        {"scan1.tif", "scan??.tif", false},
        {"abcabd", "*abd", true},
        {"ab", "a*b*", true},
        {"", "*", true},
        {"x", "", false},
        {"page.tif", "page.tif", true},
        {"page_tif", "page.tif", false},
    };
    for (const PatternCase& c : cases) {
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " vs " << c.pattern;
    }
}

// Every TIFF of a folder is taken by the default pattern, whatever its case and ending.
TEST(BuildFileList, TakesEveryTiffWithTheDefaultPattern) {
    TestFolder dir;
    Make(dir, {"a.tif", "b.tiff", "C.TIF", "d.TIFF", "e.tif.txt"});
    EXPECT_EQ(
        Paths(BuildFileList(dir / "*.tif", false)),
        (std::vector<std::string>{dir / "a.tif", dir / "b.tiff", dir / "C.TIF", dir / "d.TIFF"}));
}

TEST(BuildFileList, ListsMatchingFilesInNameOrderIgnoringCase) {
    TestFolder dir;
    Make(dir, {"b.tif", "a.tif", "notes.txt", "C.TIF", ".hidden.tif"});
    // A plain byte comparison would put C.TIF (67) before a.tif (97); ignoring case puts it last.
    // The hidden file is listed like the others, and its dot (46) sorts before the letters.
    EXPECT_EQ(Paths(BuildFileList(dir / "*.tif", false)),
              (std::vector<std::string>{dir / ".hidden.tif", dir / "a.tif", dir / "b.tif",
                                        dir / "C.TIF"}));
}

// The order NTFS shows: letters upper-cased before bytes are compared, so '_' (after 'Z') and
// bytes above 127 (unsigned) come after every letter.
TEST(NameLess, ComparesUpperCasedBytesAsUnsignedNumbers) {
    // The deciding bytes rise along the list: '1' is 0x31, 'A' 0x41, 'B' 0x42, '_' 0x5F, '~' 0x7E,
    // then 0xC3 and 0xFF. With signed bytes the last two would be negative and come first.
    const std::vector<std::string> ordered = {"scan1.tif",        "scanA.tif",   "scanb.tif",
                                              "SCAN_1.tif",       "scan_2.tif",  "scan~.tif",
                                              "scan\xc3\xa9.tif", "scan\xff.tif"};
    // Comparing every pair in both directions, and each name with itself, also finds an order that
    // contradicts itself, which a sorted result alone could hide.
    for (size_t i = 0; i < ordered.size(); ++i) {
        for (size_t j = 0; j < ordered.size(); ++j) {
            EXPECT_EQ(NameLess(ordered[i], ordered[j]), i < j)
                << ordered[i] << " vs " << ordered[j];
        }
    }
    // Names equal but for case still have a fixed order, and none is before itself.
    EXPECT_NE(NameLess("A.tif", "a.tif"), NameLess("a.tif", "A.tif"));
    EXPECT_FALSE(NameLess("a.tif", "a.tif"));
}

TEST(BuildFileList, ListsInTheOrderNtfsShows) {
    TestFolder dir;
    Make(dir,
         {"scan_1.tif", "scanA.tif", "scan\xc3\xa9.tif", "scan1.tif", "sub_/c.tif", "subA/d.tif"});
    // The same order holds for folders: subA comes before sub_ because 'A' (0x41) is less than '_'
    // (0x5F), while lower-case 'a' (0x61) would have come after it.
    EXPECT_EQ(Paths(BuildFileList(dir / "*.tif", true)),
              (std::vector<std::string>{dir / "scan1.tif", dir / "scanA.tif", dir / "scan_1.tif",
                                        dir / "scan\xc3\xa9.tif", dir / "subA/d.tif",
                                        dir / "sub_/c.tif"}));
}

// A temporary name tells who writes it, so that a later run can tell a killed run's file.
TEST(TemporaryOutputName, NamesItsWriterAndFitsWhereTheOutputsNameFits) {
    const TemporaryWriter self = ThisWriter();
    EXPECT_EQ(self.host.size(), 8u);
    for (const std::string& output :
         {std::string("a.tif"), std::string("x.y.z-1-2.tif"), std::string(251, 'n') + ".tif"}) {
        // Only the first 20 characters are traced, to keep the 255-byte name out of the messages.
        SCOPED_TRACE(output.substr(0, 20));
        const std::string mine = TemporaryOutputName(output);
        // The third output already has 251 + 4 = 255 bytes, the usual limit for one name, so its
        // temporary name cannot simply be the output's name with something added.
        EXPECT_LE(mine.size(), 255u);
        EXPECT_TRUE(IsTemporaryOutputName(mine));
        const auto writer = TemporaryWriterOf(mine);
        ASSERT_TRUE(writer);
        EXPECT_EQ(writer->host, self.host);
        EXPECT_EQ(writer->pid, self.pid);
        const auto other = TemporaryWriterOf(TemporaryOutputName(output, {"0badf00d", 4242}));
        ASSERT_TRUE(other);
        EXPECT_EQ(other->host, "0badf00d");
        EXPECT_EQ(other->pid, 4242);
        // Two names for the same output and writer still differ, so a name cannot be predicted by
        // building it a second time.
        EXPECT_NE(TemporaryOutputName(output), mine);
    }
    // Older temporary names and other hidden files name no writer.
    for (const char* name : {".a.tif.0123456789ab.marvane-tmp", ".a.tif", ".marvane-tmp",
                             ".a.tif.0badf00d-x-0123456789ab.marvane-tmp"}) {
        // In the last name an x stands where the process number belongs, so the right host part
        // alone is not enough.
        EXPECT_FALSE(TemporaryWriterOf(name)) << name;
    }
}

TEST(BuildFileList, NoMatchAndMissingFolderGiveEmptyLists) {
    TestFolder dir;
    Make(dir, {"notes.txt", "sub/"});
    EXPECT_TRUE(BuildFileList(dir / "*.tif", true).empty());
    // A folder that is not there gives an empty list, not an exception.
    EXPECT_TRUE(BuildFileList(dir / "missing/*.tif", true).empty());
}

TEST(BuildFileList, FolderWhoseNameMatchesIsNeverAFileAndIsSearchedOnlyWithRecurse) {
    TestFolder dir;
    Make(dir, {"a.tif", "old.tif/inner.tif", "z.tif"});
    EXPECT_EQ(Paths(BuildFileList(dir / "*.tif", false)),
              (std::vector<std::string>{dir / "a.tif", dir / "z.tif"}));
    // The content of old.tif takes the folder's own place between a.tif and z.tif; the folder
    // itself stays out although its name matches.
    EXPECT_EQ(Paths(BuildFileList(dir / "*.tif", true)),
              (std::vector<std::string>{dir / "a.tif", dir / "old.tif/inner.tif", dir / "z.tif"}));
}

TEST(BuildFileList, OnlyRegularFilesAndLinksToThemAreListed) {
    TestFolder dir;
    Make(dir, {"a.tif"});
    // Opening a FIFO to read can block until something writes to it, so a name that matches must
    // not be enough to be listed.
    ASSERT_EQ(mkfifo((dir / "fifo.tif").c_str(), 0600), 0);
    fs::create_symlink(dir / "a.tif", dir / "link.tif");
    fs::create_symlink(dir / "missing.tif", dir / "dangling.tif");
    fs::create_symlink(dir / "fifo.tif", dir / "to-fifo.tif");
    // Links are judged by what they lead to: link.tif reaches a regular file and is listed under
    // its own name, while the other two reach nothing or the FIFO.
    EXPECT_EQ(Paths(BuildFileList(dir / "*.tif", false)),
              (std::vector<std::string>{dir / "a.tif", dir / "link.tif"}));
}

TEST(BuildFileList, SubFoldersAreSplicedInWhereTheyStandWhateverTheirNames) {
    TestFolder dir;
    Make(dir,
         {"1.tif", "A/a1.tif", "A/B/b1.tif", "A/z1.tif", "A/skip.txt", "2005/scan.tif", "z.tif"});
    // Files and folders are sorted together at each level: 2005 falls between 1.tif and A, and
    // inside A the folder B falls between a1.tif and z1.tif.
    EXPECT_EQ(Paths(BuildFileList(dir / "*.tif", true)),
              (std::vector<std::string>{dir / "1.tif", dir / "2005/scan.tif", dir / "A/a1.tif",
                                        dir / "A/B/b1.tif", dir / "A/z1.tif", dir / "z.tif"}));
    // With "*" every file is listed, and still no folder.
    EXPECT_EQ(BuildFileList(dir / "*", true).size(), 7u);
}

TEST(BuildFileList, NoFolderPartMeansTheCurrentFolder) {
    TestFolder dir;
    Make(dir, {"b.tif", "a.tif", "sub/c.tif"});
    CurrentFolder here(dir.root());
    // The paths come back relative, without a "./" in front.
    EXPECT_EQ(Paths(BuildFileList("*.tif", false)), (std::vector<std::string>{"a.tif", "b.tif"}));
    EXPECT_EQ(Paths(BuildFileList("*.tif", true)),
              (std::vector<std::string>{"a.tif", "b.tif", "sub/c.tif"}));
}

// A run tells two of its paths apart by their keys while its outputs' folders are being made,
// so a path's key may not change when a folder on its way comes to exist.
TEST(PathKey, StaysTheSameWhenTheFoldersOnTheWayAreMade) {
    TestFolder dir;
    CurrentFolder here(dir.root());
    const struct {
        std::string path;
        std::string made;  // the folder made meanwhile
    } cases[] = {
        {"out/x.tif", "out"},
        {"out/sub/x.tif", "out/sub"},
        {"./out/../out2/x.tif", "out2"},
        {dir / "abs/x.tif", dir / "abs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string before = PathKey(c.path);
        fs::create_directories(c.made);
        EXPECT_EQ(PathKey(c.path), before);
        EXPECT_TRUE(fs::path(before).is_absolute()) << before;
    }
}

TEST(BuildFileList, AcceptsBackslashAsSeparatorInTheSpecification) {
    TestFolder dir;
    Make(dir, {"in/a.tif"});
    CurrentFolder here(dir.root());
    // The backslash is turned into '/' in the listed path too; Linux would otherwise take it as
    // part of a file name.
    EXPECT_EQ(Paths(BuildFileList("in\\*.tif", false)), (std::vector<std::string>{"in/a.tif"}));
}

TEST(BuildFileList, PassesOverTemporaryOutputFiles) {
    TestFolder dir;
    const std::string temporary = TemporaryOutputName("a.tif");
    ASSERT_TRUE(IsTemporaryOutputName(temporary));
    EXPECT_FALSE(IsTemporaryOutputName("a.tif"));
    EXPECT_FALSE(IsTemporaryOutputName(".marvane-tmp"));
    Make(dir, {"a.tif", temporary});
    // "*" matches the temporary name as well, so it can only be missing because it was recognised
    // as temporary.
    EXPECT_EQ(Paths(BuildFileList(dir / "*", false)), (std::vector<std::string>{dir / "a.tif"}));
}

// A recursive search never leaves the input folder through a link: a link to a folder outside
// it (up to its parent, or anywhere else) is named with the reason and passed over; a link to a
// folder inside it is searched as the folder is.
TEST(BuildFileList, ALinkOutOfTheInputFolderIsNamedAndPassedOver) {
    TestFolder dir;
    Make(dir, {"in/a.tif", "in/sub/b.tif", "elsewhere/c.tif", "d.tif"});
    fs::create_directory_symlink(dir / "in/..", dir / "in/up");
    fs::create_directory_symlink(dir / "elsewhere", dir / "in/sub/away");
    fs::create_directory_symlink(dir / "in/sub", dir / "in/sub-again");
    ListingProblems problems;
    EXPECT_EQ(Paths(BuildFileList(dir / "in/*.tif", true, &problems)),
              (std::vector<std::string>{dir / "in/a.tif", dir / "in/sub/b.tif",
                                        dir / "in/sub-again/b.tif"}));
    // The link out is met again through the link to sub.
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].path, dir / "in/sub/away/");
    EXPECT_EQ(problems[1].path, dir / "in/sub-again/away/");
    EXPECT_EQ(problems[0].reason, "it is a link to a folder outside the input folder (" +
                                      fs::canonical(dir / "elsewhere").string() +
                                      "), which is not searched");
    EXPECT_EQ(problems[2].path, dir / "in/up/");
    EXPECT_FALSE(problems[2].unopened);
}

TEST(BuildFileList, LinkBackUpTheTreeDoesNotLoop) {
    TestFolder dir;
    Make(dir, {"a.tif", "sub/b.tif"});
    // The link leads from sub back to the root. Followed without a check, it would list a.tif
    // again as sub/up/a.tif and go on downwards; the expected list has each file once.
    fs::create_directory_symlink(dir.root(), dir / "sub/up");
    EXPECT_EQ(Paths(BuildFileList(dir / "*.tif", true)),
              (std::vector<std::string>{dir / "a.tif", dir / "sub/b.tif"}));
}

}  // namespace
}  // namespace marvane
