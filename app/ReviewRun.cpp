#include "app/ReviewRun.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "dialog/StartRun.h"

namespace marvane {

bool DesktopReportViewer::Open(const QString& indexPath) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(indexPath));
}

QString ReviewFolderFor(const QString& logFilePath, const QString& outputFolder) {
    return QFile::decodeName(QByteArray::fromStdString(
        dialog::ReviewFolderFor(QFile::encodeName(logFilePath).toStdString(),
                                QFile::encodeName(outputFolder).toStdString())));
}

}  // namespace marvane
