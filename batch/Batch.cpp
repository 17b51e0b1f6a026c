// Placeholder until the batch run lands: lists nothing.
#include "batch/Batch.h"

namespace marvane {

BatchResult RunBatch(const BatchOptions&, BatchProgress& progress) {
    progress.SetInputFileCount(0);
    progress.SetProgressRange(0, 0);
    progress.SetProgressPosition(0);
    progress.SetCurrentFile("(Finished)");
    return {};
}

}  // namespace marvane
