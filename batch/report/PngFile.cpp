// A thumbnail as a PNG file.
#include <png.h>

#include <algorithm>

#include "batch/report/ReportParts.h"

namespace marvane::report {

// Returns the file's bytes, or an empty vector when encoding fails. An indexed picture holds one
// byte per pixel, any other three (RGB).
std::vector<uint8_t> EncodePng(const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    // A thumbnail is small and made once per page of a run: speed counts more than size.
    image.flags = PNG_IMAGE_FLAG_FAST;
    uint8_t palette[256 * 3];
    if (picture.indexed) {
        image.format = PNG_FORMAT_RGB_COLORMAP;
        image.colormap_entries = 256;
        for (unsigned i = 0; i < kGreyLevels; ++i) {
            // Spreads the levels evenly from 0 to 255; adding half the divisor rounds to nearest.
            // With 5 levels, level 1 would be (255 + 2) / 4 = 64.
            const auto grey =
                static_cast<uint8_t>((i * 255 + (kGreyLevels - 1) / 2) / (kGreyLevels - 1));
            palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = grey;
        }
        std::copy_n(kPaperColour, 3, palette + kPaperIndex * 3);
        std::copy_n(kMeasuredColour, 3, palette + kMeasuredIndex * 3);
        std::copy_n(kWrittenColour, 3, palette + kWrittenIndex * 3);
    } else {
        image.format = PNG_FORMAT_RGB;
    }
    const auto stride = static_cast<png_int_32>(picture.width * (picture.indexed ? 1 : 3));
    // The macro gives an upper bound from the fields set above, so one encoding pass is enough.
    // size goes in as the room and comes out as the length used.
    std::vector<uint8_t> png(PNG_IMAGE_PNG_SIZE_MAX(image));
    png_alloc_size_t size = png.size();
    const int encoded =
        png_image_write_to_memory(&image, png.data(), &size, 0, picture.bytes.data(), stride,
                                  picture.indexed ? palette : nullptr);
    png_image_free(&image);
    png.resize(encoded ? size : 0);
    return png;
}

}  // namespace marvane::report
