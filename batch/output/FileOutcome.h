// How one file of a run ended: its output's fate, as the output file and the run tell it.
#pragma once

namespace marvane {

/// How one file of a run ended.
enum class FileOutcome {
    Skipped,       ///< its output exists and overwriting is off
    Processed,     ///< every page of the input was visited and the output is in place
    OpenFailed,    ///< the input could not be opened as a TIFF file
    CreateFailed,  ///< the output could not be created (or put in place)
    InputKept,     ///< the output would replace its own input but lacks some of its pages
    NoPages,       ///< not one page of the input could be written: no output is made
};

}  // namespace marvane
