// Checks made before a run starts.
#pragma once

#include <string>

#include "batch/run/RunOptions.h"

namespace marvane {

/// Why the folder of an input specification cannot be searched: "the folder scans/ does not
/// exist", "scans/ is not a folder", "the folder scans/ cannot be read: permission denied".
/// Empty when it can be (a specification without a folder means the current folder).
std::string InputFolderProblem(const std::string& inputSpec);

/// True when the run would write some output over its own input: overwriting is on and the
/// output folder is the specification's folder, or, with recurse, one of its sub-folders in
/// which some listed file's output is that file itself.
bool ReplacesInputs(const RunOptions& options);

}  // namespace marvane
