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

}  // namespace marvane
