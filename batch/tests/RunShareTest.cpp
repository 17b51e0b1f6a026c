// The share a shard of a run takes: the same whatever the spelling of the run's folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/plan/RunShare.h"
#include "batch/tests/TestFolder.h"

namespace marvane {
namespace {

namespace fs = std::filesystem;
using testing::TestFolder;
using testing::WriteText;

// The jobs of an in-place run that does not mirror sub-folders, as the run lists them:
// SPEC/2005/a.tif -> OUT/a.tif is SPEC/a.tif, the input of a later file.
std::vector<FileJob> InPlaceJobs(const std::string& spec, const std::string& out) {
    std::string folder = out;
    if (folder.back() != '/') folder += '/';
    return {{spec + "2005/a.tif", folder + "a.tif"},
            {spec + "2005/b.tif", folder + "b.tif"},
            {spec + "a.tif", folder + "a.tif"},
            {spec + "c.tif", folder + "c.tif"}};
}

TEST(ShareOfList, FolderSpellingsAndAMissingOutputFolderDoNotChangeTheSplit) {
    TestFolder dir;
    fs::create_directories(dir.root() / "in/2005");
    for (const char* name : {"in/2005/a.tif", "in/2005/b.tif", "in/a.tif", "in/c.tif"}) {
        WriteText(dir / name, std::string(1000, 'x'));
    }
    fs::create_directory_symlink(dir.root() / "in", dir.root() / "link");

    // Every file alone in a share, if nothing linked them: 2005/a.tif writes what a.tif
    // reads, so the two and the file between them must share a shard however the output
    // folder is written.
    const std::string in = dir / "in/";
    const std::vector<std::pair<std::string, std::string>> spellings = {
        {in, dir / "in"},   {in, dir / "in/"}, {in, dir / "./in//"}, {dir / "link/", dir / "in"},
        {in, dir / "link"},
    };
    const ListShare first = ShareOfList(InPlaceJobs(in, dir / "in"), in, dir / "in", 1, 4);
    EXPECT_EQ(first.listed, 4u);
    bool together = false;
    for (int shard = 1; shard <= 4; ++shard) {
        const ListShare share = ShareOfList(InPlaceJobs(in, dir / "in"), in, dir / "in", shard, 4);
        together = together || (share.begin == 0 && share.end == 3);
    }
    EXPECT_TRUE(together);
    for (const auto& [spec, out] : spellings) {
        SCOPED_TRACE(spec + " -> " + out);
        for (int shard = 1; shard <= 4; ++shard) {
            const ListShare share = ShareOfList(InPlaceJobs(spec, out), spec, out, shard, 4);
            const ListShare expected =
                ShareOfList(InPlaceJobs(in, dir / "in"), in, dir / "in", shard, 4);
            EXPECT_EQ(share.begin, expected.begin) << shard;
            EXPECT_EQ(share.end, expected.end) << shard;
            EXPECT_EQ(share.listDigest, first.listDigest);
        }
    }

    // Relative folders, and an output folder that the first shard creates: every shard that
    // starts later must split the same list.
    const fs::path here = fs::current_path();
    fs::current_path(dir.root());
    const std::vector<FileJob> jobs = {{"in/a.tif", "out/a.tif"}, {"in/c.tif", "out/c.tif"}};
    const ListShare before = ShareOfList(jobs, "in/", "out/", 1, 2);
    fs::create_directory("out");
    const ListShare after = ShareOfList(jobs, "in/", "out/", 2, 2);
    const ListShare absolute =
        ShareOfList({{in + "a.tif", dir / "out/a.tif"}, {in + "c.tif", dir / "out/c.tif"}}, in,
                    dir / "out", 2, 2);
    fs::current_path(here);
    EXPECT_EQ(before.listDigest, after.listDigest);
    EXPECT_EQ(after.listDigest, absolute.listDigest);
    EXPECT_EQ(before.end, after.begin);
    EXPECT_EQ(after.end, 2u);

    // A shard outside 1..N takes nothing.
    for (const int shard : {0, 5, -1}) {
        const ListShare none = ShareOfList(InPlaceJobs(in, dir / "in"), in, dir / "in", shard, 4);
        EXPECT_EQ(none.begin, none.end) << shard;
    }
}

}  // namespace
}  // namespace marvane
