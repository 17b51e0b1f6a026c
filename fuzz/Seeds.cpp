// Writes small generated scans into a folder, as seeds for the fuzzing corpus: every sample
// format, pages large enough to be measured and pages too small to be, single and multi-page.
// fuzz/make-seeds turns them into the corpus.
//   fuzz_seeds FOLDER
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/SampleGen.h"

using namespace marvane::samples;

int main(int argc, char** argv) {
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
