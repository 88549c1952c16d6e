// SPDX-License-Identifier: MIT
#include "machine/machine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/fiber.h"
#include "units/host_clock.h"

Machine* running_machine;

namespace {

FineClocks host_now_fine(const Machine& m) {
    const __int128 elapsed = host_clock_ns() - m.host_start_ns;
    return static_cast<FineClocks>(elapsed * timer_hz * fine_per_clock / ns_per_second);
}

void sleep_until_fine(const Machine& m, FineClocks target) {
    for (FineClocks now = host_now_fine(m); now < target; now = host_now_fine(m))
        host_sleep_ns(static_cast<int64_t>(static_cast<__int128>(target - now) * ns_per_second / (timer_hz * fine_per_clock)));
}

void schedule_next_event(Machine& m) {
    if (m.host_pace) {
        m.next_event_fine = 0;  // every charge reads the wall clock
        return;
    }
    m.next_event_fine = std::min({m.next_frame, m.next_music_tick, m.next_key}) * fine_per_clock;
}

void speaker_change(Machine& m, InputClocks at, bool on, Divisor divisor) {
    SpeakerLog& log = m.speaker;
    if (on == log.on && (!on || divisor.reload == log.divisor.reload)) return;
    log.on = on;
    log.divisor = divisor;
    if (log.change_count == max_speaker_changes) --log.change_count;  // cannot happen: ~10 ticks a frame
    log.changes[log.change_count++] = SpeakerChange{at, divisor, on};
}

// What the player did, to the speaker and the observers.
void player_did(Machine& m, InputClocks at, const PlayerStep& step) {
    if (step.what == PlayerStep::stopped) {
        speaker_change(m, at, false, m.speaker.divisor);
    } else if (step.what == PlayerStep::started) {
        speaker_change(m, at, true, step.entry.divisor);
        ShowEvent event = event_now(m, EventKind::played);
        event.at = at;
        event.entry = step.entry;
        machine_emit(m, event);
    }
}

// A frame before the stretch: nobody sees it, and its sound is passed over
// (the synth still follows every edge, so the stretch's first frame sounds as
// in the whole show).
void pass_over_frame(Machine& m) {
    if (m.render_audio)
        speaker_render(m.synth, m.next_frame - frame_clocks, m.next_frame, m.speaker.on_at_frame_start,
                       m.speaker.divisor_at_frame_start, m.speaker.changes, m.speaker.change_count, nullptr, 0);
    m.speaker.on_at_frame_start = m.speaker.on;
    m.speaker.divisor_at_frame_start = m.speaker.divisor;
    m.speaker.change_count = 0;
    ++m.frames_presented;
}

void fill_frame(Machine& m, bool last) {
    Frame& frame = m.frame;
    frame = Frame{};
    frame.number = m.frames_presented;
    frame.end = m.next_frame;
    frame.start = frame.end - frame_clocks;
    frame.now = show_now(m);
    frame.pixels = &m.screen.pixels[0][0];
    displayed_colours(m.screen, frame.colours);
    frame.background = m.screen.graphics_mode ? m.screen.background : 0;
    frame.palette = m.screen.palette;
    frame.bright = m.screen.bright;
    if (m.render_audio) {
        frame.audio = m.audio;
        frame.audio_samples = speaker_render(m.synth, frame.start, frame.end, m.speaker.on_at_frame_start,
                                             m.speaker.divisor_at_frame_start, m.speaker.changes,
                                             m.speaker.change_count, m.audio, max_audio_per_frame);
    }
    frame.scene = m.scene;
    frame.last = last;
    frame.keys_waiting = m.keyboard.count;
    frame.scene_reads_keys = m.key_tests_ahead;
    m.speaker.on_at_frame_start = m.speaker.on;
    m.speaker.divisor_at_frame_start = m.speaker.divisor;
    m.speaker.change_count = 0;
    ++m.frames_presented;
    m.frame_ready = true;
}

InputClocks next_scripted_key(const Machine& m) {
    return m.scripted_next < m.scripted_count ? m.scripted_keys[m.scripted_next] : INT64_MAX;
}

// The show's thread of control ends here; its host never resumes it.
[[noreturn]] void leave_show() {
    fiber_yield();
    std::fprintf(stderr, "vorlan: the show was resumed after its end\n");
    std::abort();
}

}  // namespace

