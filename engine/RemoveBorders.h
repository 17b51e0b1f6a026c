// The engine's one-call entries: measure a page, decide its crop and crop it, in one call.
// The program measures and crops as separate steps (Crop.h); these entries are for tests,
// fuzzing and benchmarks, which check that both ways give the same pages.
#pragma once

#include "engine/Crop.h"
#include "engine/Engine.h"

namespace marvane {

/// Finds the page's border lines and returns a new raster holding only the kept rectangle
/// (plus one white row at the bottom). The input is only read, and output may be the input
/// itself; input.pixels must hold width x height pixels. Pages narrower than 78 pixels or
/// shorter than 200 rows, and settings whose windows have no size (or more than 65535 pixels
/// a side), leave nothing to measure: the page is copied through unchanged. On OutOfMemory
/// the output is left as it was.
EngineStatus RemoveBorders(const PageRaster& input, const BorderSettings& settings,
                           PageRaster& output);

/// RemoveBorders for a bilevel page: the border lines it finds on the page's raster (black
/// pixels black, the others white), from the same counts, and the kept rectangle plus one white
/// row at the bottom as a new bilevel page with the same black bit, the smallest stride and
/// white padding. A page with nothing to measure is copied through into such a page.
/// The input is only read; on OutOfMemory the output is left as it was.
EngineStatus RemoveBorders(const BilevelPage& input, const BorderSettings& settings,
                           BilevelPage& output);

/// How RemoveBorders decides the crop when given options.
struct CropOptions {
    CropMode mode{.exact = true};
    /// Where to report the decision, when given. Left as it was when the call fails.
    CropDecision* decision = nullptr;
};

/// RemoveBorders with a choice of mode, reporting the decision. In the exact mode the output is
/// exactly that of RemoveBorders without options.
EngineStatus RemoveBorders(const PageRaster& input, const BorderSettings& settings,
                           PageRaster& output, const CropOptions& options);
EngineStatus RemoveBorders(const BilevelPage& input, const BorderSettings& settings,
                           BilevelPage& output, const CropOptions& options);

}  // namespace marvane
