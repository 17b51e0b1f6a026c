// The generator's own random numbers: splitmix64 with our own range mapping, so that a seed
// gives the same pages on every compiler, standard library and CPU (the standard
// distributions differ between library versions).
#pragma once

#include <cstdint>

namespace marvane::samples {

/// The splitmix64 finaliser: a well-mixed 64-bit value from any key.
inline uint64_t Mix(uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}

    uint64_t Next() {
        state_ += 0x9E3779B97F4A7C15ull;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    /// Uniform in [lo, hi], both included; lo when the range is empty.
    int64_t Range(int64_t lo, int64_t hi) {
        if (hi <= lo) return lo;
        const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
        return lo + static_cast<int64_t>(Next() % span);
    }

    bool Percent(uint32_t chance) { return Next() % 100 < chance; }

private:
    uint64_t state_;
};

}  // namespace marvane::samples
