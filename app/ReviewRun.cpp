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

void GuardedPages::Clear() {
    guarded_ = 0;
    firstGuarded_.clear();
}

void GuardedPages::PageDone(const PageRecord& page) {
    if (IsGuarded(page) && ++guarded_ <= kPagesNamed) {
        // By name only, so that the notice stays short; the report has the whole paths.
        const QString path = QFile::decodeName(QByteArray::fromStdString(page.input));
        firstGuarded_
            << QStringLiteral("%1 page %2").arg(QFileInfo(path).fileName()).arg(page.page + 1);
    }
}

}  // namespace marvane
