// SPDX-License-Identifier: MIT
#pragma once
// A moment as an index keeps it: its pieces (one per section of the moment) cut
// into chunks, each chunk shared with the moment kept before it wherever their
// bytes are the same. Most of a moment stays as it was from one checkpoint to
// the next (the frame buffer's rows, a sweep's remembered passes, the sound
// queue), so the index holds each such chunk once; a chunk is freed with the
// last moment that holds it. Putting a moment back copies every chunk: no
// moment depends on another being there.
#include <cstddef>

struct KeptMoment;

constexpr size_t kept_chunk_bytes = 1024;

// Keeps `count` pieces; a chunk of piece i whose bytes equal the same chunk of
// `before`'s piece i (same piece size) is shared. Adds the bytes newly
// allocated to *allocated. Null when out of memory.
KeptMoment* kept_moment_make(int count, const unsigned char* const* pieces, const size_t* piece_bytes,
                             const KeptMoment* before, size_t* allocated);
size_t kept_moment_piece_bytes(const KeptMoment* kept, int piece);
void kept_moment_copy_piece(const KeptMoment* kept, int piece, unsigned char* out);
// Frees the chunks no other kept moment holds; the bytes freed.
size_t kept_moment_release(KeptMoment* kept);
