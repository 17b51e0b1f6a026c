// Placeholder until the detection stages land: copies the page through unchanged.
#include "engine/Engine.h"

namespace marvane {

EngineStatus RemoveBorders(const PageRaster& input, const BorderSettings&, PageRaster& output,
                           const EngineYield& yield) {
    output = input;
    if (yield) yield();
    return EngineStatus::Ok;
}

}  // namespace marvane
