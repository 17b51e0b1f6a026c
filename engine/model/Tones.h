// Tones: which grey levels of a grey or colour page are ink, and which are not paper.
//
// Notes (docs/measuring.md, section 7, "Tones"):
//  1. The paper's tone is the most frequent light level of the page.
//  2. The background's is the most frequent level clearly darker than the paper in a band along
//     the page's edges, when at least a fifth of that band is such.
//  3. Ink is darker than halfway between the two (or than mid-grey without a background); not
//     paper is anything clearly darker than the paper.
#pragma once

#include <array>
#include <cstdint>

#include "engine/Engine.h"

namespace marvane::model {

/// A level this many steps below the paper's is clearly darker than the paper (a tenth of the
/// scale).
inline constexpr uint32_t kClearlyDarker = 24;

/// Two grey levels (0 to 255) below which a raster's pixels are dark: ink (and a dark
/// background), and anything darker than the paper.
struct Tones {
    uint32_t inkBelow = 128;
    uint32_t paperBelow = 170;
    uint32_t paper = 0;       ///< the paper's level; 0 where it was not estimated
    uint32_t background = 0;  ///< the background's level; 0 where there is none
};

/// A pixel's Rec. 601 luma, scaled by 1000: 0 to 255000.
inline uint32_t Luma1000(uint32_t pixel) {
    return (pixel & 0xFF) * 299 + (pixel >> 8 & 0xFF) * 587 + (pixel >> 16 & 0xFF) * 114;
}

/// How many of a page's sampled pixels have each grey level.
using LevelHistogram = std::array<uint64_t, 256>;

/// The page's tones, from every other pixel of every fourth row; their histogram into levels
/// when it is given.
Tones EstimateTones(const PageRaster& page, LevelHistogram* levels = nullptr);

}  // namespace marvane::model
