/*
 * Checks the Sha256 class twice over: whole texts against fixed digests, then texts fed in pieces
 * against the same text given in one Add call. The second check leans on the first, since its
 * expected value comes from DigestOf, which uses the same class.
 */
#include <gtest/gtest.h>

#include <string>

#include "batch/log/Sha256.h"

namespace marvane {
namespace {

std::string DigestOf(const std::string& text) {
    Sha256 sha;
    sha.Add(text.data(), text.size());
    return sha.Hex();
}

// The published test vectors, and lengths around the padding's edges fed in uneven pieces.
TEST(Sha256, GivesThePublishedDigestsWhateverThePieces) {
    EXPECT_EQ(DigestOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(DigestOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(DigestOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(DigestOf(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");

    // Padding needs at least 9 bytes of a 64-byte block, so 55 bytes still fit in one block and 56
    // need a second; 119 and 120 are the same edge one block later. Pieces of 7 do not divide 64,
    // so some straddle a block boundary.
    for (const size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        const std::string text(length, 'q');
        Sha256 pieces;
        for (size_t at = 0; at < length; at += 7) {
            pieces.Add(text.data() + at, std::min<size_t>(7, length - at));
        }
        EXPECT_EQ(pieces.Hex(), DigestOf(text)) << length;
    }
}

}  // namespace
}  // namespace marvane
