// SPDX-License-Identifier: MIT
// A kept moment gives back the bytes it was given, shares the chunks that are
// the same as the moment kept before it, and stands alone once that one is freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "show/kept_moment.h"

namespace {

std::vector<unsigned char> bytes_of(size_t n, unsigned seed) {
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>((i * 131 + seed * 7) ^ (i >> 8));
    return bytes;
}

struct Kept {
    KeptMoment* moment = nullptr;
    size_t allocated = 0;
};

Kept keep(const std::vector<std::vector<unsigned char>>& pieces, const KeptMoment* before) {
    std::vector<const unsigned char*> data;
    std::vector<size_t> sizes;
    for (const auto& p : pieces) data.push_back(p.data()), sizes.push_back(p.size());
    Kept kept;
    kept.moment = kept_moment_make(static_cast<int>(pieces.size()), data.data(), sizes.data(), before, &kept.allocated);
    return kept;
}

void expect_pieces(const KeptMoment* kept, const std::vector<std::vector<unsigned char>>& pieces, const std::string& what) {
    for (size_t i = 0; i < pieces.size(); ++i) {
        ASSERT_EQ(kept_moment_piece_bytes(kept, static_cast<int>(i)), pieces[i].size()) << what << ", piece " << i;
        std::vector<unsigned char> back(pieces[i].size());
        kept_moment_copy_piece(kept, static_cast<int>(i), back.data());
        EXPECT_TRUE(back == pieces[i]) << what << ", piece " << i;
    }
}

TEST(KeptMoment, GivesBackItsPiecesSharesWhatIsTheSameAndStandsAlone) {
    // Pieces empty, shorter than a chunk, of whole chunks and a chunk and a byte.
    const std::vector<std::vector<unsigned char>> first = {
        {}, bytes_of(1, 1), bytes_of(kept_chunk_bytes - 1, 2), bytes_of(kept_chunk_bytes, 3),
        bytes_of(32 * kept_chunk_bytes + 1, 4)};
    Kept a = keep(first, nullptr);
    ASSERT_NE(a.moment, nullptr);
    expect_pieces(a.moment, first, "alone");

    // The next: one byte changed in the last piece's third chunk, one piece longer.
    std::vector<std::vector<unsigned char>> second = first;
    second[4][2 * kept_chunk_bytes + 5] ^= 0xFF;
    second[2].push_back(9);
    Kept b = keep(second, a.moment);
    ASSERT_NE(b.moment, nullptr);
    expect_pieces(b.moment, second, "sharing");
    // It allocated the changed chunk and the piece of another size (a chunk each), not the other thirty-four.
    EXPECT_LT(b.allocated, a.allocated - 24 * kept_chunk_bytes);
    EXPECT_GT(b.allocated, 2 * kept_chunk_bytes);

    // Freed first, the one kept before gives back only what it alone held; the other stays whole.
    const size_t freed_a = kept_moment_release(a.moment);
    EXPECT_LT(freed_a, a.allocated - 24 * kept_chunk_bytes);
    expect_pieces(b.moment, second, "the one before freed");
    EXPECT_EQ(freed_a + kept_moment_release(b.moment), a.allocated + b.allocated);
}

}  // namespace
