// The review report of a run: a page that names the pages worth a look and shows every page's
// crop, for a person to check a run at a glance and correct it, and the same facts as JSON for
// programs.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "batch/report/ReportRead.h"
#include "batch/run/RunListener.h"
#include "batch/run/RunOptions.h"

namespace marvane {

/// The sides in guardedSides (GuardSide bits) by name, in the order left, top, right, bottom.
std::vector<std::string> GuardedSideNames(unsigned guardedSides);

/// The warning for a page on which the content guard kept sides, as in
/// "scans/a.tif page 3: top and bottom kept, the measured cut would remove page content"
/// (pages counted from 1).
std::string GuardWarning(const PageRecord& page);

/// Why a person should look at a page's crop: reasons in words, empty when nothing is in
/// doubt (a border found and removed, or a page without border kept whole), and their weight,
/// which ranks the pages to check.
struct PageDoubt {
    std::vector<std::string> reasons;
    int weight = 0;
};

/// The page's doubts, from how its crop was decided: the guard's cut against the paper's edge,
/// border kept beyond the paper, paper that reaches the scan's edge, no paper found, a page
/// copied through unmeasured or encoded again.
PageDoubt CheckPage(const PageRecord& page);

/// report.json's text for the pages, in their order (their thumbnails play no part):
/// {"pages": [{"input": ..., "output": ..., "page": 0, "width": W, "height": H,
///   "measured": [l, t, r, b] or null, "written": [l, t, r, b], "guarded": ["top", ...],
///   "paper": [l, t, r, b] or null, "border": ["left", ...], "check": ["reason", ...]}, ...]}
/// A JPEG page cropped on its compressed blocks adds "grid": [sides moved for the block grid];
/// one decoded and encoded again instead adds "reencoded": "why". Then the run's problems:
/// "problems": [{"file": ..., "page": 2 or null, "reason": ..., "detail": ...,
/// "stopped": whether the file failed for it}, ...].
std::string ReportJson(const std::vector<PageRecord>& pages,
                       const std::vector<RunProblem>& problems = {});

/// Makes the review's pictures of the page, JPEG files, from its thumbnail and its preview
/// (thumbnailFile and previewFile, each empty when the page has no such picture), and lets the
/// pictures go.
void MakeReviewPictures(PageRecord& page);

/// Collects a run's pages and writes DIR/index.html, DIR/report.json and the pictures that
/// index.html shows, as JPEG files in DIR/thumbs and, for the pages to check, DIR/previews: it
/// opens from the disk in any browser and loads nothing from elsewhere. The pictures are written
/// as their page is heard of, so that a long run holds only the pages' facts.
///
/// Notes:
///  1. The review lasts: the pages of an earlier run's report in DIR are kept for every file of
///     which this run tells no page (skipped because its output exists, not reached, failed,
///     or not in this run's list), so that a resumed run's review covers every page done.
///     A file this run did tells its pages anew, in place of the earlier ones. A kept page keeps
///     its reasons to check it as the earlier report gives them.
///  2. A run that tells no page and no problem leaves an earlier report as it was.
///  3. A page's pictures have one name from run to run (ThumbnailName, PreviewName); a picture
///     whose page is gone from the report, or that the page no longer has, is removed with it.
class ReviewReport : public RunListener {
public:
    /// The longer side of the thumbnails a run should make for the report's list
    /// (RunOptions::thumbnailWidth).
    static constexpr uint32_t kThumbnailWidth = 200;
    /// The longer side of the previews, which a run should make for the pages to check
    /// (RunOptions::previewSize and previewFor: WantsPreview).
    static constexpr uint32_t kPreviewSize = 1000;
    static bool WantsPreview(const PageRecord& page) { return !CheckPage(page).reasons.empty(); }
    /// Asks the run for the pictures the report shows.
    static void AskForPictures(RunOptions& options) {
        options.thumbnailWidth = kThumbnailWidth;
        options.previewSize = kPreviewSize;
        options.previewFor = WantsPreview;
    }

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
    /// Adds a page read from another report, with its pictures (files, copied into the report's
    /// thumbs and previews folders; none when empty), after the pages told so far.
    void AddPage(const ReportEntry& entry, const std::string& thumbnail,
                 const std::string& preview);

    ~ReviewReport() override;
    ReviewReport(const ReviewReport&) = delete;
    ReviewReport& operator=(const ReviewReport&) = delete;

    /// Makes the page's pictures (MakeReviewPictures) on the thread that prepared it, and
    /// writes them there into the report's folder under temporary names.
    void PagePrepared(PageRecord& page) override;
    /// Puts the page's pictures in the thumbs and previews folders, under their names, and
    /// keeps its facts.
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
    /// Pages to check, those with a reason in doubt: after Write, of every page the report
    /// holds; before, of those told by this run.
    int ToCheck() const;

private:
    /// Writes a picture of a page as name below the folder; false, counted and named among the
    /// files not written, when it cannot be.
    bool WritePicture(const std::string& name, const std::vector<uint8_t>& bytes);
    /// Writes a picture made on a worker under a temporary name in the folder: its path, or
    /// empty when it could not be written (PageDone then writes it itself).
    std::string WriteAside(const std::string& name, const std::vector<uint8_t>& bytes);
    /// Gives a picture written aside its name, or else writes it as WritePicture does.
    bool PlacePicture(const std::string& name, const std::string& aside,
                      const std::vector<uint8_t>& bytes);
    /// Removes the pictures written aside for pages that were never done.
    void RemoveAsides();
    /// Copies a picture file of another report in as name; false, counted, when it cannot be.
    bool CopyPicture(const std::string& from, const std::string& name);
    /// Makes the thumbs folder, and the previews folder for a page with a preview, once.
    void MakePictureFolders(bool preview);

    std::string folder_;
    std::vector<ReportEntry> pages_;  ///< without their pictures' pixels
    std::vector<ReportEntry> earlier_;
    bool earlierFound_ = false;  ///< a report.json was there, read or not
    std::string earlierProblem_;
    /// Pictures of an earlier report of an older version, by their place in the list: those
    /// of pages kept take the pages' own names (ThumbnailName) when the report is written.
    std::vector<std::pair<size_t, std::string>> oldNames_;
    std::vector<std::string> inputs_;
    int written_ = -1;
    int kept_ = 0;
    int toCheck_ = -1;
    bool leftAsItWas_ = false;
    bool thumbsFolder_ = false;    ///< the thumbs folder was made
    bool previewsFolder_ = false;  ///< the previews folder was made
    std::string thumbnailError_;   ///< the first picture that could not be written
    int thumbnailsFailed_ = 0;     ///< how many could not be written
    std::mutex asideLock_;
    std::set<std::string> asides_;  ///< pictures written aside and not yet placed
    std::vector<std::string> endNotices_;
    std::vector<RunProblem> problems_;
};

}  // namespace marvane
