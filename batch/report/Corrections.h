// Corrections: the rectangles a person chose for some pages after looking at the review, and the
// run that writes those pages again. Both front ends read the same file and make the same run.
//
// The file is JSON:
//   {"corrections": [{"input": "scans/a.tif", "page": 3, "written": [120, 80, 1650, 2140]}]}
// input and page as report.json names them (the input as listed, the page from 0); written is
// the rectangle the output page is to hold, [left, top, right, bottom] in the input page's
// pixels, right and bottom exclusive.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "batch/plan/RunPlan.h"
#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"
#include "engine/Crop.h"

namespace marvane {

/// One page's correction.
struct Correction {
    std::string input;  ///< the input as the run lists it (its bytes)
    int32_t page = 0;   ///< from 0
    CropRect written;
};

/// Reads a corrections file. False, with error in plain words naming what is wrong and where
/// ("line 3, column 14: expected ','", "correction 2 (\"input\": \"scans/a.tif\", \"page\": 3):
/// its \"written\" is not four whole numbers"), when it is not one.
bool ReadCorrections(const std::string& path, std::vector<Correction>& corrections,
                     std::string& error);
/// The same for the file's text.
bool ParseCorrections(std::string_view text, std::vector<Correction>& corrections,
                      std::string& error);

/// The run that writes corrected pages again.
struct CorrectionRun {
    /// The listed files that hold a corrected page, in list order.
    std::vector<FileJob> files;
    /// Every corrected page's rectangle, by input and page (RunOptions::corrections).
    std::shared_ptr<const std::map<std::pair<std::string, int32_t>, CropRect>> rectangles;
};

/// Checks every correction against the run's list and the pages themselves, before anything is
/// written: the file is listed, it has that page, the rectangle is not empty and lies inside
/// the page, and no page is corrected twice. False, with error naming the first correction
/// that fails and why, when one does.
bool PlanCorrections(const std::vector<Correction>& corrections, const std::vector<FileJob>& files,
                     CorrectionRun& run, std::string& error);

/// ReadCorrections and PlanCorrections in one.
bool LoadCorrections(const std::string& path, const std::vector<FileJob>& files, CorrectionRun& run,
                     std::string& error);

/// Writes the files of run again, every output replaced (options.overwrite whatever it was),
/// their corrected pages cropped to exactly their rectangles and every other page as a run
/// writes it; no other file is touched. The review report, when listener holds one, keeps the
/// pages of every other file as the earlier report has them.
RunResult RunCorrections(const CorrectionRun& run, RunOptions options, RunListener& listener);

}  // namespace marvane
