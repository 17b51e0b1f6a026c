// Decoded page pixels kept from page to page: a page's raster is much the same size as the last
// one's, and taking the memory of one that is done spares the system mapping a fresh block and
// faulting in every 4 KiB of it for every page.
#pragma once

#include <cstdint>
#include <vector>

namespace marvane {

/// Pixels for a page of count pixels: a block let go by an earlier page (the smallest that holds
/// count pixels, or else the largest), of whatever size and content it had; empty when none is
/// kept. The caller sizes and fills it.
std::vector<uint32_t> TakePagePixels(uint64_t count);

/// Keeps pixels, which a page is done with, for the next page.
void GivePagePixels(std::vector<uint32_t> pixels);

/// Lets go of every block kept, so that the C library can hand it back to the system.
void ReleasePagePixels();

}  // namespace marvane
