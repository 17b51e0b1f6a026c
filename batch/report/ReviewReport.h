// The review report of a run: a page that shows every page's crop on a thumbnail, for a person
// to check a run at a glance, and the same facts as JSON for programs.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "batch/report/ReportRead.h"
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

/// Collects a run's pages and writes DIR/index.html, DIR/report.json and the thumbnails, as
/// PNG files in DIR/thumbs, that index.html shows: it opens from the disk in any browser and
/// loads nothing from elsewhere. A thumbnail is written as its page is heard of, so that a long
/// run holds only the pages' facts.
///
/// Notes:
///  1. The review lasts: the pages of an earlier run's report in DIR are kept for every file of
///     which this run tells no page (skipped because its output exists, not reached, failed,
///     or not in this run's list), so that a resumed run's review covers every page done.
///     A file this run did tells its pages anew, in place of the earlier ones.
///  2. A run that tells no page and no problem leaves an earlier report as it was.
///  3. A page's picture has one name from run to run (ThumbnailName); a picture whose page is
///     gone from the report is removed with it.
class ReviewReport : public RunListener {
public:
    /// The width of the thumbnails a run should make for the report.
    static constexpr uint32_t kThumbnailWidth = 200;

    explicit ReviewReport(std::string folder);

    /// Creates the report's folder and makes sure that files can be written there (leaving
    /// nothing behind), so that a run can find out before it starts that its report can be
    /// written, and reads the report an earlier run left there. False when the folder cannot be
    /// written.
    bool Prepare();
    /// Why the report.json found there could not be read back; empty when there was none or it
    /// was read. Such a report is replaced whole by this run's.
    const std::string& EarlierProblem() const { return earlierProblem_; }
    /// The inputs of the run's list, in list order: the report's pages follow it, those of an
    /// earlier report in their places (without it, the order in which pages are told).
    void SetInputs(std::vector<std::string> inputs) { inputs_ = std::move(inputs); }
    /// Drops every page of the earlier report, and its pictures, at once: the report is made
    /// anew from the pages told and added (a merge of reports).
    void DropEarlier();
    /// Adds a page read from another report, with its picture (a file, copied into the report's
    /// thumbs folder; none when empty), after the pages told so far.
    void AddPage(const ReportEntry& entry, const std::string& picture);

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
    /// Pages in the report: after Write, every page it holds; before, those told by this run.
    int Pages() const { return written_ >= 0 ? written_ : static_cast<int>(pages_.size()); }
    /// Of them, pages kept from the earlier report (after Write).
    int PagesKept() const { return kept_; }
    /// After Write: nothing was told, and the earlier report was left as it was.
    bool LeftAsItWas() const { return leftAsItWas_; }
    /// Pages on which the content guard kept a side, of those this run told.
    int Guarded() const;

private:
    std::string folder_;
    std::vector<ReportEntry> pages_;  ///< without their thumbnails' pixels
    std::vector<ReportEntry> earlier_;
    bool earlierFound_ = false;  ///< a report.json was there, read or not
    std::string earlierProblem_;
    /// Pictures of an earlier report of an older version, by their place in the list: those
    /// of pages kept take the pages' own names (ThumbnailName) when the report is written.
    std::vector<std::pair<size_t, std::string>> oldNames_;
    std::vector<std::string> inputs_;
    int written_ = -1;
    int kept_ = 0;
    bool leftAsItWas_ = false;
    std::string thumbnailError_;  ///< the first thumbnail that could not be written
    int thumbnailsFailed_ = 0;    ///< how many could not be written
    std::vector<std::string> endNotices_;
    std::vector<RunProblem> problems_;
};

}  // namespace marvane
