// Why a file of a run failed, found where the run fails it.
#pragma once

#include <string>

#include "batch/output/FileOutcome.h"
#include "tiffio/TiffMessages.h"

namespace marvane {

/// The reason a file of a run failed, in the system's words where it has them ("permission
/// denied", "not a directory"). An input that could not be opened is told by what opening it
/// found (opened), when that is known; otherwise, as for an output that could not be created,
/// the reason is found by looking at the paths after the failure.
std::string FailureReason(FileOutcome outcome, const std::string& input, const std::string& output,
                          const OpenFailure* opened = nullptr);

}  // namespace marvane
