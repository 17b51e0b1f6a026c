// The real scans some tests measure against lie beside the source folder
// ($MARVANE_SOURCE_DIR/../shared/realscans), never in the repository.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

/// Ends a test that needs the real scans when folder is missing: a failure where the CI
/// variable is set (a CI machine must have them), a skip that names the folder elsewhere.
#define MARVANE_REQUIRE_REAL_SCANS(folder)                                               \
    do {                                                                                 \
        if (!std::filesystem::is_directory(folder)) {                                    \
            if (std::getenv("CI")) FAIL() << "the real scans are missing: " << (folder); \
            GTEST_SKIP() << "the real scans are missing: " << (folder);                  \
        }                                                                                \
    } while (0)
