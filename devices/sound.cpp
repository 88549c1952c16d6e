// SPDX-License-Identifier: MIT
#include "devices/sound.h"

namespace {

// Removes the oldest entry and makes it the playing one, so the two counts cover only entries
// still waiting; an empty queue stops the player instead.
PlayerStep take_next_entry(Sound& sound) {
    if (sound.queue_count == 0) {
        sound.entry_playing = false;
        sound.player_running = false;  // channel 0 back to 18.2 Hz
        return PlayerStep{PlayerStep::stopped, {}};
    }
    const MusicEntry entry = sound.queue[sound.queue_head];
    sound.queue_head = (sound.queue_head + 1) % music_queue_entries;
    --sound.queue_count;
    if (entry.kind == 1) --sound.waiting_notes;
    sound.entry_playing = true;
    sound.left = entry.length;
    return PlayerStep{PlayerStep::started, entry};
}

}  // namespace

void sound_reset(Sound& sound) {
    sound = Sound{};
    sound.tempo = 120;
    sound.note_length = 4;
    sound.octave = 4;
    sound.articulation_eighths = 7;
}

void sound_queue_push(Sound& sound, MusicEntry entry) {
    // The tail is derived, not stored: head 36 with 5 queued gives 41 % 38 = slot 3. At 38 queued
    // it would land on the head and overwrite the oldest entry.
    const int tail = (sound.queue_head + sound.queue_count) % music_queue_entries;
    sound.queue[tail] = entry;
    ++sound.queue_count;
    if (entry.kind == 1) ++sound.waiting_notes;
}

PlayerStep sound_start_player(Sound& sound) {
    sound.player_running = true;
    return take_next_entry(sound);
}

PlayerStep sound_tick(Sound& sound) {
    // A count of 3 ends on the third tick, which also starts the next entry; a count of 0 lasts
    // one tick, like 1.
    if (sound.entry_playing && sound.left.count > 0) --sound.left.count;
    if (!sound.entry_playing || sound.left.count == 0) return take_next_entry(sound);
    return PlayerStep{PlayerStep::nothing, {}};
}

void sound_stop_all(Sound& sound) {
    // The head may stay put, since the next push counts from it; tempo, octave and the other
    // settings survive.
    sound.queue_count = 0;
    sound.waiting_notes = 0;
    sound.left = Periods{0};
    sound.entry_playing = false;
    sound.player_running = false;
}
