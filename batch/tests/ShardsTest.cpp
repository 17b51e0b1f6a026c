#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "batch/plan/Shards.h"

namespace marvane {
namespace {

uint64_t Weight(const ShardFile& file) { return file.bytes + 1; }

// Whether the list may be cut before file p, worked out pair by pair: no two files that share
// a path may end up on both sides.
bool CutAllowed(const std::vector<ShardFile>& files, size_t p) {
    for (size_t i = 0; i < p; ++i) {
        for (size_t j = p; j < files.size(); ++j) {
            const ShardFile& a = files[i];
            const ShardFile& b = files[j];
            if (a.output == b.output || a.input == b.output || a.output == b.input) return false;
        }
    }
    return true;
}

// Checks what every split must give: shares in order that cover the list once, no linked
// files on two sides of a cut, and every cut as near its ideal place as the uncuttable
// blocks allow: the allowed cut nearest its ideal place, so within half a block of it and
// every share within one block of the total / N.
void ExpectValidSplit(const std::vector<ShardFile>& files, size_t shares,
                      const std::vector<ShareRange>& ranges) {
    ASSERT_EQ(ranges.size(), std::max<size_t>(shares, 1));
    size_t next = 0;
    for (const ShareRange& range : ranges) {
        ASSERT_EQ(range.begin, next) << "shares must follow one another without gap or overlap";
        ASSERT_LE(range.begin, range.end);
        next = range.end;
    }
    ASSERT_EQ(next, files.size()) << "every file must be in a share";

    std::vector<uint64_t> before(files.size() + 1, 0);
    for (size_t i = 0; i < files.size(); ++i) before[i + 1] = before[i] + Weight(files[i]);
    const uint64_t total = before.back();
    const size_t n = ranges.size();
    for (size_t k = 1; k < n; ++k) {
        const size_t cut = ranges[k - 1].end;
        EXPECT_TRUE(CutAllowed(files, cut)) << "files that share a path are cut apart at " << cut;
        // The allowed cuts on either side of the ideal place; the chosen cut is the nearer.
        const long double ideal = static_cast<long double>(total) * static_cast<long double>(k) / n;
        size_t low = 0;
        for (size_t p = 0; p <= files.size(); ++p) {
            if (static_cast<long double>(before[p]) <= ideal && CutAllowed(files, p)) low = p;
        }
        size_t high = files.size();
        for (size_t p = files.size() + 1; p-- > low;) {
            if (static_cast<long double>(before[p]) >= ideal && CutAllowed(files, p)) high = p;
        }
        const long double nearest = std::min(ideal - static_cast<long double>(before[low]),
                                             static_cast<long double>(before[high]) - ideal);
        EXPECT_LE(std::abs(static_cast<long double>(before[cut]) - ideal), nearest + 1)
            << "cut " << k << " at " << cut << " is farther from its ideal place than needed";
    }
}

struct SplitCase {
    const char* name;
    std::vector<uint64_t> bytes;
    std::vector<std::string> outputs;  // empty: every file its own output
    size_t shares;
    std::optional<std::vector<ShareRange>> expected;
};

std::vector<ShardFile> FilesOf(const SplitCase& c) {
    std::vector<ShardFile> files;
    for (size_t i = 0; i < c.bytes.size(); ++i) {
        const std::string output =
            c.outputs.empty() ? "f" + std::to_string(i) : std::string(c.outputs[i]);
        files.push_back({"in/" + std::to_string(i) + "/" + output, "out/" + output, c.bytes[i]});
    }
    return files;
}

using R = std::vector<ShareRange>;

// Failures name the case instead of dumping its bytes.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitIntoSharesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitIntoSharesTest, CoversTheListOnceKeepsLinkedFilesTogetherAndBalancesBytes) {
    const SplitCase& c = GetParam();
    const std::vector<ShardFile> files = FilesOf(c);
    const std::vector<ShareRange> ranges = SplitIntoShares(files, c.shares);
    ExpectValidSplit(files, c.shares, ranges);
    if (c.expected) {
        EXPECT_EQ(ranges, *c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitIntoSharesTest,
    ::testing::Values(
        SplitCase{"EqualSizes", {100, 100, 100, 100, 100, 100}, {}, 3, R{{0, 2}, {2, 4}, {4, 6}}},
        SplitCase{"EmptyFilesSpreadByCount", {0, 0, 0, 0, 0, 0}, {}, 3, R{{0, 2}, {2, 4}, {4, 6}}},
        SplitCase{"OneBigFileAlone", {1000, 1, 1, 1, 1}, {}, 2, R{{0, 1}, {1, 5}}},
        SplitCase{"NearestCutWins", {10, 20, 30, 40}, {}, 2, R{{0, 3}, {3, 4}}},
        SplitCase{"BigFileLastLeavesEarlierSharesSmall", {1, 1, 1, 1, 1000}, {}, 3, {}},
        // a.tif at 0 and 3: files 0..3 stay together although 1 and 2 have names of their own.
        SplitCase{"SameOutputApartInTheList",
                  {10, 10, 10, 10, 10, 10},
                  {"a", "b", "c", "a", "d", "e"},
                  2,
                  R{{0, 4}, {4, 6}}},
        SplitCase{"OverlappingGroupsMerge",
                  {10, 10, 10, 10, 10, 10, 10},
                  {"a", "b", "a", "c", "b", "d", "e"},
                  3,
                  {}},
        SplitCase{"NestedGroups",
                  {5, 7, 9, 11, 13, 15},
                  {"a", "b", "b", "a", "c", "c"},
                  3,
                  R{{0, 4}, {4, 4}, {4, 6}}},
        SplitCase{"OneGroupIsTheWholeList", {10, 20, 30}, {"a", "b", "a"}, 4, {}},
        SplitCase{"MoreSharesThanFiles", {10, 10}, {}, 5, {}},
        SplitCase{"OneShare", {3, 1, 4, 1, 5}, {}, 1, R{{0, 5}}},
        SplitCase{"ZeroSharesMeansOne", {3, 1}, {}, 0, R{{0, 2}}},
        SplitCase{"EmptyList", {}, {}, 3, R{{0, 0}, {0, 0}, {0, 0}}},
        SplitCase{"HugeSizesManyShares",
                  {uint64_t{1} << 60, uint64_t{1} << 60, uint64_t{1} << 61, 7},
                  {},
                  100000,
                  {}}),
    [](const ::testing::TestParamInfo<SplitCase>& param) { return param.param.name; });

// A file whose input is an earlier file's output (the output folder below a searched folder)
// reads that output only after it is written, so it must not be in another share.
TEST(SplitIntoShares, FileReadingAnEarlierOutputStaysWithIt) {
    const std::vector<ShardFile> files = {
        {"scans/a.tif", "scans/out/a.tif", 50},
        {"scans/b.tif", "scans/out/b.tif", 50},
        {"scans/out/a.tif", "scans/out/a.tif", 50},
        {"scans/z.tif", "scans/out/z.tif", 50},
    };
    const std::vector<ShareRange> ranges = SplitIntoShares(files, 4);
    ExpectValidSplit(files, 4, ranges);
    for (const ShareRange& range : ranges) {
        if (range.begin == 0 && range.end > 0) {
            EXPECT_GE(range.end, 3u);
        }
    }
}

// Random lists with random shared names, against the pair-by-pair rules above.
TEST(SplitIntoShares, RandomListsKeepEveryRule) {
    std::mt19937 random(20240613);
    for (int round = 0; round < 300; ++round) {
        const size_t count = random() % 40;
        const size_t names = 1 + random() % (count + 3);
        std::vector<ShardFile> files;
        for (size_t i = 0; i < count; ++i) {
            const std::string name = "n" + std::to_string(random() % names);
            const uint64_t bytes = random() % 4 == 0 ? 0 : random() % 100000;
            files.push_back({"in/" + std::to_string(i) + "/" + name, "out/" + name, bytes});
        }
        const size_t shares = 1 + random() % 12;
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectValidSplit(files, shares, SplitIntoShares(files, shares));
    }
}

TEST(ListDigest, ChangesWithAnyPathOrSizeAndNotOtherwise) {
    const std::vector<ShardFile> list = {{"s/a.tif", "o/a.tif", 10}, {"s/b.tif", "o/b.tif", 20}};
    std::vector<ShardFile> same = list;
    EXPECT_EQ(ListDigest(list), ListDigest(same));
    std::vector<ShardFile> grown = list;
    grown[1].bytes = 21;
    std::vector<ShardFile> renamed = list;
    renamed[0].input = "s/c.tif";
    std::vector<ShardFile> longer = list;
    longer.push_back({"s/c.tif", "o/c.tif", 0});
    std::vector<ShardFile> swapped = {list[1], list[0]};
    for (const auto* other : {&grown, &renamed, &longer, &swapped}) {
        EXPECT_NE(ListDigest(list), ListDigest(*other));
    }
    EXPECT_NE(ListDigest({}), ListDigest(list));
}

}  // namespace
}  // namespace marvane
