// SPDX-License-Identifier: MIT
#pragma once
// The music queue and its player, as the 8253 timer drives them.
//
//   queue entry (5 bytes in a 192-byte ring; accepted while <= 187 bytes are used: 38 entries)
//     kind     8 bits   1 = note or tone (a waiting note), 0 = the silent gap after a note
//     duration 16 bits  music-timer periods (kept wider here: 65535 units make 98302 periods)
//     divisor  16 bits  channel-2 reload: the speaker sounds 1 193 182 / divisor Hz
//
//   one note at T255, length 4 (u = 94 units):
//     |<-------- sounding part: 82 units = 123 periods -------->|<- gap: 11 u = 16 p ->|
//   one period = one music tick = 2048 input clocks (1.716 ms)
//
// The device keeps the queue and steps the player; it knows no clock. The
// machine ticks it and tells the speaker and the observers what it started.
// Not emulated: the 18.2 Hz clock tick passed on every 32nd music tick (nothing
// in the show reads the time of day).
#include "units/sound_units.h"

constexpr int music_queue_entries = 38;  // 192-byte ring of 5-byte entries, at most 187 bytes in use

struct Sound {
    MusicEntry queue[music_queue_entries];
    int queue_head;            // oldest entry
    int queue_count;           // entries queued, not yet started
    int waiting_notes;         // kind-1 entries queued, not yet started
    Periods left;              // of the entry now playing
    bool entry_playing;
    bool player_running;       // channel 0 at 582.6 Hz, the tick handler taking entries
    bool background;           // "MB": calls return once their entries are queued
    int tempo;                 // quarter notes per minute, 32..255
    int note_length;           // 1..64 (4 = quarter note)
    int octave;                // 0..6
    int articulation_eighths;  // sounding part of a note: 8 legato, 7 normal, 6 staccato
};

// What one step of the player did.
struct PlayerStep {
    enum { nothing, started, stopped } what;
    MusicEntry entry;  // started: the entry now sounding
};

void sound_reset(Sound& sound);  // program start: foreground, T120, L4, O4, normal articulation
inline bool sound_queue_full(const Sound& sound) { return sound.queue_count == music_queue_entries; }
// Idle: at most one note waiting and at most one period left of the entry playing.
inline bool sound_queue_idle(const Sound& sound) { return sound.waiting_notes <= 1 && sound.left.count <= 1; }
void sound_queue_push(Sound& sound, MusicEntry entry);  // the queue must not be full
// The player starts (channel 0 to 582.6 Hz) and takes its first entry at once.
PlayerStep sound_start_player(Sound& sound);
// One music-timer tick of the running player.
PlayerStep sound_tick(Sound& sound);
// Everything stops at once: queue emptied, player stopped.
void sound_stop_all(Sound& sound);
