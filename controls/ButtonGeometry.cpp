/*
 * Computes where a button's picture and caption go, how far the button grows and how a strip
 * divides, in whole pixels and without state. Both positions centre through CentreOffset and take
 * the same pressed shift, so picture and caption move together.
 */
#include "controls/ButtonGeometry.h"

#include <algorithm>

namespace marvane {

int ButtonImageIndex(bool disabled, bool hover) {
    if (disabled) return kImageDisabled;
    return hover ? kImageHover : kImageNormal;
}

int CentreOffset(int clientExtent, int pictureExtent) {
    // Extents 10 and 13 differ by -3 and give -2, where plain division would truncate to -1.
    const int difference = clientExtent - pictureExtent;
    // Floor division by two, also for a negative difference.
    return difference >= 0 ? difference / 2 : -((-difference + 1) / 2);
}

GeoPoint ButtonPicturePosition(const GeoRect& item, GeoSize picture, bool hasCaption,
                               int imageMargin, bool pressed) {
    const int shift = pressed ? 1 : 0;
    GeoPoint p;
    if (hasCaption) {
        p.x = item.left + imageMargin;
    } else {
        p.x = item.left + CentreOffset(item.Width(), picture.width);
    }
    p.y = item.top + CentreOffset(item.Height(), picture.height);
    p.x += shift;
    p.y += shift;
    return p;
}

GeoPoint ButtonCaptionPosition(const GeoRect& client, GeoSize caption, bool hasImages,
                               int imageMargin, int imageWidth, int textGap, bool pressed) {
    const int shift = pressed ? 1 : 0;
    const int clientWidth = client.right - client.left;
    GeoPoint p;
    if (hasImages) {
        // Client 100, gap 8, image 16, margin 4 and caption 40 leave 32, so x is 28 + 16 = 44 from
        // the left. A caption too wide gets 0 and starts right after the gap instead of sliding
        // over the picture.
        const int room =
            std::max(0, clientWidth - textGap - imageWidth - imageMargin - caption.width);
        p.x = client.left + imageMargin + imageWidth + textGap + room / 2;
    } else {
        p.x = client.left + CentreOffset(clientWidth, caption.width);
    }
    p.y = client.top + CentreOffset(client.Height(), caption.height) - 1;
    p.x += shift;
    p.y += shift;
    return p;
}

// A 40 x 8 button gets 2; below 4 pixels the inset is 0.
int FocusInset(int width, int height) { return std::min(3, std::min(width, height) / 4); }

GeoSize GrownButtonSize(GeoSize button, GeoSize image) {
    return {std::max(button.width, image.width), std::max(button.height, image.height)};
}

int StripImageCount(int stripWidth, int stripHeight, int width, int height) {
    // Rejecting a width of 0 here also protects the division below.
    if (width <= 0 || height <= 0 || stripHeight < height || stripWidth < width) return 0;
    return stripWidth / width;
}

int DisabledGrey(Rgb pixel) {
    // Brightness weighted as the eye sees it: 11, 16 and 5 thirty-seconds.
    const int brightness = (pixel.red * 11 + pixel.green * 16 + pixel.blue * 5) / 32;
    // The weights add up to 32, so channels of 0 to 255 give 128 for black and 255 for white.
    return 128 + brightness / 2;
}

}  // namespace marvane
