/*
 * Makes a converted copy of a picture and zeroes each pixel that matches the key, ignoring alpha,
 * so the caller's image stays unchanged.
 */
#include "controls/ColourKey.h"

namespace marvane {

QImage ClearKeyColour(const QImage& picture, const QColor& key) {
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb keyRgb = key.rgb() & 0x00FFFFFFu;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((row[x] & 0x00FFFFFFu) == keyRgb) row[x] = 0;
        }
    }
    return image;
}

}  // namespace marvane
