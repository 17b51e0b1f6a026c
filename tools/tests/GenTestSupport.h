// What the generator's tests share: a folder of their own, pages packed as bilevel bits, and
// crops described and checked against a page's boxes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/Crop.h"
#include "engine/Engine.h"
#include "tools/SampleGen.h"

namespace marvane::samples::gentest {

/// A fresh folder per test, named by prefix, the test and the process, removed afterwards.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            prefix + info->test_suite_name() + "-" + info->name() + "-" + std::to_string(getpid());
        std::replace(name.begin(), name.end(), '/', '_');
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// "[left, top, right, bottom]".
inline std::string Describe(const CropRect& r) {
    return "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + "]";
}

/// Whether the crop keeps the whole box, give or take tolerance pixels on each side.
inline bool Holds(const CropRect& crop, const PaperBounds& box, uint32_t tolerance = 0) {
    return crop.left <= box.left + tolerance && crop.top <= box.top + tolerance &&
           crop.right + tolerance >= box.right && crop.bottom + tolerance >= box.bottom;
}

/// The page's black pixels as bilevel bits, black a set bit, white padding.
inline BilevelPage Pack(const PageRaster& page) {
    BilevelPage bits;
    bits.width = page.width;
    bits.height = page.height;
    bits.stride = (uint64_t{page.width} + 7) / 8;
    bits.blackIsOne = true;
    bits.bits.assign(bits.height * bits.stride, 0);
    for (uint32_t y = 0; y < page.height; ++y) {
        for (uint32_t x = 0; x < page.width; ++x) {
            if (IsBlack(page.at(y, x))) {
                bits.bits[y * bits.stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return bits;
}

}  // namespace marvane::samples::gentest
