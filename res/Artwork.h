// The program's pictures, painted in code so that no binary art has to be kept in step:
// the application icon and the image strips of the start and exit buttons.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QImage>

namespace marvane::res {

/// One image of a button strip; a strip holds the picture at rest and under the pointer.
inline constexpr int kButtonImageWidth = 89;
inline constexpr int kButtonImageHeight = 39;

/// Strip pixels of this colour let the button face show through.
inline QColor StripKeyColour() { return QColor(255, 0, 255); }

/// The icon at one size: a scanned page in its dark scanner frame, with crop marks
/// showing where the frame is cut away.
QImage PaintAppIcon(int size);
/// The icon in 16, 32 and 48 pixels. Needs a running QGuiApplication.
QIcon AppIcon();
/// The icon as an SVG document, the same picture as PaintAppIcon(kScalableIconSize): the
/// desktop's scalable icon.
inline constexpr int kScalableIconSize = 256;
QByteArray AppIconSvg();

/// 178 x 39 strips times scale (1 to 4: drawn for a screen of that many pixels a point, so that
/// they stay crisp), 24-bit (no alpha), key colour around the picture. Need a running
/// QGuiApplication, because they carry a caption, whose underlined letter is the button's key
/// with Alt.
QImage PaintStartStrip(int scale = 1);
QImage PaintStopStrip(int scale = 1);
QImage PaintExitStrip(int scale = 1);

}  // namespace marvane::res
