// The review report of a run: a page that shows every page's crop on a thumbnail, for a person
// to check a run at a glance, and the same facts as JSON for programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch/run/RunListener.h"

namespace marvane {

/// The sides in guardedSides (GuardSide bits) by name, in the order left, top, right, bottom.
std::vector<std::string> GuardedSideNames(unsigned guardedSides);

/// The warning for a page on which the content guard kept sides, as in
/// "scans/a.tif page 3: top and bottom kept, the measured cut would remove page content"
/// (pages counted from 1).
std::string GuardWarning(const PageRecord& page);

/// report.json's text for the pages, in their order (their thumbnails play no part):
/// {"pages": [{"input": ..., "output": ..., "page": 0, "width": W, "height": H,
///   "measured": [l, t, r, b] or null, "written": [l, t, r, b], "guarded": ["top", ...]}, ...]}
/// A JPEG page cropped on its compressed blocks adds "grid": [sides moved for the block grid];
/// one decoded and encoded again instead adds "reencoded": "why".
std::string ReportJson(const std::vector<PageRecord>& pages);

/// The page's thumbnail with its measured rectangle (dashed) and written rectangle drawn on it,
/// as PNG bytes; empty when the page has no thumbnail.
std::vector<uint8_t> ReviewThumbnailPng(const PageRecord& page);

/// Something that went wrong in a run, as the report lists it.
struct RunProblem {
    std::string file;    ///< the input as listed
    int page = -1;       ///< from 0; -1 for the file as a whole
    std::string reason;  ///< in plain words
    std::string detail;  ///< the library's own words, when it gave any
};

/// Collects a run's pages and writes DIR/index.html, DIR/report.json and the thumbnails, as
/// PNG files in DIR/thumbs, that index.html shows: it opens from the disk in any browser and
/// loads nothing from elsewhere. A thumbnail is written as its page is heard of, so that a long
/// run holds only the pages' facts.
class ReviewReport : public RunListener {
public:
    /// The width of the thumbnails a run should make for the report.
    static constexpr uint32_t kThumbnailWidth = 200;

    explicit ReviewReport(std::string folder);

    /// Creates the report's folder and writes an empty report.json there, so that a run can
    /// find out before it starts that its report can be written. False when it cannot.
    bool Prepare();

    /// Makes the page's picture (ReviewThumbnailPng) on the thread that prepared it.
    void PagePrepared(PageRecord& page) override;
    /// Writes the page's picture into the thumbs folder and keeps its facts.
    void PageDone(const PageRecord& page) override;

    /// What the report says at its top of how the run ended, when it did not work through its
    /// list (the run's end notices), and the run's problems, listed after the counts.
    void SetRunEnd(std::vector<std::string> notices, std::vector<RunProblem> problems);

    /// Writes index.html and report.json, each whole or not at all (as the thumbnails are).
    /// False, with error naming the files that could not be written, when one of them or a
    /// thumbnail could not be; a page or report.json that could not be written is not left
    /// from before either.
    bool Write(std::string& error);

    /// The report's page, DIR/index.html.
    std::string IndexPath() const;
    int Pages() const { return static_cast<int>(pages_.size()); }
    /// Pages on which the content guard kept a side.
    int Guarded() const;

private:
    std::string folder_;
    std::vector<PageRecord> pages_;        ///< without their thumbnails
    std::vector<std::string> thumbnails_;  ///< file name below folder_, empty when none
    std::string thumbnailError_;           ///< the first thumbnail that could not be written
    int thumbnailsFailed_ = 0;             ///< how many could not be written
    std::vector<std::string> endNotices_;
    std::vector<RunProblem> problems_;
};

}  // namespace marvane
