// The four sides of a page, and sets of them.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace marvane {

/// A side of a page, in the order the report lists them.
enum class Side : uint8_t { Left, Top, Right, Bottom };

inline constexpr std::array<Side, 4> kSides = {Side::Left, Side::Top, Side::Right, Side::Bottom};

/// "left", "top", "right" or "bottom".
constexpr const char* SideName(Side side) {
    constexpr const char* kNames[] = {"left", "top", "right", "bottom"};
    return kNames[static_cast<uint8_t>(side)];
}

/// Left and right run down the page: a cut there is a column, elsewhere a row.
constexpr bool IsVertical(Side side) { return side == Side::Left || side == Side::Right; }

/// Left and top lie at the page's origin: a cut there counts from 0, elsewhere from the far edge.
constexpr bool IsNear(Side side) { return side == Side::Left || side == Side::Top; }

/// A set of sides.
class SideSet {
public:
    constexpr SideSet() = default;
    constexpr SideSet(std::initializer_list<Side> sides) {
        for (const Side side : sides) Add(side);
    }

    static constexpr SideSet All() { return {Side::Left, Side::Top, Side::Right, Side::Bottom}; }

    constexpr bool Has(Side side) const { return (bits_ & Bit(side)) != 0; }
    constexpr void Add(Side side) { bits_ = static_cast<uint8_t>(bits_ | Bit(side)); }
    constexpr bool Empty() const { return bits_ == 0; }

    /// The set as bits, left the lowest (the GuardSide bits of Crop.h).
    constexpr unsigned Bits() const { return bits_; }
    static constexpr SideSet FromBits(unsigned bits) {
        SideSet set;
        set.bits_ = static_cast<uint8_t>(bits & 15u);
        return set;
    }

    constexpr bool operator==(const SideSet&) const = default;
    friend constexpr SideSet operator|(SideSet a, SideSet b) { return FromBits(a.bits_ | b.bits_); }

private:
    static constexpr uint8_t Bit(Side side) {
        return static_cast<uint8_t>(1u << static_cast<uint8_t>(side));
    }
    uint8_t bits_ = 0;
};

}  // namespace marvane
