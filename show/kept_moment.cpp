// SPDX-License-Identifier: MIT
#include "show/kept_moment.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// One block of piece bytes, stored directly behind this header in the same allocation, which is
// why data() starts at this + 1. Several kept moments can point at one chunk, so its bytes are
// written once, when it is made, and must not change afterwards.
struct Chunk {
    int holders;  // kept moments holding it
    uint32_t bytes;
    unsigned char* data() { return reinterpret_cast<unsigned char*>(this + 1); }
};

struct Piece {
    size_t bytes;
    int first_chunk;  // into the moment's chunk list
    int chunks;
};

}  // namespace

// The record, then `count` pieces, then the chunk pointers, in one allocation.
struct KeptMoment {
    int count;
    int chunk_count;
    Piece* pieces() { return reinterpret_cast<Piece*>(this + 1); }
    const Piece* pieces() const { return reinterpret_cast<const Piece*>(this + 1); }
    // The pointers start behind the last piece, so count has to be set before chunks() is called.
    Chunk** chunks() { return reinterpret_cast<Chunk**>(pieces() + count); }
    Chunk* const* chunks() const { return reinterpret_cast<Chunk* const*>(pieces() + count); }
};

namespace {

size_t record_bytes(int count, int chunks) { return sizeof(KeptMoment) + count * sizeof(Piece) + chunks * sizeof(Chunk*); }

// The same chunk of `before`'s piece, when that piece has the size of this one.
Chunk* shared_chunk(const KeptMoment* before, int piece, size_t piece_bytes, int chunk, const unsigned char* bytes,
                    size_t chunk_bytes) {
    // An equal piece size means both pieces are cut at the same places, so the chunk index exists
    // in `before` and the lengths match for the memcmp. A piece whose size changed shares nothing,
    // even where its first bytes are equal.
    if (!before || piece >= before->count || before->pieces()[piece].bytes != piece_bytes) return nullptr;
    Chunk* same = before->chunks()[before->pieces()[piece].first_chunk + chunk];
    return std::memcmp(same->data(), bytes, chunk_bytes) == 0 ? same : nullptr;
}

}  // namespace

KeptMoment* kept_moment_make(int count, const unsigned char* const* pieces, const size_t* piece_bytes,
                             const KeptMoment* before, size_t* allocated) {
    int chunks = 0;
    // Rounds up: 2500 bytes give (2500 + 1023) / 1024 = 3 chunks, and an empty piece gives none.
    for (int i = 0; i < count; ++i) chunks += static_cast<int>((piece_bytes[i] + kept_chunk_bytes - 1) / kept_chunk_bytes);
    KeptMoment* kept = static_cast<KeptMoment*>(std::malloc(record_bytes(count, chunks)));
    if (!kept) return nullptr;
    kept->count = count;
    // Grows only as chunks are attached, so releasing a half-built moment visits just the pointers
    // already filled in.
    kept->chunk_count = 0;
    size_t added = record_bytes(count, chunks);
    for (int i = 0; i < count; ++i) {
        Piece& piece = kept->pieces()[i];
        piece = Piece{piece_bytes[i], kept->chunk_count, 0};
        for (size_t at = 0; at < piece_bytes[i]; at += kept_chunk_bytes) {
            // The last chunk takes what is left: 2500 bytes are cut into 1024, 1024 and 452.
            const size_t bytes = piece_bytes[i] - at < kept_chunk_bytes ? piece_bytes[i] - at : kept_chunk_bytes;
            Chunk* chunk = shared_chunk(before, i, piece_bytes[i], piece.chunks, pieces[i] + at, bytes);
            if (!chunk) {
                chunk = static_cast<Chunk*>(std::malloc(sizeof(Chunk) + bytes));
                if (!chunk) {
                    // Gives back the holds taken so far; chunks shared with `before` survive
                    // because it still holds them. *allocated has not been touched yet.
                    kept_moment_release(kept);
                    return nullptr;
                }
                // Starts at zero because the increment below counts this moment's hold for new and
                // shared chunks alike.
                chunk->holders = 0;
                chunk->bytes = static_cast<uint32_t>(bytes);
                std::memcpy(chunk->data(), pieces[i] + at, bytes);
                added += sizeof(Chunk) + bytes;
            }
            ++chunk->holders;
            kept->chunks()[kept->chunk_count++] = chunk;
            ++piece.chunks;
        }
    }
    *allocated += added;
    return kept;
}

size_t kept_moment_piece_bytes(const KeptMoment* kept, int piece) { return kept->pieces()[piece].bytes; }

// Joins the chunks in order; `out` needs room for the whole piece, as kept_moment_piece_bytes
// gives it.
void kept_moment_copy_piece(const KeptMoment* kept, int piece, unsigned char* out) {
    const Piece& p = kept->pieces()[piece];
    for (int i = 0; i < p.chunks; ++i) {
        Chunk* chunk = kept->chunks()[p.first_chunk + i];
        std::memcpy(out, chunk->data(), chunk->bytes);
        out += chunk->bytes;
    }
}

size_t kept_moment_release(KeptMoment* kept) {
    if (!kept) return 0;
    // In a finished moment chunk_count equals the count the record was allocated for, so this
    // matches what making it added.
    size_t freed = record_bytes(kept->count, kept->chunk_count);
    for (int i = 0; i < kept->chunk_count; ++i) {
        Chunk* chunk = kept->chunks()[i];
        if (--chunk->holders == 0) {
            freed += sizeof(Chunk) + chunk->bytes;
            std::free(chunk);
        }
    }
    std::free(kept);
    return freed;
}
