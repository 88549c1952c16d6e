#pragma once
// The music queue, its player and the speaker, as the 8253 timer drives them.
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
// Silence is divisor 18 (66 kHz) with the speaker left on. Not emulated: the
// 18.2 Hz clock tick passed on every 32nd music tick (nothing in the show reads
// the time of day), and the "X" substring and "=variable" forms of the macros.
#include <cstdint>
#include <string_view>

#include "services/present.h"

struct MusicEntry {
    uint8_t kind;      // 1 note or tone, 0 gap or pause
    uint32_t periods;  // music-timer periods
    uint16_t divisor;  // channel-2 reload
};

constexpr int music_queue_entries = 38;  // 192-byte ring of 5-byte entries, at most 187 bytes in use
constexpr uint16_t silence_divisor = 18;

struct Sound {
    MusicEntry queue[music_queue_entries];
    int queue_head;            // oldest entry
    int queue_count;           // entries queued, not yet started
    int waiting_notes;         // kind-1 entries queued, not yet started
    uint32_t periods_left;     // of the entry now playing
    bool entry_playing;
    bool player_running;       // channel 0 at 582.6 Hz, the tick handler taking entries
    bool background;           // "MB": calls return once their entries are queued
    int tempo;                 // quarter notes per minute, 32..255
    int note_length;           // 1..64 (4 = quarter note)
    int octave;                // 0..6
    int articulation_eighths;  // sounding part of a note: 8 legato, 7 normal, 6 staccato

    // The speaker as the presenters hear it: its state when the current frame
    // began, and every change since.
    bool speaker_on;
    uint16_t speaker_divisor;
    bool speaker_on_at_frame_start;
    uint16_t divisor_at_frame_start;
    SpeakerChange changes[max_speaker_changes];
    int change_count;
};

extern Sound sound;

void sound_reset();
void play_music(std::string_view text);
void sound_tone(int frequency, float duration);
// The music timer's tick handler; the clock calls it at every tick while the player runs.
void music_tick(InputClocks at);
// Stop everything at once: queue emptied, speaker off, player stopped.
void sound_stop_all();
// The clock starts a new frame's speaker log.
void speaker_log_restart();
