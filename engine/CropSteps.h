// The steps of RemoveBorders inside one page's work, shared by the engine's entries.
#pragma once

#include <new>
#include <stdexcept>

#include "engine/BlackCounts.h"
#include "engine/Crop.h"

namespace marvane {

/// The page cropped to rect (non-empty, inside the page) plus one white row. Throws std::bad_alloc
/// when the budget or the heap cannot hold the output.
PageRaster CropTo(const PageRaster& input, const CropRect& rect, MemoryBudget& budget);
BilevelPage CropTo(const BilevelPage& input, const CropRect& rect, MemoryBudget& budget);

/// The page as it is (a bilevel page with the smallest stride and white padding), for pages
/// that are not measured.
PageRaster CopyThrough(const PageRaster& input, MemoryBudget& budget);
BilevelPage CopyThrough(const BilevelPage& input, MemoryBudget& budget);

/// Runs one entry's work on a page. The work throws when the budget or the heap cannot hold
/// what it needs (or a size no vector can hold); every entry of the engine turns that into
/// EngineStatus::OutOfMemory here, and nowhere else, so that no entry ever throws and the
/// caller's output is left as it was.
template <typename Work>
EngineStatus WithinMemory(Work&& work) {
    try {
        work();
        return EngineStatus::Ok;
    } catch (const std::bad_alloc&) {
        return EngineStatus::OutOfMemory;
    } catch (const std::length_error&) {
        return EngineStatus::OutOfMemory;
    }
}

}  // namespace marvane
