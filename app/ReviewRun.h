// The dialog's side of a run's review: where it is written (beside the log file, or the output
// folder), the guarded pages counted for the notice, and the report opened in the browser.
#pragma once

#include <QString>
#include <QStringList>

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

/// The pages of a run on which the guard kept a side, for the dialog's notice. The run calls
/// PageDone from its thread; the counts are read after it has ended.
class GuardedPages : public RunListener {
public:
    /// Before a run: none counted.
    void Clear();
    void PageDone(const PageRecord& page) override;
    int Guarded() const { return guarded_; }
    /// The first guarded pages, as "a.tif page 3".
    const QStringList& FirstGuarded() const { return firstGuarded_; }

    /// Guarded pages named in the dialog's notice; the review lists them all.
    static constexpr int kPagesNamed = 3;

private:
    int guarded_ = 0;
    QStringList firstGuarded_;
};

}  // namespace marvane
