// SPDX-License-Identifier: MIT
#include "player/player_state.h"

#include "player/moment.h"

namespace {

// Keeps what the player is doing (its state, the frame shown, a seek on its way) and queues an
// event for each change the host should hear of. Play and pause change the state at once, but
// during a seek they only change after_seek, the state the seek will end in. player_frame_shown()
// closes the loop: the first frame reported after player_seek_begins() ends the seek, and it also
// tells scene changes and the end. Everything lives in the Player passed in, and
// player_take_events() empties the queue, oldest first.
void tell(Player& p, PlayerEvent event) {
    if (p.event_count == player_event_room) {  // a host that never takes them loses the oldest
        for (int i = 1; i < player_event_room; ++i) p.events[i - 1] = p.events[i];
        --p.event_count;
    }
    p.events[p.event_count++] = event;
}

// Play, pause and ended carry no frames and no scene, so those fields are -1.
void tell(Player& p, PlayerEventKind kind) { tell(p, PlayerEvent{kind, -1, -1, -1}); }

}  // namespace

// Zero is a real frame and a real scene, so "none yet" is -1. With told_scene at -1 the first
// frame shown tells its scene, S0 included.
Player player_new() {
    Player p{};
    p.state = PlayerState::loading;
    p.after_seek = PlayerState::playing;
    p.frame = -1;
    p.scene = -1;
    p.told_scene = -1;
    p.seek_from = p.seek_to = -1;
    p.seek_scene = -1;
    return p;
}

// A repeated call changes nothing once the player has left loading.
void player_loaded(Player& p) {
    if (p.state == PlayerState::loading) p.state = PlayerState::ready;
}

// True when the player plays or will after its seek; false, with no event, while loading or when
// already playing.
bool player_play(Player& p) {
    p.pause_why_hidden = false;
    switch (p.state) {
        case PlayerState::ready:
        case PlayerState::paused:
        case PlayerState::ended:  // from the end, as a video: the host starts it again
            p.state = PlayerState::playing;
            tell(p, PlayerEventKind::play);
            return true;
        case PlayerState::seeking:
            // The state stays seeking. The event goes out only if the intention changed, so
            // pressing play twice tells it once.
            if (p.after_seek == PlayerState::paused) {
                p.after_seek = PlayerState::playing;
                tell(p, PlayerEventKind::play);
            }
            return true;
        default:
            return false;
    }
}

// A pause while already paused is refused and the first reason stands: hiding the page does not
// relabel a pause the viewer made.
bool player_pause(Player& p, bool hidden) {
    switch (p.state) {
        case PlayerState::playing:
            p.state = PlayerState::paused;
            p.pause_why_hidden = hidden;
            tell(p, PlayerEventKind::pause);
            return true;
        case PlayerState::seeking:
            if (p.after_seek == PlayerState::playing) {
                p.after_seek = PlayerState::paused;
                p.pause_why_hidden = hidden;
                tell(p, PlayerEventKind::pause);
            }
            return true;
        default:
            return false;
    }
}

void player_toggle_pause(Player& p) {
    // During a seek the state says only "seeking", so after_seek tells which way to toggle. Ready
    // and ended count as not paused, and player_pause() refuses there.
    const bool paused = p.state == PlayerState::paused || (p.state == PlayerState::seeking && p.after_seek == PlayerState::paused);
    if (paused) player_play(p);
    else player_pause(p);
}

void player_seek_begins(Player& p, SeekTarget target) {
    if (p.state == PlayerState::loading) return;
    // A seek begun during another replaces only the target. Several presses from frame 1000 that
    // end at frame 1900 tell one seek event, from 1000 to 1900.
    if (p.state != PlayerState::seeking) {
        // A seek from the end or before the start plays on from there only when asked to.
        p.after_seek = p.state == PlayerState::playing ? PlayerState::playing : PlayerState::paused;
        // Before the start a seek leads to playing; from paused or ended it leads to paused.
        if (p.state == PlayerState::ready) p.after_seek = PlayerState::playing;
        p.seek_from = p.frame;
    }
    p.state = PlayerState::seeking;
    p.seek_to = target.frame;
    // A frame goes before a scene: seek_scene is set only when the target has no frame.
    p.seek_scene = target.frame >= 0 ? -1 : target.scene;
}

