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
#include "engine/tests/TestPages.h"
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

using test::Describe;
using test::Pack;

/// Whether the crop keeps the whole box, give or take tolerance pixels on each side.
inline bool Holds(const CropRect& crop, const PaperBounds& box, uint32_t tolerance = 0) {
    return test::Holds(crop, CropRect{box.left, box.top, box.right, box.bottom}, tolerance);
}

}  // namespace marvane::samples::gentest
