// SPDX-License-Identifier: MIT
#pragma once
// A moment of a run: what a checkpoint holds and a seek puts back. It is the
// sections of moment_sections (show/moment.cpp) one after another, each the
// bytes of one place in the run, then the fiber's registers and stack, which
// go back at the same address (machine/fiber.h). Everything else in a Show is
// the run's, not its moment's: the options, the keys, the observers, the index.
#include <cstddef>
#include <cstdint>

#include "show/kept_moment.h"
#include "show/show.h"

struct MomentSection {
    const char* name;
    unsigned char* (*at)(Show& show);   // where its bytes are in the run
    size_t (*bytes)(const Show& show);  // how many in the moment: read only from the sections before it, so a restore knows
    // Null, or how the run's bytes are written into the moment's fewer (`bytes` of them) and read back.
    void (*pack)(const unsigned char* run, unsigned char* moment, size_t bytes);
    void (*unpack)(const unsigned char* moment, unsigned char* run, size_t bytes);
};

extern const MomentSection moment_sections[];
extern const int moment_section_count;
constexpr int moment_piece_count = 10;  // as kept: the sections, then the fiber's part

// The moment's size now: every section and the fiber's part.
size_t moment_bytes(const Show& show);
void moment_save(const Show& show, unsigned char* out);  // moment_bytes(show) of them
// Puts a saved moment back; the machine then derives again what it takes from the run's list.
void moment_restore(Show& show, const unsigned char* in);

// The same moment as an index keeps it, its chunks shared with `before`'s where
// they are the same (show/kept_moment.h); the bytes newly allocated are added
// to *allocated. Null when out of memory.
KeptMoment* moment_keep(const Show& show, const KeptMoment* before, size_t* allocated);
// The pieces moment_keep keeps, for a moment made elsewhere (another process):
// `packed` holds moment_packed_bytes(show); data[i] then points into it or into the run.
size_t moment_packed_bytes(const Show& show);
void moment_pieces(const Show& show, unsigned char* packed, const unsigned char** data, size_t* bytes);
// Puts a kept moment back, as moment_restore; false (nothing changed) when out of memory.
bool moment_put_back(Show& show, const KeptMoment* kept);

// A checkpoint carried out of its run (show_carry_checkpoint, show/run.h):
// this head, then the kept moment's pieces one after another.
constexpr uint32_t carried_magic = 0x766c6e31;  // "vln1"
struct CarriedHead {
    uint32_t magic;
    uint32_t pieces;
    uint64_t layout;      // this build's: the records' sizes and the sections'
    uint64_t show_at;     // where the run and its fiber live: the stack's pointers hold only there
    uint64_t fiber_at;
    uint64_t program;     // the constant set's bytes and the options a moment depends on
    int64_t frame;
    InputClocks now;
    uint64_t next_print;  // the fingerprint of the frame made from it
    uint64_t bytes[moment_piece_count];
};
