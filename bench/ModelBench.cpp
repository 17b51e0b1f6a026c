// Time of the border model alone, and of measuring a page with and without it, so that a change
// of a few per cent in the model's cost shows. For each page three rows:
//   Rules/<page>          MeasureCrop in the exact mode: the measuring rules only;
//   RulesAndModel/<page>  MeasureCrop as a run calls it: the rules, then the model;
//   Model/<page>          ModelCropOf on the rules' measured rectangle, nothing else.
// The model's share of a page's measuring is its Model row against its RulesAndModel row.
// Pages: the 1700 x 2200 full-frame page of bench-engine, packed as bilevel bits and as the
// raster an 8-bit colour file of it decodes to (the model estimates a raster's tones, so the
// two take different paths), a colour capture on a black scanner bed with its bilevel twin and
// the same capture lit unevenly (its right half shaded, which the model judges block by block), and
// two large bilevel pages of the same size, one of text and one of a field of separate marks,
// whose times should differ by a small factor only.
// Times are in microseconds, which prints them with enough digits to compare; for a comparison
// of two builds, run with --benchmark_repetitions=10 --benchmark_report_aggregates_only=true.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "FullFramePage.h"
#include "engine/BorderModel.h"
#include "engine/Crop.h"
#include "engine/Engine.h"
#include "tools/SampleGen.h"

