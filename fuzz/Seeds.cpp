// Writes small generated scans into a folder, as seeds for the fuzzing corpus: every sample
// format, pages large enough to be measured and pages too small to be, single and multi-page.
// fuzz/make-seeds turns them into the corpus.
//   fuzz_seeds FOLDER
// With --break, writes broken variants of a classic TIFF file instead: its chain of pages
// ending past the file's end, in a loop, or cut short in its second page, and its first page
// listing fewer strip offsets than it has strips.
//   fuzz_seeds --break FILE OUT_PREFIX
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/SampleGen.h"

using namespace marvane::samples;

namespace {

using Bytes = std::vector<uint8_t>;

// A classic TIFF file's bytes, read and changed in its own byte order.
struct Classic {
    Bytes bytes;
    bool big = false;

    bool In(uint64_t at, uint64_t size) const {
        return at <= bytes.size() && size <= bytes.size() - at;
    }
    uint32_t Get(uint64_t at, int size) const {
        uint32_t v = 0;
        for (int i = 0; i < size; ++i) {
            const uint32_t b = bytes[at + static_cast<uint64_t>(big ? i : size - 1 - i)];
            v = v << 8 | b;
        }
        return v;
    }
    void Set(uint64_t at, int size, uint32_t v) {
        for (int i = 0; i < size; ++i) {
            bytes[at + static_cast<uint64_t>(big ? size - 1 - i : i)] = static_cast<uint8_t>(v);
            v >>= 8;
        }
    }
};

bool Save(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int Break(const std::string& input, const std::string& prefix) {
    std::ifstream in(input, std::ios::binary);
    Classic file;
    file.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (file.bytes.size() < 8 || (file.bytes[0] != 'I' && file.bytes[0] != 'M')) {
        std::fprintf(stderr, "%s: not a classic TIFF file\n", input.c_str());
        return 1;
    }
    file.big = file.bytes[0] == 'M';
    // Where each directory is, and where its next-directory offset is.
    std::vector<uint32_t> directories;
    std::vector<uint64_t> nexts;
    uint64_t next = 4;
    while (file.Get(next, 4) != 0 && directories.size() < 64) {
        const uint32_t at = file.Get(next, 4);
        if (!file.In(at, 2)) break;
        const uint64_t entries = file.Get(at, 2);
        if (!file.In(at, 2 + entries * 12 + 4)) break;
        directories.push_back(at);
        next = at + 2 + entries * 12;
        nexts.push_back(next);
    }
    if (directories.empty()) {
        std::fprintf(stderr, "%s: no directory\n", input.c_str());
        return 1;
    }
    bool saved = true;
    Classic past = file;
    past.Set(nexts.back(), 4, static_cast<uint32_t>(file.bytes.size() + 4096));
    saved = saved && Save(prefix + "-past-end.tif", past.bytes);
    Classic loop = file;
    loop.Set(nexts.back(), 4, directories.front());
    saved = saved && Save(prefix + "-loop.tif", loop.bytes);
    if (directories.size() > 1) {
        Bytes cut(file.bytes.begin(), file.bytes.begin() + directories[1] + 20);
        saved = saved && Save(prefix + "-cut.tif", cut);
    }
    // The first page's StripOffsets (273) or TileOffsets (324): two of them listed.
    Classic shortList = file;
    const uint32_t first = directories.front();
    for (uint32_t e = 0; e < file.Get(first, 2); ++e) {
        const uint64_t entry = first + 2 + uint64_t{e} * 12;
        const uint32_t tag = file.Get(entry, 2);
        if ((tag == 273 || tag == 324) && file.Get(entry + 4, 4) > 2) {
            shortList.Set(entry + 4, 4, 2);
            saved = saved && Save(prefix + "-short-strips.tif", shortList.bytes);
        }
    }
    return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--break") return Break(argv[2], argv[3]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "%s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    const struct {
        const char* name;
        SampleFormat format;
    } formats[] = {
        {"g4white", SampleFormat::BilevelG4MinIsWhite},
        {"g4black", SampleFormat::BilevelG4MinIsBlack},
        {"rgb", SampleFormat::Rgb8},
        {"grey", SampleFormat::Grey8},
    };
    // Measured pages must be at least 78 x 200 pixels; the last is passed through whole.
    const std::vector<PageSpec> specs = {
        {240, 310, BorderShape::FullFrame, 1, 200, false},
        {120, 220, BorderShape::RaggedSkewed, 2, 200, false},
        {60, 40, BorderShape::ThinSideLines, 3, 200, false},
    };
    for (const auto& f : formats) {
        for (size_t i = 0; i < specs.size(); ++i) {
            const std::string path = folder + "/" + f.name + "-" + std::to_string(i) + ".tif";
            std::string message;
            if (!WriteTiff(path, {GeneratePage(specs[i])}, f.format, &message)) {
                std::fprintf(stderr, "%s\n", message.c_str());
                return 1;
            }
        }
        // Three pages of different sizes and borders.
        const std::string path = folder + "/" + f.name + "-multi.tif";
        std::string message;
        if (!WriteTiff(path,
                       {GeneratePage({200, 260, BorderShape::TwoSides, 4, 200, false}),
                        GeneratePage({90, 210, BorderShape::None, 5, 200, false}),
                        GeneratePage({160, 240, BorderShape::ThreeSides, 6, 200, true})},
                       f.format, &message)) {
            std::fprintf(stderr, "%s\n", message.c_str());
            return 1;
        }
    }
    return 0;
}
