// Why a file of a run failed, found where the run fails it.
#pragma once

#include <string>

#include "batch/output/FileOutcome.h"

namespace marvane {

/// The reason a file of a run failed, in the system's words where it has them ("permission
/// denied", "not a directory"), found by looking at the paths after the failure.
std::string FailureReason(FileOutcome outcome, const std::string& input, const std::string& output);

}  // namespace marvane