void player_frame_shown(Player& p, int64_t frame, int scene, bool last) {
    p.frame = frame;
    p.scene = scene;
    // Whatever frame comes first ends the seek, so the host must not report one from the old
    // position after the seek began. The event carries the frame actually shown, which for a scene
    // target is not known earlier.
    if (p.state == PlayerState::seeking) {
        p.state = p.after_seek;
        tell(p, PlayerEvent{PlayerEventKind::seek, p.seek_from, frame, scene});
        p.seek_to = -1;
        p.seek_scene = -1;
    }
    if (scene != p.told_scene) {
        p.told_scene = scene;
        tell(p, PlayerEvent{PlayerEventKind::scene, -1, -1, scene});
    }
    // Comes last so that it overrides after_seek: a seek to the last frame tells seek, then scene
    // if it changed, then ended. Showing that frame again while ended tells nothing.
    if (last && p.state != PlayerState::ended) {
        p.state = PlayerState::ended;
        tell(p, PlayerEventKind::ended);
    }
}

// During a seek to a frame this is already the target, so a further step can count from there. A
// scene target has no frame yet, and the last one shown stands in.
int64_t player_position(const Player& p) {
    if (p.state == PlayerState::seeking && p.seek_to >= 0) return p.seek_to;
    return p.frame < 0 ? 0 : p.frame;
}

int player_take_events(Player& p, PlayerEvent* out, int room) {
    const int n = p.event_count < room ? p.event_count : room;
    for (int i = 0; i < n; ++i) out[i] = p.events[i];
    // What did not fit moves to the front in order: with 5 events and room for 2, the other 3 wait
    // for the next call.
    for (int i = n; i < p.event_count; ++i) p.events[i - n] = p.events[i];
    p.event_count -= n;
    return n;
}

// A seek counts as running even if it will end paused, since only a shown frame can end it.
bool player_running(const Player& p) {
    return p.state == PlayerState::playing || p.state == PlayerState::seeking;
}

PlayerCard player_card(const Player& p) {
    if (p.state == PlayerState::seeking) return PlayerCard::going;  // the way to a moment says more than the pause
    return p.state == PlayerState::paused ? PlayerCard::paused : PlayerCard::none;
}

std::string player_status_text(const Player& p) {
    const std::string scene = p.scene >= 0 ? "S" + std::to_string(p.scene) + ", " : "";
    switch (p.state) {
        case PlayerState::loading: return "Loading\u2026";
        case PlayerState::ready: return "Ready to start";
        case PlayerState::playing: return scene + "playing";
        case PlayerState::paused: return scene + (p.pause_why_hidden ? "paused (page hidden)" : "paused");
        case PlayerState::seeking:
            return p.seek_to >= 0 ? "Going to " + moment_text(p.seek_to) + "\u2026"
                                  : "Going to S" + std::to_string(p.seek_scene) + "\u2026";
        case PlayerState::ended: return "The end.";
    }
    return "";
}

std::string player_time_text(const Player& p) {
    const int64_t frame = player_position(p);
    return moment_text(frame);
}

// Indexed by the enum's value without a range check: a new state needs its name at the same place.
const char* player_state_name(PlayerState state) {
    static const char* const names[] = {"loading", "ready", "playing", "paused", "seeking", "ended"};
    return names[static_cast<int>(state)];
}

const char* player_event_name(PlayerEventKind kind) {
    static const char* const names[] = {"play", "pause", "seek", "scene", "ended"};
    return names[static_cast<int>(kind)];
}
