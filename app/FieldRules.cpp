/*
 * Pure text rules that turn typed or chosen folders into the forms a run takes. Backslash counts
 * as a separator on Windows alone; elsewhere it is an ordinary character of a name.
 */
#include "app/FieldRules.h"

#include <QFileInfo>

namespace marvane {
namespace {

bool EndsInSeparator(const QString& text) {
    if (text.endsWith(QLatin1Char('/'))) return true;
#ifdef Q_OS_WIN
    if (text.endsWith(QLatin1Char('\\'))) return true;
#endif
    return false;
}

}  // namespace

QString TrimTrailingSpaces(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) --end;
    text.truncate(end);
    return text;
}

QString TrimTrailingControls(QString text) {
    // Code 0 is not in the range, so a null character stops the trimming.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() >= 1 && text.at(end - 1).unicode() <= 32) --end;
    text.truncate(end);
    return text;
}

QString WithTrailingSeparator(QString folder) {
    if (!EndsInSeparator(folder)) {
#ifdef Q_OS_WIN
        folder += QLatin1Char('\\');
#else
        folder += QLatin1Char('/');
#endif
    }
    return folder;
}

QString InputSpecForFolder(const QString& folder) {
    return WithTrailingSeparator(folder) + QStringLiteral("*.tif");
}

QString InputSpecForTyped(const QString& typed) {
    if (typed.isEmpty()) return typed;
    if (EndsInSeparator(typed) || QFileInfo(typed).isDir()) return InputSpecForFolder(typed);
    return typed;
}

QString InputSpecHint() {
    return QStringLiteral(
        "A folder and a pattern, such as scans/*.tif; a folder alone means its "
        "*.tif files");
}

}  // namespace marvane
