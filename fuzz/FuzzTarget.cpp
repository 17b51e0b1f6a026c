// The libFuzzer entry point (built with MARVANE_FUZZ; see scripts/fuzz).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    marvane::fuzz::FuzzOneInput(data, size);
    return 0;
}
