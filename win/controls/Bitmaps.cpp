#include "win/controls/Bitmaps.h"

namespace marvane::win {

SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(info), &info) != sizeof(info)) return {0, 0};
    return {info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
}

DibPixels NewDib(int width, int height) {
    DibPixels dib;
    if (width <= 0 || height <= 0) return dib;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dib.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib.bitmap == nullptr) return {};
    dib.pixels = static_cast<std::uint32_t*>(bits);
    dib.width = width;
    dib.height = height;
    return dib;
}

DibPixels PixelsOf(HBITMAP bitmap) {
    DIBSECTION section{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(section), &section) != sizeof(section) ||
        section.dsBm.bmBits == nullptr || section.dsBm.bmBitsPixel != 32) {
        return {};
    }
    return {bitmap, static_cast<std::uint32_t*>(section.dsBm.bmBits), section.dsBm.bmWidth,
            section.dsBm.bmHeight < 0 ? -section.dsBm.bmHeight : section.dsBm.bmHeight};
}

HBITMAP CopyToDib(HBITMAP source, int width, int height) {
    if (source == nullptr) return nullptr;
    const DibPixels copy = NewDib(width, height);
    if (copy.bitmap == nullptr) return nullptr;
    const HDC from = CreateCompatibleDC(nullptr);
    const HDC to = CreateCompatibleDC(nullptr);
    bool done = false;
    if (from != nullptr && to != nullptr) {
        const HGDIOBJ oldFrom = SelectObject(from, source);
        const HGDIOBJ oldTo = SelectObject(to, copy.bitmap);
        done = BitBlt(to, 0, 0, width, height, from, 0, 0, SRCCOPY) != FALSE;
        GdiFlush();
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
    }
    if (from != nullptr) DeleteDC(from);
    if (to != nullptr) DeleteDC(to);
    if (!done) {
        DeleteObject(copy.bitmap);
        return nullptr;
    }
    return copy.bitmap;
}

}  // namespace marvane::win
