// Time of the border removal engine for one 1700 x 2200 page with a wide dark frame, the case
// in which the edge searches measure the most windows; beside it the same page measured with
// the plain window-by-window count, to show what the count table saves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "engine/Detection.h"
#include "engine/Engine.h"
#include "engine/RemoveBorders.h"
#if MARVANE_BENCH_SAMPLEGEN
#include "FullFramePage.h"
#endif

namespace marvane {
namespace {

constexpr uint32_t kWidth = 1700;
constexpr uint32_t kHeight = 2200;
constexpr uint32_t kBlack = 0xFF000000u;

#if MARVANE_BENCH_SAMPLEGEN

// The generated full-frame page with the widest side borders among the first 64 seeds.
PageRaster MakePage() { return bench::WidestFullFramePage(kWidth, kHeight); }

#else

// A dark frame 150 to 250 pixels wide with ragged inner edges, white specks in it, and lines of
// text-like dashes and black speckle on the page.
PageRaster MakePage() {
    std::mt19937 random(2024);
    PageRaster page;
    page.width = kWidth;
    page.height = kHeight;
    page.pixels.assign(static_cast<size_t>(kWidth) * kHeight, kWhitePixel);
    auto set = [&](int64_t y, int64_t x, uint32_t value) {
        if (y >= 0 && y < kHeight && x >= 0 && x < kWidth) {
            page.pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] = value;
        }
    };
    auto wander = [&](int64_t& edge, int64_t low, int64_t high) {
        edge = std::clamp<int64_t>(edge + static_cast<int64_t>(random() % 5) - 2, low, high);
    };
    for (int64_t y = 0, left = 220, right = 190; y < kHeight; ++y) {
        wander(left, 200, 250);
        wander(right, 150, 230);
        for (int64_t x = 0; x < left; ++x) set(y, x, kBlack);
        for (int64_t x = kWidth - right; x < kWidth; ++x) set(y, x, kBlack);
    }
    for (int64_t x = 0, top = 170, bottom = 180; x < kWidth; ++x) {
        wander(top, 150, 200);
        wander(bottom, 150, 210);
        for (int64_t y = 0; y < top; ++y) set(y, x, kBlack);
        for (int64_t y = kHeight - bottom; y < kHeight; ++y) set(y, x, kBlack);
    }
    for (int64_t y = 320; y < kHeight - 320; y += 34) {
        for (int64_t x = 330; x < kWidth - 330; x += 8 + static_cast<int64_t>(random() % 14)) {
            const int64_t length = 3 + static_cast<int64_t>(random() % 9);
            for (int64_t dy = 0; dy < 11; ++dy) {
                for (int64_t dx = 0; dx < length; ++dx) set(y + dy, x + dx, kBlack);
            }
        }
    }
    for (int i = 0; i < 20000; ++i) {
        const int64_t y = random() % kHeight;
        const int64_t x = random() % kWidth;
        const size_t at = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
        page.pixels[at] = IsBlack(page.pixels[at]) ? kWhitePixel : kBlack;
    }
    return page;
}

#endif

const PageRaster& Page() {
    static const PageRaster page = MakePage();
    return page;
}

void Run(benchmark::State& state, WindowCounting counting) {
    const PageRaster& page = Page();
    const BorderSettings settings;
    PageRaster output;
    for (auto _ : state) {
        PageRaster cropped;
        if (RemoveBordersWith(page, settings, cropped, {.counting = counting}) !=
            EngineStatus::Ok) {
            state.SkipWithError("out of memory");
            return;
        }
        benchmark::DoNotOptimize(cropped.pixels.data());
        output = std::move(cropped);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string(page.width) + "x" + std::to_string(page.height) + " -> " +
                   std::to_string(output.width) + "x" + std::to_string(output.height));
}

void BM_RemoveBorders(benchmark::State& state) { Run(state, WindowCounting::SummedTable); }
void BM_RemoveBordersDirectCount(benchmark::State& state) { Run(state, WindowCounting::Direct); }

BENCHMARK(BM_RemoveBorders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveBordersDirectCount)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marvane

BENCHMARK_MAIN();
