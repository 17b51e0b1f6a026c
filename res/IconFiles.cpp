// marvane-icons OUTDIR: writes the program's icon for the desktop, as the build installs it:
// OUTDIR/hicolor/NxN/apps/NAME.png for each size and OUTDIR/hicolor/scalable/apps/NAME.svg,
// all from the drawing the dialog shows.
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <cstdio>

#include "res/Artwork.h"

// Creates no QGuiApplication, so it can use only artwork that needs neither text nor QPixmap.
// Returns 2 for a wrong argument count, 1 at the first file that fails and 0 at the end; files
// written before a failure stay in place.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: marvane-icons OUTDIR NAME\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor/");
    const QString name = QString::fromLocal8Bit(argv[2]);
    const auto fail = [](const QString& path) {
        std::fprintf(stderr, "marvane-icons: cannot write %s\n", qPrintable(path));
        return 1;
    };

    for (int size : {16, 32, 48, 128, 256}) {
        const QString folder = root + QStringLiteral("%1x%1/apps/").arg(size);
        const QString path = folder + name + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !marvane::res::PaintAppIcon(size).save(path, "PNG")) {
            return fail(path);
        }
    }
    const QString folder = root + QStringLiteral("scalable/apps/");
    const QString path = folder + name + QStringLiteral(".svg");
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves an earlier SVG as it was. Naming the path here opens nothing yet; the folder
    // must exist before open.
    QSaveFile svg(path);
    const QByteArray text = marvane::res::AppIconSvg();
    if (!QDir().mkpath(folder) || !svg.open(QIODevice::WriteOnly) ||
        svg.write(text) != text.size() || !svg.commit()) {
        return fail(path);
    }
    return 0;
}
