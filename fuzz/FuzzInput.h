// One fuzzing input: the bytes of a would-be TIFF file, taken through everything a run does
// with an input file. Shared by the libFuzzer target and the replay of the kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace marvane::fuzz {

/// Takes data through a run's steps on an input: its pages listed, each page read by both
/// decode routes, measured and cropped (with and without the content guard), encoded into an
/// output, and the output read back. Returns normally whatever the bytes hold; aborts when a
/// step breaks a promise it makes (see FuzzInput.cpp), so that the fuzzer reports it.
/// Pages whose header claims more than kMaxFuzzPixels pixels are only listed.
void FuzzOneInput(const uint8_t* data, size_t size);

/// Pages larger than this are not decoded: memory, not decoding, is what they would test.
inline constexpr uint64_t kMaxFuzzPixels = 4'000'000;

}  // namespace marvane::fuzz
