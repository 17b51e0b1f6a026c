// The dialog's side of a run's review: the guarded pages counted, the review report written
// beside the log file (or the output folder), and the report opened in the user's browser.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "batch/plan/RunPlan.h"
#include "batch/report/ReviewReport.h"
#include "batch/run/RunListener.h"

namespace marvane {

/// Shows a report's page; the desktop's browser by default, something else in tests.
class ReportViewer {
public:
    virtual ~ReportViewer() = default;
    /// False when nothing could be started to show it.
    virtual bool Open(const QString& indexPath) = 0;
};

/// Opens the page in the desktop's web browser.
class DesktopReportViewer : public ReportViewer {
public:
    bool Open(const QString& indexPath) override;
};

/// Where the dialog writes the review report of a run: beside its log, FILE.review, or without
/// a log beside the output folder, OUTPUT.review.
QString ReviewFolderFor(const QString& logFilePath, const QString& outputFolder);

/// What the dialog says at the end of a run on which the guard kept sides of pagesGuarded
/// pages, naming the first of them (firstPages, as "a.tif page 3"): reportPath is the
/// report to open, empty when none was written; logSet tells whether it was to go beside a log.
QString GuardNoticeText(int pagesGuarded, const QStringList& firstPages, const QString& reportPath,
                        bool logSet);

/// One run's review. Begin before the run, which then calls PageDone from its thread; Finish
/// and the counts after it has ended.
class ReviewRun : public RunListener {
public:
    /// Readies a report in ReviewFolderFor(logFilePath, outputFolder) (when its folder can be
    /// made), and asks the planned run for the report's thumbnails then. The run is to tell
    /// this listener of every page.
    void Begin(const QString& logFilePath, const QString& outputFolder, RunPlan& plan);
    void PageDone(const PageRecord& page) override;
    void PagePrepared(PageRecord& page) override;
    /// Writes the report, when there is one, with how the run ended (its end notices) and its
    /// problems; its index.html, or empty when none was written.
    QString Finish(std::vector<std::string> endNotices = {}, std::vector<RunProblem> problems = {});
    int Guarded() const { return guarded_; }
    /// The first guarded pages, as "a.tif page 3".
    const QStringList& FirstGuarded() const { return firstGuarded_; }

    /// Guarded pages named in the dialog's notice; the report lists them all.
    static constexpr int kPagesNamed = 3;

private:
    std::unique_ptr<ReviewReport> report_;
    int guarded_ = 0;
    QStringList firstGuarded_;
};

}  // namespace marvane
