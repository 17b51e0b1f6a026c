// bench-throughput-pages: writes the workload of bench/throughput into a folder:
//   FOLDER/single/page-01.tif ... page-40.tif  one bilevel Group 4 page each
//   FOLDER/multi/book.tif                      the same 40 pages as one file
//   FOLDER/colour/page-01.tif ... page-40.tif  the same pages as 8-bit RGB (LZW), one each
// Pages are 1700 x 2200 (200 dpi letter), every border shape in turn, each with its own seed,
// in both photometric conventions.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tools/SampleGen.h"

namespace {

using namespace marvane;
using namespace marvane::samples;

constexpr int kPages = 40;

PageSpec SpecOf(int index) {
    static constexpr BorderShape kShapes[] = {BorderShape::FullFrame, BorderShape::TwoSides,
                                              BorderShape::ThinSideLines, BorderShape::RaggedSkewed,
                                              BorderShape::None};
    PageSpec spec;
    spec.border = kShapes[index % 5];
    spec.seed = 1000 + static_cast<uint32_t>(index);
    return spec;
}

SampleFormat FormatOf(int index) {
    return index % 4 == 3 ? SampleFormat::BilevelG4MinIsBlack : SampleFormat::BilevelG4MinIsWhite;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: bench-throughput-pages FOLDER\n";
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path root(argv[1]);
    std::error_code error;
    fs::create_directories(root / "single", error);
    fs::create_directories(root / "multi", error);
    fs::create_directories(root / "colour", error);
    if (error) {
        std::cerr << "bench-throughput-pages: cannot create folders in " << root << "\n";
        return 1;
    }

    std::vector<PageRaster> book;
    for (int i = 0; i < kPages; ++i) {
        PageRaster page = GeneratePage(SpecOf(i));
        const std::string name = (i < 9 ? "page-0" : "page-") + std::to_string(i + 1) + ".tif";
        std::string message;
        if (!WriteTiff((root / "single" / name).string(), {page}, FormatOf(i), &message) ||
            !WriteTiff((root / "colour" / name).string(), {page}, SampleFormat::Rgb8, &message)) {
            std::cerr << "bench-throughput-pages: " << message << "\n";
            return 1;
        }
        book.push_back(std::move(page));
    }
    // One file has one photometric convention for all its pages.
    std::string message;
    if (!WriteTiff((root / "multi" / "book.tif").string(), book, SampleFormat::BilevelG4MinIsWhite,
                   &message)) {
        std::cerr << "bench-throughput-pages: " << message << "\n";
        return 1;
    }
    return 0;
}
