#include "app/ReviewRun.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace marvane {

bool DesktopReportViewer::Open(const QString& indexPath) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(indexPath));
}

QString ReviewFolderFor(const QString& logFilePath, const QString& outputFolder) {
    if (!logFilePath.isEmpty()) return logFilePath + QStringLiteral(".review");
    QString folder = outputFolder;
    while (folder.size() > 1 &&
           (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    // The root has nothing beside it: the report goes inside.
    if (folder == QStringLiteral("/") || folder.isEmpty())
        return folder + QStringLiteral("marvane.review");
    return folder + QStringLiteral(".review");
}

QString GuardNoticeText(int pagesGuarded, const QStringList& firstPages, const QString& reportPath,
                        bool logSet) {
    QString text = pagesGuarded == 1 ? QStringLiteral(
                                           "On 1 page the measured crop would have cut away page "
                                           "content; that side was kept")
                                     : QStringLiteral(
                                           "On %1 pages the measured crop would have cut away page "
                                           "content; those sides were kept")
                                           .arg(pagesGuarded);
    if (!firstPages.isEmpty()) {
        text += QStringLiteral(": ") + firstPages.join(QStringLiteral(", "));
        if (pagesGuarded > firstPages.size())
            text += QStringLiteral(" and %1 more").arg(pagesGuarded - firstPages.size());
    }
    text += QLatin1Char('.');
    if (!reportPath.isEmpty()) {
        text += QStringLiteral(" The review report shows every page with its crop.");
    } else if (logSet) {
        text += QStringLiteral(" The review report could not be written beside the log file.");
    } else {
        text += QStringLiteral(" The review report could not be written beside the output folder.");
    }
    return text;
}

void ReviewRun::Begin(const QString& logFilePath, const QString& outputFolder, RunPlan& plan) {
    guarded_ = 0;
    firstGuarded_.clear();
    report_ = std::make_unique<ReviewReport>(
        QFile::encodeName(ReviewFolderFor(logFilePath, outputFolder)).toStdString());
    if (report_->Prepare()) {
        plan.SetThumbnailWidth(ReviewReport::kThumbnailWidth);
        plan.SetPreviews(ReviewReport::kPreviewSize, ReviewReport::WantsPreview);
        // The pages of the files the run does not do again stay as the earlier report has
        // them, in their places in the list.
        std::vector<std::string> inputs;
        inputs.reserve(plan.Files().size());
        for (const FileJob& file : plan.Files()) inputs.push_back(file.input);
        report_->SetInputs(std::move(inputs));
    } else {
        report_.reset();
    }
}

void ReviewRun::PageDone(const PageRecord& page) {
    if (IsGuarded(page) && ++guarded_ <= kPagesNamed) {
        // By name only, so that the notice stays short; the report has the whole paths.
        const QString path = QFile::decodeName(QByteArray::fromStdString(page.input));
        firstGuarded_
            << QStringLiteral("%1 page %2").arg(QFileInfo(path).fileName()).arg(page.page + 1);
    }
    if (report_) report_->PageDone(page);
}

void ReviewRun::PagePrepared(PageRecord& page) {
    if (report_) report_->PagePrepared(page);
}

QString ReviewRun::Finish(std::vector<std::string> endNotices, std::vector<RunProblem> problems) {
    if (!report_) return {};
    report_->SetRunEnd(std::move(endNotices), std::move(problems));
    std::string failed;
    const bool written = report_->Write(failed);
    const QString index = QFile::decodeName(QByteArray::fromStdString(report_->IndexPath()));
    report_.reset();
    return written ? index : QString();
}

}  // namespace marvane
