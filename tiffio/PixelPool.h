// Decoded page pixels, and the samples of pages cropped on them, kept from page to page: a page
// is much the same size as the last one, and taking the memory of one that is done spares the
// system mapping a fresh block and faulting in every 4 KiB of it for every page.
#pragma once

#include <cstdint>
#include <vector>

namespace marvane {

/// Pixels for a page of count pixels: the smallest block let go by an earlier page that holds
/// them, of whatever size and content it had; when none does, an empty block, with room for an
/// eighth more than count, or for room when that is more (what the next pages of the kind may
/// need at most), while blocks are kept and count is a block worth keeping. The caller sizes
/// and fills it.
std::vector<uint32_t> TakePagePixels(uint64_t count, uint64_t room = 0);

/// Keeps pixels, which a page is done with, for the next page.
void GivePagePixels(std::vector<uint32_t> pixels);

/// The same for a page's samples as bytes.
std::vector<uint8_t> TakePageBytes(uint64_t count, uint64_t room = 0);
void GivePageBytes(std::vector<uint8_t> bytes);

/// Whether blocks are kept at all (at first they are). A run whose budget is tight turns this
/// off: a block kept holds as much memory as the largest page that had it, which the page
/// that has it next does not count.
void KeepPageBlocks(bool keep);
bool KeepingPageBlocks();

/// Lets go of every block kept (pixels and bytes), so that the C library can hand it back to
/// the system.
void ReleasePagePixels();

}  // namespace marvane