void machine_init(Machine& m, const MachineOptions& options) {
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    m.options = options;
    m.options.keys = nullptr;
    m.options.key_count = 0;
    m.scripted_count = std::min(options.key_count, max_scripted_keys);
    std::copy(options.keys, options.keys + m.scripted_count, m.scripted_keys);
    std::sort(m.scripted_keys, m.scripted_keys + m.scripted_count);
    m.stretch = options.stretch;
    m.handed_from = options.stretch.first_frame;
    m.hand_from_scene = -1;
    machine_restart(m, options.stretch.first);
}

void machine_restart(Machine& m, int unseen_until) {
    std::memset(static_cast<void*>(&m), 0, machine_state_bytes);
    const MachineOptions& options = m.options;
    m.host_pace = options.host_pace;
    m.cost = costs_at_speed(options.host_pace ? HUGE_VAL : options.speed);  // host: what the host spends
    screen_reset(m.screen);
    sound_reset(m.sound);
    m.random = random_at_start;
    speaker_synth_reset(m.synth, options.volume);
    m.render_audio = options.render_audio;
    m.next_music_tick = music_tick_clocks;
    m.next_frame = frame_clocks;
    m.host_start_ns = host_clock_ns();
    m.unseen_until = unseen_until;
    m.in_stretch = unseen_until <= 0;
    machine_state_restored(m);
}

void machine_state_restored(Machine& m) {
    m.next_key = next_scripted_key(m);
    schedule_next_event(m);
}

bool machine_add_live_key(Machine& m, InputClocks at) {
    if (m.scripted_count == max_run_keys) return false;
    at = std::max(at, show_now(m));
    // After every key due at the same moment: the order they were pressed in.
    const int place = static_cast<int>(std::upper_bound(m.scripted_keys + m.scripted_next,
                                                        m.scripted_keys + m.scripted_count, at) - m.scripted_keys);
    std::copy_backward(m.scripted_keys + place, m.scripted_keys + m.scripted_count, m.scripted_keys + m.scripted_count + 1);
    std::copy_backward(m.key_is_live + place, m.key_is_live + m.scripted_count, m.key_is_live + m.scripted_count + 1);
    m.scripted_keys[place] = at;
    m.key_is_live[place] = true;
    ++m.scripted_count;
    machine_state_restored(m);
    return true;
}

InputClocks machine_forget_live_keys(Machine& m, InputClocks from) {
    InputClocks earliest = INT64_MAX;
    int kept = 0;
    for (int i = 0; i < m.scripted_count; ++i) {
        if (m.key_is_live[i] && m.scripted_keys[i] >= from) {
            earliest = std::min(earliest, m.scripted_keys[i]);
            continue;
        }
        m.scripted_keys[kept] = m.scripted_keys[i];
        m.key_is_live[kept++] = m.key_is_live[i];
    }
    m.scripted_count = kept;
    return earliest;
}

void machine_scene_begins(Machine& m, int scene) {
    m.scene = scene;
    m.scenes_begun |= uint32_t{1} << scene;
    m.scene_first_frame[scene] = m.frames_presented;  // the frame being made: this time falls in it
    if (scene == m.unseen_until) m.in_stretch = true;
    if (scene != m.hand_from_scene) return;
    // A seek to this scene's start arrives: its frames are handed over from here.
    m.hand_from_scene = -1;
    m.handed_from = m.frames_presented;
    ShowEvent event = event_now(m, EventKind::seek);
    event.at = m.frames_presented * frame_clocks;
    event.from = m.scene_seek_from;
    event.to = m.frames_presented;
    for (int i = 0; i < m.observer_count; ++i) m.observers[i].on_event(m.observers[i].context, event);
}

void machine_scene_ends(Machine& m, int scene) {
    // The show's own end closes the last scene's stretch; an earlier scene's closes it here.
    if (scene == m.stretch.last && scene < show_scene_count - 1) m.stretch_over = true;
}

void machine_add_observer(Machine& m, Observer observer) {
    if (m.observer_count < max_observers) m.observers[m.observer_count++] = observer;
}

