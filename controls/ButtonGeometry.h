// Layout arithmetic of the image button, kept free of widgets so that it can be checked
// without a window system.
#pragma once

#include "controls/BalloonGeometry.h"

namespace marvane {

/// Images of a button strip, in strip order.
enum ButtonImage { kImageNormal = 0, kImageHover = 1, kImageDisabled = 2 };

/// The disabled image wins over the hover image.
int ButtonImageIndex(bool disabled, bool hover);

/// Offset that centres a picture in a client extent: half the difference, rounded towards
/// minus infinity, so a picture larger than the button hangs over both sides.
int CentreOffset(int clientExtent, int pictureExtent);

/// Top-left corner of the picture inside the item rectangle. Without a caption the
/// picture is centred; with one it keeps margin pixels from the left edge. A pressed
/// button moves it one pixel right and down.
GeoPoint ButtonPicturePosition(const GeoRect& item, GeoSize picture, bool hasCaption,
                               int imageMargin, bool pressed);

/// Top-left corner of the caption: centred in the space right of the picture (or in the
/// whole client area without pictures), one pixel above the vertical centre.
GeoPoint ButtonCaptionPosition(const GeoRect& client, GeoSize caption, bool hasImages,
                               int imageMargin, int imageWidth, int textGap, bool pressed);

/// How far the focus rectangle keeps from the button's edge.
int FocusInset(int width, int height);

/// A button never stays smaller than one image; only the too-small extent grows.
GeoSize GrownButtonSize(GeoSize button, GeoSize image);

/// Whole images of width x height in a strip, cut from the left; 0 when the strip is lower
/// than one image or an image has no pixels.
int StripImageCount(int stripWidth, int stripHeight, int width, int height);

/// The grey of the disabled picture made from a pixel of the picture at rest: a light grey
/// that keeps the picture's shading (128 plus half of its brightness).
int DisabledGrey(Rgb pixel);

}  // namespace marvane
