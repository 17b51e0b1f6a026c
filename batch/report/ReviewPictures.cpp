// The review report's pictures of a page: a thumbnail for the list and, for a page to check, a
// preview to look at it large, both JPEG files (one grey channel for a page without colour).
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <utility>

#include "batch/report/ReportParts.h"

namespace marvane {

namespace {

// libjpeg reports an error by calling error_exit, which must not return: ours jumps back.
struct ErrorJump {
    jpeg_error_mgr pub;  // first, so that the library's pointer is ours
    std::jmp_buf jump;
};

void JumpOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

void Silent(j_common_ptr, int) {}

// The picture's one grey channel, in the layout libjpeg reads it; empty when a pixel has colour.
std::vector<uint8_t> GreySamples(const Thumbnail& picture) {
    std::vector<uint8_t> grey(picture.rgb.size() / 3);
    const uint8_t* rgb = picture.rgb.data();
    for (size_t i = 0; i < grey.size(); ++i, rgb += 3) {
        if (rgb[0] != rgb[1] || rgb[1] != rgb[2]) return {};
        grey[i] = rgb[0];
    }
    return grey;
}

// Compresses the rows; false when libjpeg gave up. Nothing that needs destroying lives here
// but what the jump passes back to the caller.
bool Compress(jpeg_compress_struct& info, ErrorJump& err, const uint8_t* samples, uint32_t width,
              uint32_t height, bool grey, int quality, unsigned char** out, unsigned long* size) {
    if (setjmp(err.jump) != 0) return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = size_t{width} * (grey ? 1 : 3);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPLE*>(samples + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

namespace report {

std::vector<uint8_t> EncodeJpeg(const Thumbnail& picture, int quality) {
    if (picture.width == 0 || picture.height == 0) return {};
    const std::vector<uint8_t> grey = GreySamples(picture);
    const uint8_t* samples = grey.empty() ? picture.rgb.data() : grey.data();
    jpeg_compress_struct info{};
    ErrorJump err{};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JumpOnError;
    err.pub.emit_message = Silent;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool done = Compress(info, err, samples, picture.width, picture.height, !grey.empty(),
                               quality, &out, &size);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes;
    if (done && out) bytes.assign(out, out + size);
    std::free(out);
    return bytes;
}

}  // namespace report

void MakeReviewPictures(PageRecord& page) {
    if (page.thumbnail.width > 0)
        page.thumbnailFile = report::EncodeJpeg(page.thumbnail, report::kThumbnailQuality);
    if (page.preview.width > 0)
        page.previewFile = report::EncodeJpeg(page.preview, report::kPreviewQuality);
    // The decoded pictures are not needed any more: the page waits for its turn without them.
    page.thumbnail = Thumbnail{};
    page.preview = Thumbnail{};
}

}  // namespace marvane