void machine_emit(Machine& m, const ShowEvent& event) {
    // What happens outside the stretch, or before a seek's target, is nobody's.
    if (!m.in_stretch || m.stretch_over || m.frames_presented < m.handed_from) return;
    for (int i = 0; i < m.observer_count; ++i) m.observers[i].on_event(m.observers[i].context, event);
}

void machine_run_due_events(Machine& m) {
    if (m.host_pace) m.now_fine = host_now_fine(m);
    for (;;) {
        const InputClocks now = show_now(m);
        if (m.next_frame <= now && m.next_frame <= m.next_music_tick && m.next_frame <= m.next_key) {
            // A change at a frame's end belongs to the next frame: frames go first.
            if (!m.in_stretch || m.frames_presented < m.handed_from) {
                pass_over_frame(m);
                // No frame: the host gets control back, to breathe (a browser) and,
                // once figures are computed, to keep the moment as a checkpoint.
                if (m.in_stretch || ++m.unseen_frames == unseen_frames_per_pause) {
                    m.unseen_frames = 0;
                    fiber_yield();
                }
            } else if (m.stretch_over || m.frames_presented >= m.stretch.last_frame) {
                fill_frame(m, true);  // the stretch's last frame: the run ends with it
                m.ended = true;
                m.exit_status = 0;
                leave_show();
            } else {
                fill_frame(m, false);
                fiber_yield();  // the host presents it, and may press keys
            }
            m.next_frame += frame_clocks;
        } else if (m.next_key <= now && m.next_key <= m.next_music_tick) {
            const InputClocks at = m.next_key;
            while (m.scripted_next < m.scripted_count && m.scripted_keys[m.scripted_next] <= at)
                machine_press_key(m, m.scripted_keys[m.scripted_next++]);
            m.next_key = next_scripted_key(m);
        } else if (m.next_music_tick <= now) {
            if (m.sound.player_running) player_did(m, m.next_music_tick, sound_tick(m.sound));
            m.next_music_tick += music_tick_clocks;
        } else {
            break;
        }
    }
    schedule_next_event(m);
}

void machine_wait_one_tick(Machine& m) {
    const FineClocks target = m.next_music_tick * fine_per_clock;
    if (m.host_pace) sleep_until_fine(m, target);
    if (m.now_fine < target) m.now_fine = target;
    machine_run_due_events(m);
}

void machine_start_player(Machine& m) {
    if (m.sound.player_running) return;
    // Reprogramming channel 0 restarts its count: the ticks run from this moment.
    m.next_music_tick = show_now(m) + music_tick_clocks;
    schedule_next_event(m);
    player_did(m, show_now(m), sound_start_player(m.sound));
}

void machine_stop_sound(Machine& m) {
    sound_stop_all(m.sound);
    speaker_change(m, show_now(m), false, m.speaker.divisor);
}

void machine_press_key(Machine& m, InputClocks at) {
    ShowEvent event = event_now(m, EventKind::key_pressed);
    event.at = at;
    event.dropped = !keyboard_press(m.keyboard, at);
    event.waiting = m.keyboard.count;
    machine_emit(m, event);
}

void machine_skip_host_time(Machine& m, int64_t ns) { m.host_start_ns += ns; }

void machine_finish(Machine& m) {
    m.handed_from = std::min(m.handed_from, m.frames_presented);  // a seek past the end: the last frame is its target
    machine_stop_sound(m);
    ShowEvent event = event_now(m, EventKind::show_end);
    machine_emit(m, event);
    fill_frame(m, true);
    m.screen.graphics_mode = false;  // back to the text mode the program started in
    m.ended = true;
    m.exit_status = 0;
    leave_show();
}

void machine_fail(Machine& m, const char* report) {
    std::snprintf(m.report, sizeof m.report, "%s", report);
    machine_stop_sound(m);
    m.screen.graphics_mode = false;
    m.ended = true;
    m.exit_status = runtime_error_status;
    if (!fiber_current()) {  // a service called outside a show: a fault of the caller
        std::fprintf(stderr, "vorlan: %s\n", report);
        std::abort();
    }
    leave_show();
}
