// Pictures whose pixels of one colour are to show what lies under them.
#pragma once

#include <QColor>
#include <QImage>

namespace marvane {

/// A copy of picture (as 32-bit ARGB) whose pixels of the key colour are fully transparent;
/// the key is matched on red, green and blue alone.
QImage ClearKeyColour(const QImage& picture, const QColor& key);

}  // namespace marvane
