// The program's pictures as the files a Windows resource script takes: the icon as an .ico
// holding 48, 32 and 16 pixel images, and the button strips as 24-bit bitmaps. Written from
// the same drawing as the Qt dialog's, so that both programs show one picture.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

namespace marvane::res {

/// A picture as a bottom-up 24-bit .bmp file (alpha dropped).
QByteArray BmpFile(const QImage& picture);

/// Pictures as one .ico file, each image 32-bit with its alpha and a mask of the pixels
/// that are less than half opaque. Pictures wider or higher than 256 pixels are left out.
QByteArray IcoFile(const std::vector<QImage>& pictures);

/// The three files of the Windows resources, by file name. Need a running QGuiApplication.
struct WindowsArtworkFile {
    QString name;
    QByteArray bytes;
};
std::vector<WindowsArtworkFile> WindowsArtworkFiles();

}  // namespace marvane::res
