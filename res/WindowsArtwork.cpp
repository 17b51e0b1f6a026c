/*
 * Serialises painted pictures into Windows bitmap and icon bytes, built up field by field in
 * memory. The two small writers fix the byte order, and both formats share the information header
 * and the row padding rule. A bitmap is headers followed by padded colour rows, while an icon is a
 * directory followed by one headed image per picture, each with colour rows and then mask rows.
 * Sizes and offsets are computed before the data they describe is appended, so the order of the
 * writes has to match that arithmetic.
 */
#include "res/WindowsArtwork.h"

#include <QColor>
#include <cstdint>

#include "res/Artwork.h"

namespace marvane::res {
namespace {

// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12. Bits above the
// sixteenth are dropped.
void Put16(QByteArray& out, unsigned value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(QByteArray& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The information header of a device-independent bitmap (BITMAPINFOHEADER).
void PutInfoHeader(QByteArray& out, int width, int height, unsigned bitsPerPixel,
                   std::uint32_t imageBytes) {
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);  // planes
    Put16(out, bitsPerPixel);
    Put32(out, 0);  // no compression
    Put32(out, imageBytes);
    Put32(out, 2835);  // 72 dots an inch, in dots a metre
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
}

// Rows of a bitmap are padded to whole 32-bit words.
int RowBytes(int width, int bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

}  // namespace

QByteArray BmpFile(const QImage& picture) {
    // Four-byte pixels let each scan line be read as QRgb below.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    // A 178-pixel row holds 534 bytes of colour and is padded to 536.
    const int rowBytes = RowBytes(rgb.width(), 24);
    const auto imageBytes = static_cast<std::uint32_t>(rowBytes * rgb.height());
    QByteArray out;
    out.append("BM", 2);
    Put32(out, 14 + 40 + imageBytes);
    Put32(out, 0);
    Put32(out, 14 + 40);
    PutInfoHeader(out, rgb.width(), rgb.height(), 24, imageBytes);
    // The positive height in the header means that the bottom row comes first.
    for (int y = rgb.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        const qsizetype start = out.size();
        for (int x = 0; x < rgb.width(); ++x) {
            out.append(static_cast<char>(qBlue(line[x])));
            out.append(static_cast<char>(qGreen(line[x])));
            out.append(static_cast<char>(qRed(line[x])));
        }
        while (out.size() - start < rowBytes) out.append('\0');
    }
    return out;
}

QByteArray IcoFile(const std::vector<QImage>& pictures) {
    std::vector<QImage> kept;
    for (const QImage& picture : pictures) {
        if (!picture.isNull() && picture.width() <= 256 && picture.height() <= 256) {
            // This format keeps colour unmultiplied by alpha. Later loops use only the kept
            // pictures, so the directory's count and offsets ignore those left out.
            kept.push_back(picture.convertToFormat(QImage::Format_ARGB32));
        }
    }
    std::vector<QByteArray> images;
    for (const QImage& image : kept) {
        const int w = image.width();
        const int h = image.height();
        const int maskRow = RowBytes(w, 1);
        QByteArray dib;
        // An icon's header counts the colour rows and the mask rows together.
        PutInfoHeader(dib, w, 2 * h, 32,
                      static_cast<std::uint32_t>((RowBytes(w, 32) + maskRow) * h));
        for (int y = h - 1; y >= 0; --y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) Put32(dib, line[x]);  // B, G, R, A in memory order
        }
        for (int y = h - 1; y >= 0; --y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            QByteArray row(maskRow, '\0');
            for (int x = 0; x < w; ++x) {
                // A set bit marks a transparent pixel, the leftmost in the highest bit: x = 10
                // sets 0x20 in byte 1.
                if (qAlpha(line[x]) < 128)
                    row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            }
            dib.append(row);
        }
        images.push_back(dib);
    }

    QByteArray out;
    Put16(out, 0);
    Put16(out, 1);  // an icon, not a cursor
    Put16(out, static_cast<unsigned>(kept.size()));
    // Image data starts after the 6-byte header and 16 bytes per entry: 54 for three pictures.
    auto offset = static_cast<std::uint32_t>(6 + 16 * kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        // 256 pixels are written as 0.
        out.append(static_cast<char>(kept[i].width() & 0xFF));
        out.append(static_cast<char>(kept[i].height() & 0xFF));
        out.append('\0');  // no palette
        out.append('\0');
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<std::uint32_t>(images[i].size()));
        Put32(out, offset);
        // The next image follows directly, so the images must be appended in the order of their
        // entries.
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const QByteArray& image : images) out.append(image);
    return out;
}

std::vector<WindowsArtworkFile> WindowsArtworkFiles() {
    return {
        {QStringLiteral("marvane.ico"),
         IcoFile({PaintAppIcon(48), PaintAppIcon(32), PaintAppIcon(16)})},
        {QStringLiteral("start.bmp"), BmpFile(PaintStartStrip())},
        {QStringLiteral("exit.bmp"), BmpFile(PaintExitStrip())},
    };
}

}  // namespace marvane::res
