// SPDX-License-Identifier: MIT
#pragma once
// The player's one state, with its transitions, and what follows from it: the
// status line, the card over the picture, and the events an embedding page
// hears. A host tells the player what happened (loaded, a frame shown, a seek
// begun) and what the viewer asked for (play, pause); it draws what the player
// says and forwards the events, and keeps no rule of its own.
//
//   loading ─loaded─► ready ─play─► playing ◄─play/pause─► paused
//                                     │   ▲                  │
//                            seek ────┘   └── target shown ──┤ (back to what it was)
//                                 ▼                          ▼
//                              seeking ◄──────── seek ───────┘
//   the last frame shown: ended; play or a seek from there plays or pauses again
#include <cstdint>
#include <string>

#include "player/seek_rules.h"

enum class PlayerState : uint8_t { loading, ready, playing, paused, seeking, ended };

enum class PlayerEventKind : uint8_t { play, pause, seek, scene, ended };

struct PlayerEvent {
    PlayerEventKind kind;
    int64_t from, to;  // seek: the frames
    int scene;         // scene: the one entered
};

// What stands over the picture: the pause card, or the way to a moment.
enum class PlayerCard : uint8_t { none, paused, going };

constexpr int player_event_room = 8;

struct Player {
    PlayerState state;
    PlayerState after_seek;  // playing or paused: what a seek returns to
    int64_t frame;           // the frame shown; -1 before the first
    int scene;               // its scene; -1 before the first
    int told_scene;          // the scene the last `scene` event named; -1 none yet
    int64_t seek_from, seek_to;  // a seek on its way (seek_to -1: to a scene's start, `seek_scene`)
    int seek_scene;
    bool pause_why_hidden;   // paused because the page was hidden
    PlayerEvent events[player_event_room];  // to tell, oldest first
    int event_count;
};

Player player_new();
void player_loaded(Player& p);
// The viewer or the embedding page asks to play: true when the show should run now.
bool player_play(Player& p);
// ... or to pause (hidden: the page went out of sight). True when it pauses now.
bool player_pause(Player& p, bool hidden = false);
// Pause and play in turn, as the Pause key does.
void player_toggle_pause(Player& p);
// A seek to `target` began (a frame, or with scene >= 0 a scene's start).
void player_seek_begins(Player& p, SeekTarget target);
// The host showed frame `frame` of scene `scene` (`last`: the show's last frame).
void player_frame_shown(Player& p, int64_t frame, int scene, bool last);
// The frame a new seek starts from: the target of the seek on its way, else the one shown.
int64_t player_position(const Player& p);
// The events since the last call, oldest first; the host tells them and they go.
int player_take_events(Player& p, PlayerEvent* out, int room);

bool player_running(const Player& p);  // frames are to be made and shown
PlayerCard player_card(const Player& p);
// "S3, playing", "S3, paused", "Going to 2:23.25…", "The end.": one line, the status and the screen reader's.
std::string player_status_text(const Player& p);
// "0:07.43": the time the player stands at (a seek's target on its way), the
// text reading back to the frame.
std::string player_time_text(const Player& p);
const char* player_state_name(PlayerState state);   // "playing"
const char* player_event_name(PlayerEventKind kind);  // "play"