namespace marvane {
namespace {

// A page, the resolution its file would state, and the rules' measured rectangle on it (none
// when the page could not be measured).
template <typename Page>
struct Sample {
    Page page;
    uint32_t dpi = 0;
    std::optional<CropRect> measured;
    SideSet lines;  // the sides on which the rules found a line
};

template <typename Page>
Sample<Page> MakeSample(Page page, uint32_t dpi) {
    Sample<Page> sample{std::move(page), dpi, std::nullopt, {}};
    CropDecision decision;
    if (MeasureCrop(sample.page, BorderSettings{}, CropMode{.exact = true, .resolution = dpi},
                    decision) == EngineStatus::Ok) {
        sample.measured = decision.measured;
        sample.lines = decision.lines;
    }
    return sample;
}

// The black pixels of a page as bilevel bits, black a set bit, white padding.
BilevelPage Pack(const PageRaster& raster) {
    BilevelPage page;
    page.width = raster.width;
    page.height = raster.height;
    page.stride = (uint64_t{raster.width} + 7) / 8;
    page.bits.assign(page.height * page.stride, 0);
    for (uint32_t y = 0; y < raster.height; ++y) {
        uint8_t* row = page.bits.data() + y * page.stride;
        for (uint32_t x = 0; x < raster.width; ++x) {
            if (IsBlack(raster.at(y, x))) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return page;
}

// bench-engine's page, drawn for 200 dpi.
const PageRaster& FullFramePage() {
    static const PageRaster widest = bench::WidestFullFramePage(1700, 2200);
    return widest;
}

// The generator's capture on a black mottled bed at 300 dpi; a capture without paper, which its
// rows report as not measured, if the generator no longer draws it.
const samples::CaptureSpec& BlackBedSpec() {
    static const samples::CaptureSpec spec = [] {
        for (const samples::CaptureSpec& kind : samples::CaptureKinds()) {
            if (kind.name == "gen01-black-bed-300dpi") return kind;
        }
        samples::CaptureSpec none;
        none.paperWidth = 0;
        return none;
    }();
    return spec;
}

const PageRaster& BlackBedCapture() {
    static const PageRaster capture = [] {
        samples::CaptureTruth truth;
        return samples::GenerateCapture(BlackBedSpec(), truth);
    }();
    return capture;
}

const Sample<BilevelPage>& FullFrameBits() {
    static const Sample<BilevelPage> sample = MakeSample(Pack(FullFramePage()), 200);
    return sample;
}

const Sample<PageRaster>& FullFrameColour() {
    static const Sample<PageRaster> sample = MakeSample(FullFramePage(), 200);
    return sample;
}

const Sample<PageRaster>& BlackBedColour() {
    static const Sample<PageRaster> sample = MakeSample(BlackBedCapture(), BlackBedSpec().dpi);
    return sample;
}

// The same capture lit from its left: from the middle on, each pixel's light falls evenly to half
// at the right edge, so that the model judges the paper's tone block by block there.
const Sample<PageRaster>& ShadedBedColour() {
    static const Sample<PageRaster> sample = [] {
        PageRaster page = BlackBedCapture();
        const uint64_t half = page.width / 2;
        for (uint64_t y = 0; y < page.height; ++y) {
            for (uint64_t x = half; x < page.width; ++x) {
                uint32_t& pixel = page.pixels[y * page.width + x];
                const uint64_t keep = 2 * page.width - 2 * half - (x - half);  // of 2 (w - half)
                const uint64_t whole = 2 * (page.width - half);
                uint32_t shaded = pixel & 0xFF000000u;
                for (uint32_t shift = 0; shift < 24; shift += 8) {
                    shaded |= static_cast<uint32_t>((pixel >> shift & 0xFF) * keep / whole)
                              << shift;
                }
                pixel = shaded;
            }
        }
        return MakeSample(std::move(page), BlackBedSpec().dpi);
    }();
    return sample;
}

const Sample<BilevelPage>& BlackBedBits() {
    static const Sample<BilevelPage> sample =
        MakeSample(Pack(samples::BilevelTwin(BlackBedCapture())), BlackBedSpec().dpi);
    return sample;
}

// A 9600 x 12400 bilevel page at 400 dpi (24 x 31 inches) holding marks: either a field of
// some 200,000 separate marks (of 12 x 12 pixels, a word's ink, and of 6 x 6, every 24 pixels:
// a cell apart) between a few lines of words, or a page of text, lines of words, for the
// model's time to be compared on the two.
BilevelPage LargeBits(bool field) {
    BilevelPage page;
    page.width = 9600;
    page.height = 12400;
    page.stride = page.width / 8;
    page.bits.assign(page.stride * page.height, 0);
    const auto fill = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = x0; x < x1; ++x) {
                page.bits[y * page.stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    };
    const uint32_t margin = 400;
    for (uint32_t y = margin; y + 72 < page.height - margin; y += 72) {
        const bool words = !field || (y / 72) % 20 == 0;
        for (uint32_t x = margin; x + 120 < page.width - margin; x += words ? 144 : 24) {
            if (words) {
                fill(x, y, x + 120, y + 28);
                continue;
            }
            const uint32_t side = (x / 24) % 2 == 0 ? 12 : 6;
            for (uint32_t dy = 0; dy < 72; dy += 24) fill(x, y + dy, x + side, y + dy + side);
        }
    }
    return page;
}

const Sample<BilevelPage>& MarksBits() {
    static const Sample<BilevelPage> sample = MakeSample(LargeBits(true), 400);
    return sample;
}

const Sample<BilevelPage>& TextBits() {
    static const Sample<BilevelPage> sample = MakeSample(LargeBits(false), 400);
    return sample;
}

template <typename Page>
std::string Label(const Sample<Page>& sample, const CropRect& written) {
    return std::to_string(sample.page.width) + "x" + std::to_string(sample.page.height) + " " +
           std::to_string(sample.dpi) + " dpi -> " + std::to_string(written.right - written.left) +
           "x" + std::to_string(written.bottom - written.top);
}

// MeasureCrop as a run calls it, with the rules alone when exact.
template <typename Page>
void Measure(benchmark::State& state, const Sample<Page>& sample, bool exact) {
    if (!sample.measured) {
        state.SkipWithError("the page could not be measured");
        return;
    }
    const CropMode mode{.exact = exact, .resolution = sample.dpi};
    CropDecision decision;
    for (auto _ : state) {
        if (MeasureCrop(sample.page, BorderSettings{}, mode, decision) != EngineStatus::Ok) {
            state.SkipWithError("out of memory");
            return;
        }
        benchmark::DoNotOptimize(decision);
    }
    state.SetLabel(Label(sample, decision.written));
}

// The model alone, on the rectangle the rules measured; its cells are allocated anew each time,
// as they are for every page of a run.
template <typename Page>
void Model(benchmark::State& state, const Sample<Page>& sample) {
    if (!sample.measured) {
        state.SkipWithError("the page could not be measured");
        return;
    }
    ModelCrop crop;
    for (auto _ : state) {
        try {
            MemoryBudget budget;
            crop = ModelCropOf(sample.page, *sample.measured, sample.lines, sample.dpi, budget);
        } catch (const std::bad_alloc&) {
            state.SkipWithError("out of memory");
            return;
        }
        benchmark::DoNotOptimize(crop);
    }
    state.SetLabel(Label(sample, crop.written));
}

// The page's three rows, named <row>/<name>. The page is made when one of them first runs,
// before its timed loop.
template <typename Page>
void Register(const std::string& name, const Sample<Page>& (*sample)()) {
    const auto add = [&](const std::string& row, auto run) {
        const auto time = [sample, run](benchmark::State& state) { run(state, sample()); };
        benchmark::RegisterBenchmark((row + "/" + name).c_str(), time)
            ->Unit(benchmark::kMicrosecond);
    };
    add("Rules",
        [](benchmark::State& state, const Sample<Page>& page) { Measure(state, page, true); });
    add("RulesAndModel",
        [](benchmark::State& state, const Sample<Page>& page) { Measure(state, page, false); });
    add("Model", [](benchmark::State& state, const Sample<Page>& page) { Model(state, page); });
}

}  // namespace
}  // namespace marvane

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    marvane::Register("full-frame-bilevel", marvane::FullFrameBits);
    marvane::Register("full-frame-colour", marvane::FullFrameColour);
    marvane::Register("black-bed-capture-colour", marvane::BlackBedColour);
    marvane::Register("black-bed-capture-bilevel", marvane::BlackBedBits);
    marvane::Register("shaded-bed-capture-colour", marvane::ShadedBedColour);
    marvane::Register("text-9600x12400-bilevel", marvane::TextBits);
    marvane::Register("marks-9600x12400-bilevel", marvane::MarksBits);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
