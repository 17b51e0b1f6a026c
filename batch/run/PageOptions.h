// What a run's options ask of each page it prepares.
#pragma once

#include <cstdint>
#include <string>

#include "batch/run/RunOptions.h"
#include "tiffio/PreparedPage.h"

namespace marvane {

/// How page (from 0) of input is prepared in a run with options: the rules' crops alone or the
/// border model, the thumbnail, a dry run's measuring only, and a person's correction.
PrepareOptions PrepareOptionsFor(const RunOptions& options, const std::string& input, int32_t page);

}  // namespace marvane
