// marvane-windows-artwork FOLDER [--check]: writes the Windows resources' pictures
// (marvane.ico, start.bmp, exit.bmp) into FOLDER from the drawing the dialog shows; with
// --check, writes nothing and says which files in FOLDER differ from the drawing.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QString>
#include <cstdio>
#include <cstring>

#include "res/WindowsArtwork.h"

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::strcmp(argv[2], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: marvane-windows-artwork FOLDER [--check]\n");
        return 2;
    }
    // The captions need fonts, which need an application; no window is shown.
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!check && !QDir().mkpath(folder)) {
        std::fprintf(stderr, "marvane-windows-artwork: cannot make the folder %s\n",
                     qPrintable(folder));
        return 1;
    }
    int status = 0;
    for (const marvane::res::WindowsArtworkFile& file : marvane::res::WindowsArtworkFiles()) {
        const QString path = QDir(folder).filePath(file.name);
        if (check) {
            QFile kept(path);
            if (!kept.open(QIODevice::ReadOnly) || kept.readAll() != file.bytes) {
                std::fprintf(stderr,
                             "marvane-windows-artwork: %s is not what the drawing paints "
                             "(write it again with marvane-windows-artwork)\n",
                             qPrintable(path));
                status = 1;
            }
            continue;
        }
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size() ||
            !out.commit()) {
            std::fprintf(stderr, "marvane-windows-artwork: cannot write %s\n", qPrintable(path));
            status = 1;
        }
    }
    return status;
}
