// Sample rows of any depth and page specs built from them, shared by the layout and codec tests.
#pragma once

#include <cstring>

#include "tiffio/tests/TiffTestFiles.h"

namespace marvane::testfiles {

constexpr uint32_t kWidth = 24;  // narrow and short: the engine hands such pages back unchanged
constexpr uint32_t kHeight = 16;

// Sample value of sample s at (x, y) within 0..max: smooth ramps for JPEG's sake, and for
// one bit rows of black and white runs of many lengths.
inline uint32_t Sample(uint32_t x, uint32_t y, uint32_t s, uint32_t max) {
    if (max == 1) return (x * x + y * 5 + s) / 7 % 2;
    const uint32_t wave = (x * 4 + y * 3 + s * 25) % 510;  // up and down, never a jump
    return (wave < 256 ? wave : 509 - wave) * max / 255;
}

// Rows of samples of any depth 1..16, packed as TIFF stores them (native order for 16 bits).
inline std::vector<std::vector<uint8_t>> Rows(uint16_t bits, uint16_t samples,
                                              uint32_t width = kWidth, uint32_t height = kHeight) {
    const uint32_t max = (1u << bits) - 1;
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> row((size_t{width} * samples * bits + 7) / 8 + 1, 0);
        size_t bit = 0;
        for (uint32_t x = 0; x < width; ++x) {
            for (uint32_t s = 0; s < samples; ++s) {
                const uint32_t v = Sample(x, y, s, max);
                if (bits == 16) {
                    const uint16_t v16 = static_cast<uint16_t>(v);
                    std::memcpy(&row[bit / 8], &v16, 2);
                    bit += 16;
                    continue;
                }
                for (int b = bits - 1; b >= 0; --b, ++bit) {
                    if (v >> b & 1) row[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
                }
            }
        }
        rows.push_back(row);
    }
    return rows;
}

inline PageSpec Page(uint16_t bits, uint16_t samples, uint16_t photometric,
                     uint16_t compression = COMPRESSION_NONE) {
    PageSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.bitsPerSample = bits;
    spec.samplesPerPixel = samples;
    spec.photometric = photometric;
    spec.compression = compression;
    spec.rows = Rows(bits, samples);
    return spec;
}

}  // namespace marvane::testfiles
