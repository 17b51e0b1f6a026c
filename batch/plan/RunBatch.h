// A whole run over a file specification.
#pragma once

#include "batch/run/RunOptions.h"
#include "batch/run/RunProgress.h"

namespace marvane {

/// Lists the files of options.inputSpec and processes them into options.outputFolder.
RunResult RunBatch(const RunOptions& options, RunProgress& progress);

}  // namespace marvane
