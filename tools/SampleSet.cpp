// The bundled sample set: every border shape in every format, single- and multi-page files,
// and a sub-folder so that a run over the set exercises recursion.
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "tools/SampleGen.h"

namespace marvane::samples {

// Keeps a fixed table of sample files and writes it to disk as TIFFs, and works out page
// specifications for given paper sizes and resolutions. WriteSampleSet walks the table that
// SampleSet returns, generates the pages of one file at a time with GeneratePage, describes them
// and hands them to WriteTiff. ArchiveKinds stands apart from that path: it returns specifications
// built by SheetSpec and writes nothing. Each page gets an explicit seed, written in the table or
// counted up in ArchiveKinds.
std::vector<SampleFile> SampleSet() {
    using enum BorderShape;
    using enum SampleFormat;
    // Sets the border and the seed only; the other fields stay at PageSpec's defaults.
    auto page = [](BorderShape border, uint32_t seed) {
        PageSpec spec;
        spec.border = border;
        spec.seed = seed;
        return spec;
    };
    return {
        {"full-frame.tif", BilevelG4MinIsWhite, {page(FullFrame, 11)}},
        {"two-sides.tif", BilevelG4MinIsBlack, {page(TwoSides, 12)}},
        {"thin-side-lines.tif", BilevelG4MinIsWhite, {page(ThinSideLines, 13)}},
        {"ragged-skewed.tif", BilevelG4MinIsWhite, {page(RaggedSkewed, 14)}},
        {"no-border.tif", BilevelG4MinIsWhite, {page(None, 15)}},
        {"report-4-pages.tif",
         BilevelG4MinIsWhite,
         {page(FullFrame, 21), page(ThinSideLines, 22), page(RaggedSkewed, 23), page(None, 24)}},
        {"colour-full-frame.tif", Rgb8, {page(FullFrame, 31)}},
        {"grey-ragged-skewed.tif", Grey8, {page(RaggedSkewed, 32)}},
        {"2005/letter-2-pages.tif",
         BilevelG4MinIsBlack,
         {page(TwoSides, 41), page(ThinSideLines, 42)}},
        {"2005/ledger.tif", BilevelG4MinIsWhite, {page(FullFrame, 43)}},
    };
}

// Works in integers and multiplies before dividing. At 200 dpi Letter gives 200 * 17 / 2 = 1700 by
// 2200 pixels, and A4 gives (420000 + 127) / 254 = 1654 by 2339; the 127 is half the divisor, so
// that A4 rounds to the nearest pixel.
PageSpec SheetSpec(PaperSize paper, uint32_t dpi, BorderShape border, uint32_t seed, bool picture) {
    PageSpec spec;
    // Letter is 8.5 x 11 inches, A4 210 x 297 mm.
    spec.width = paper == PaperSize::Letter ? dpi * 17 / 2 : (dpi * 2100 + 127) / 254;
    spec.height = paper == PaperSize::Letter ? dpi * 11 : (dpi * 2970 + 127) / 254;
    spec.border = border;
    spec.seed = seed;
    spec.dpi = dpi;
    spec.picture = picture;
    return spec;
}

// Two papers, three resolutions and six kinds give 36 specifications with seeds 101 to 136. The
// seed follows the loop order, so an entry inserted early changes the seed of each page after it.
std::vector<PageSpec> ArchiveKinds() {
    using enum BorderShape;
    struct Kind {
        BorderShape border;
        bool picture;
    };
    const Kind kinds[] = {{FullFrame, false}, {TwoSides, false}, {ThreeSides, false},
                          {None, false},      {FullFrame, true}, {None, true}};
    std::vector<PageSpec> specs;
    uint32_t seed = 100;
    for (const PaperSize paper : {PaperSize::Letter, PaperSize::A4}) {
        for (const uint32_t dpi : {200u, 300u, 400u}) {
            for (const Kind& kind : kinds) {
                specs.push_back(SheetSpec(paper, dpi, kind.border, ++seed, kind.picture));
            }
        }
    }
    return specs;
}

// Stops at the first failure and leaves the files already written in place. The error pointer may
// be null.
bool WriteSampleSet(const std::string& folder, std::string* error) {
    namespace fs = std::filesystem;
    auto fail = [error](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    // With an empty root the relative paths of the set would land in the current directory.
    if (folder.empty()) return fail("Cannot write the sample set: no folder given");
    try {
        const fs::path root(folder);
        for (const SampleFile& file : SampleSet()) {
            const fs::path target = root / fs::path(file.path);
            std::error_code ec;
            fs::create_directories(target.parent_path(), ec);
            if (ec) {
                return fail("Cannot create the folder \"" + target.parent_path().string() +
                            "\": " + ec.message());
            }
            std::vector<PageRaster> rasters;
            std::vector<std::string> descriptions;
            rasters.reserve(file.pages.size());
            for (size_t i = 0; i < file.pages.size(); ++i) {
                const PageSpec& spec = file.pages[i];
                rasters.push_back(GeneratePage(spec));
                descriptions.push_back(
                    "Marvane sample scan: " + std::string(BorderShapeName(spec.border)) +
                    ", seed " + std::to_string(spec.seed) + ", page " + std::to_string(i + 1) +
                    " of " + std::to_string(file.pages.size()));
            }
            // WriteTiff has already put its own message into error, so this path must not go
            // through fail.
            if (!WriteTiff(target.string(), rasters, file.format, descriptions, error)) {
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        return fail("Cannot write the sample set into \"" + folder + "\": out of memory");
    }
    return true;
}

}  // namespace marvane::samples
