// The work of a run over a list of files, on as many threads as it is given, with everything
// a user or a file can see exactly as one thread working through the list in order makes it.
#pragma once

#include <string>
#include <vector>

#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"

namespace marvane {

/// Processes the files in list order until the list ends, a file cannot be opened or its output
/// created (the files after it are never touched), or the listener asks to stop. Of options, the
/// list's own fields (inputSpec, outputFolder, recurse, createSubFolders) are not used.
///
/// Notes:
///  1. Pages of several files, and of one file, are decoded, cropped and encoded on worker
///     threads, a bounded number ahead (pages much larger than the one in turn a little further
///     ahead, within the memory budget); outputs are assembled and put in place, log lines
///     written and reports delivered by one file at a time, in list order. The outputs, the
///     log, the reports and the progress are the same for every number of threads.
///  2. Whether a file is skipped is decided in list order against the disk and the outputs of
///     the files before it, so two inputs that share an output behave as they do one by one.
///  3. A file whose input is the output of a file before it is read only after that output is
///     in place.
///  4. The listener hears of the list, of each file as it begins (after it is asked whether
///     to stop) and as it is done, and of the end; of every page decided, and of the messages
///     of every file and page, in list order.
///  5. An unexpected exception (out of memory, say) ends the run as a stop does: the output in
///     hand is let go, the listener hears of the end, and the result carries the error.
RunResult RunFiles(const std::vector<FileJob>& files, const RunOptions& options,
                   RunListener& listener);

}  // namespace marvane
