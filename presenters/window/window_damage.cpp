// SPDX-License-Identifier: MIT
#include "presenters/window/window_damage.h"

#include <cstring>

namespace {

using Row = uint64_t[damage_words];

// The row's bits moved k places towards higher x (up) or lower x.
void shift_or(const Row from, int k, bool up, Row to) {
    // ORs into `to`, so repeated calls pile up. For k = 70, words is 1 and bits is 6: going up,
    // word i takes word i - 1 shifted by 6 plus the top 6 bits of word i - 2. The test on bits
    // avoids a shift by 64, which is undefined.
    const int words = k / 64, bits = k % 64;
    for (int i = 0; i < damage_words; ++i) {
        uint64_t v = 0;
        if (up) {
            const int j = i - words;
            if (j >= 0) v = from[j] << bits;
            if (bits && j - 1 >= 0) v |= from[j - 1] >> (64 - bits);
        } else {
            const int j = i + words;
            if (j < damage_words) v = from[j] >> bits;
            if (bits && j + 1 < damage_words) v |= from[j + 1] << (64 - bits);
        }
        to[i] |= v;
    }
}

bool empty(const Row row) {
    for (int i = 0; i < damage_words; ++i)
        if (row[i]) return false;
    return true;
}

bool marked(const Row row, int x) { return (row[x / 64] >> (x % 64)) & 1; }

}  // namespace

void damage_clear(Damage& d) {
    std::memset(d.rows, 0, sizeof d.rows);
    // An empty range that the first mark replaces on both sides.
    d.first = picture_height;
    d.last = -1;
}

void damage_widen(const Damage& from, int radius, Damage& to) {
    // `to` is cleared before `from` is read, so they must be different objects.
    damage_clear(to);
    if (from.last < from.first) return;
    // Static, hence shared between calls: two threads must not widen at once.
    static Row across[picture_height];  // each row widened along itself
    for (int y = from.first; y <= from.last; ++y) {
        std::memcpy(across[y], from.rows[y], sizeof(Row));
        for (int k = 1; k <= radius; ++k) {
            // Shifts start from the unwidened row: with radius 2, a mark at x 10 becomes 8..12.
            shift_or(from.rows[y], k, true, across[y]);
            shift_or(from.rows[y], k, false, across[y]);
        }
    }
    constexpr uint64_t last_word_mask =
        picture_width % 64 ? (uint64_t{1} << (picture_width % 64)) - 1 : ~uint64_t{0};
    to.first = from.first - radius < 0 ? 0 : from.first - radius;
    to.last = from.last + radius >= picture_height ? picture_height - 1 : from.last + radius;
    for (int y = to.first; y <= to.last; ++y) {
        for (int s = y - radius; s <= y + radius; ++s) {
            // Rows outside the range hold leftovers of earlier calls, or lie outside the array.
            if (s < from.first || s > from.last) continue;
            for (int i = 0; i < damage_words; ++i) to.rows[y][i] |= across[s][i];
        }
        // Upward shifts can push bits past the right edge into the last word's spare bits.
        to.rows[y][damage_words - 1] &= last_word_mask;
    }
}

void damage_widen_blocks(const Damage& from, int radius, Damage& to) {
    static_assert(glow_block == 2 && picture_height % 2 == 0, "a block is two neighbouring bits of two rows");
    static Damage blocks;
    damage_clear(blocks);
    if (from.last >= from.first) {
        // Rounds outwards to whole blocks: rows 3..6 become 2..7. Without marks, the cleared range
        // keeps the loop from running.
        blocks.first = from.first & ~1;
        blocks.last = from.last | 1;
    }
    constexpr uint64_t even = 0x5555555555555555u;
    for (int y = blocks.first; y <= blocks.last; y += 2)
        for (int i = 0; i < damage_words; ++i) {
            const uint64_t both = from.rows[y][i] | from.rows[y + 1][i];
            // Each pair is gathered in its even bit, then copied to the odd one: a mark at x 3
            // sets bit 2, then bits 2 and 3.
            const uint64_t pairs = (both | both >> 1) & even;
            blocks.rows[y][i] = blocks.rows[y + 1][i] = pairs | pairs << 1;
        }
    damage_widen(blocks, radius, to);
}

int damage_rects(const Damage& d, DamageRect* out, int capacity) {
    int count = 0;
    int group = 0;        // the rectangles of the rows merged so far begin here
    // Never equal to y - 1, even for row 0, so no row before the first is compared.
    int group_row = -2;   // the last row of that group
    for (int y = d.first; y <= d.last; ++y) {
        if (empty(d.rows[y])) continue;
        if (group_row == y - 1 && std::memcmp(d.rows[y], d.rows[y - 1], sizeof(Row)) == 0) {
            // Equal runs only lengthen the group: rows 4 and 5 both marked at x 2..4 give {2, 4,
            // 5, 5}, then {2, 4, 5, 6}. An empty row in between starts a new group.
            for (int i = group; i < count; ++i) out[i].y1 = y + 1;
            group_row = y;
            continue;
        }
        group = count;
        group_row = y;
        for (int x = 0; x < picture_width;) {
            if (!marked(d.rows[y], x)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < picture_width && marked(d.rows[y], end)) ++end;
            // Tested before the write, so `out` never overflows; after -1 it holds only part of
            // the marks.
            if (count == capacity) return -1;
            out[count++] = {x, y, end, y + 1};
            x = end;
        }
    }
    return count;
}
