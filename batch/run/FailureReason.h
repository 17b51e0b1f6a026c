// Why a file of a run failed, in words, from what the step that failed found.
#pragma once

#include <string>

#include "batch/output/FileOutcome.h"
#include "batch/output/OutputFile.h"
#include "tiffio/TiffMessages.h"

namespace marvane {

/// The reason a file of a run failed, in the system's words where it has them ("permission
/// denied", "not a directory"): for an input that could not be opened, what opening it found
/// (opened); for an output that could not be created or put in place, what the step that
/// failed found (created). Only where opening found out nothing (the system's wide open on
/// Windows) is the input looked at again.
std::string FailureReason(FileOutcome outcome, const std::string& input, const std::string& output,
                          const OpenFailure& opened = {}, const CreateFailure& created = {});

}  // namespace marvane
