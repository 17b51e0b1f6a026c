// Small helpers for the controls' pictures: 32-bit top-down bitmaps whose pixels the
// program can read and write directly.
#pragma once

// windows.h first: the other Windows headers build on its types.
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdint>

#include "controls/BalloonGeometry.h"

namespace marvane::win {

/// A bitmap and its pixels, 0x00RRGGBB each, row by row from the top.
struct DibPixels {
    HBITMAP bitmap = nullptr;
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

/// Width and height of a bitmap; 0 x 0 for none.
SIZE BitmapSize(HBITMAP bitmap);

/// A new bitmap of width x height, all black; no bitmap when it cannot be made.
DibPixels NewDib(int width, int height);

/// The pixels of a bitmap made by NewDib or CopyToDib.
DibPixels PixelsOf(HBITMAP dib);

/// A new bitmap holding the top-left width x height of source.
HBITMAP CopyToDib(HBITMAP source, int width, int height);

inline std::uint32_t PixelFromColour(COLORREF colour) {
    return (static_cast<std::uint32_t>(GetRValue(colour)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

inline Rgb RgbOfPixel(std::uint32_t pixel) {
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

}  // namespace marvane::win
