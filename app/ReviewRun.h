// The dialog's side of a run's review: where it is written (beside the log file, or the output
// folder), and the report opened in the browser.
#pragma once

#include <QString>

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

}  // namespace marvane
