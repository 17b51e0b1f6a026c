// SHA-256, for the digests that tie a shard's end record to the log it wrote. Written here, so
// that the batch layer needs no cryptography library on any platform it is built for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace marvane {

/// A SHA-256 digest fed piece by piece.
class Sha256 {
public:
    Sha256();
    void Add(const void* bytes, size_t size);
    /// The digest of everything added, in lowercase hexadecimal. Ends the digest: add nothing
    /// after it.
    std::string Hex();

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> pending_{};
    size_t pendingSize_ = 0;
    uint64_t totalBytes_ = 0;
};

}  // namespace marvane
