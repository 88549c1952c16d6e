// SPDX-License-Identifier: MIT
#pragma once
// A host's handle on the show: make a fresh run, then either drive it frame by
// frame (the window, the web page) or run it to its end (headless, recording).
//
//   Show* show = show_create(vorlan_constants, options);
//   while (const Frame* frame = show_next_frame(show)) {
//       present(*frame);                        // the show waits meanwhile
//       if (key) show_press_key(show, frame->now);
//       if (frame->last) break;
//   }
//   show_outcome(show).status ...; show_destroy(show);
//
// A stretch of the show (MachineOptions::stretch, machine/machine.h): with
// stretch {8, 12} the show runs unseen and quickly up to the start of S8, then
// hands over the frames whose span [start, end) overlaps [start of S8, end of
// S12): the first is the frame in which S8 begins, the last (with `last` set)
// the frame in which S12 ends, or the show's last frame when the stretch ends
// with S19. Every frame keeps its whole-show number, times, picture, colours and
// samples: it is bit for bit the frame the whole show hands over there, with the
// same scripted keys (those before the stretch act in the unseen run as in the
// whole show; key times stay whole-show times). The observers hear the events of
// S8..S12 only: from S8's scene_begin to S12's scene_end (the show_end too when
// the stretch ends with S19). After the last frame the run has ended (status 0).
#include <string_view>

#include "show/show.h"

// A fresh run of the show with this constant set. Null when out of memory or
// when the stretch is none of the show's (scenes 0..19, first not after last).
Show* show_create(const Constants& set, const MachineOptions& options);
// The number of the scene named "S8", "s8" or "8"; -1 when it names none.
int show_scene_named(std::string_view name);
// The same machine running `body` in place of the scenes (tests).
Show* show_create_with_body(const Constants& set, const MachineOptions& options, void (*body)(void*), void* argument);
// A fresh run as show_create makes it, in the place of `show`'s (which ends):
// its state and its fiber stay at their addresses, so a moment carried from
// a run made there holds in it (show_take_checkpoint). False (and `show`
// unchanged) when the stretch is none of the show's.
bool show_renew(Show* show, const Constants& set, const MachineOptions& options);
void show_destroy(Show* show);
void show_observe(Show* show, Observer observer);

// Runs the show to its next frame boundary and returns that frame (the last one
// has `last` set). Null when the show ended without a frame (a run-time error
// report) or had already ended.
const Frame* show_next_frame(Show* show);
// The same, but the unseen run before a stretch also comes back now and then
// without a frame (null while show_outcome(show).ended is false): for a host
// that must get control back often, the browser.
const Frame* show_step(Show* show);
// A live key, pressed at show time `at` (the frame's `now`, or a held key's
// repeat within the frame just shown): the show takes it as it goes on, at
// `at` or at the frame boundary it stopped at, whichever is later, so a replay
// of show_keys meets it where this run did.
void show_press_key(Show* show, InputClocks at);

// The next frame handed over is the whole show's frame `frame_number` (frame
// n covers [n x 19 912, (n + 1) x 19 912) clocks), bit for bit as the whole run
// with the keys pressed before it hands it over, with its samples and events
// from there on. Live keys at or after its start are forgotten. Past the
// show's end: its last frame. The observers are told a `seek` event. The
// frames passed over on the way come back from show_step as null (a browser
// breathes), checkpoints kept among them.
void show_seek(Show* show, int64_t frame_number);
// The run's last frame: known once the run has been to its end (keys make it
// sooner), the latest the show without keys can end before that.
int64_t show_last_frame(const Show* show);
// The frame in which scene `scene` began in this run, its keys included; -1
// while the run has not reached it (a run's keys shorten timed scenes, so its
// starts are its own).
int64_t show_scene_first_frame(const Show* show, int scene);
// As show_seek, to the first frame of scene `scene` in this run wherever its
// keys put it: from the frame after `from_frame` (the frame shown; keys pressed
// in it stay) the run passes over frames until the scene begins, and hands over
// from there. The seek event is told when the scene begins.
void show_seek_scene(Show* show, int scene, int64_t from_frame);
// The number of the frame show_step hands over next (a seek's target while
// it is still on its way).
int64_t show_next_frame_number(const Show* show);
// For a host with time to spare: runs the index of checkpoints further ahead
// for about `budget_ns`, then puts the run back where it was. False once the
// whole show is indexed (or no checkpoint can be kept on this host).
bool show_index_ahead(Show* show, int64_t budget_ns);
// Whether runs here keep checkpoints at all. Where they cannot (under
// AddressSanitizer's fake stacks, machine/fiber.h) every seek computes its
// moment from a scene's start: exact all the same, only slower.
bool show_keeps_checkpoints();
// Works ahead for the seeks on up to `workers` other cores: each worker is a
// process (a fork of this one, so its moments hold here) that computes one
// part of the show (twice as many parts as workers, each from a scene's start
// to the next part's, the latest first) and sends its checkpoints back; they join the index whenever show_step, show_seek, show_index_ahead or
// this function is called. A live key (or a seek forgetting one) stops them:
// they computed a run without it. Returns how many started now; with 0
// workers, how many still run. None start where checkpoints are not kept, at
// --speed host, for a test's body, or off Linux.
int show_index_in_parallel(Show* show, int workers);
// A checkpoint that can leave its run: the index's checkpoint at `frame` as
// bytes for another run of the same program built from the same source into
// the same module (the page's module at build time, in another thread, or in
// the browser), stamped with where this run's state lives, what it is, and the
// fingerprint of the frame made from it. Null when the index holds none there
// (or out of memory); *size its bytes; the caller frees them (std::free).
unsigned char* show_carry_checkpoint(Show* show, int64_t frame, size_t* size);
// Takes carried bytes into this run's index when they can hold here: the same
// module's layout, the state at the same addresses, the same program and
// options, no key of this run before their moment, and a checkpoint due at
// their frame; otherwise nothing changes: false. Seeks and the work ahead
// pass it over until it has been tried (show_try_checkpoint).
bool show_take_checkpoint(Show* show, const unsigned char* bytes, size_t size);
// Tries the latest checkpoint at or before `frame` when it was carried in and
// not tried yet: the frame made from it must have the fingerprint its carrier
// gave, or it goes (the moment is computed instead). The run stands where it
// stood.
void show_try_checkpoint(Show* show, int64_t frame);
// On the way to a frame (a seek under way, not a scene's start), the way there
// taken again, the cheapest now: after checkpoints joined the index.
void show_seek_again(Show* show);
// The words the screen shows at the frame last handed over, as captions tell
// them (UTF-8; empty when none): known after any seek, as the run's state.
const char* show_caption(const Show* show);
// The run's keys so far, scripted and live, in show time order: a --keys file of it replays it.
int show_keys(const Show* show, const InputClocks** keys);
// --speed host: wall time the host held the show (a pause) is no show time.
void show_skip_host_time(Show* show, int64_t ns);

struct ShowOutcome {
    bool ended;          // end_program or a run-time error report ended it
    int status;          // 0, or 3 after a run-time error report
    const char* report;  // the report, empty when none
    InputClocks now;     // show time reached
};
ShowOutcome show_outcome(const Show* show);

// Makes `show` the running one without resuming it: services called on the
// host's own stack then work on it (tests of single services).
void show_enter(Show* show);

// Runs the whole show, handing each frame to on_frame (may be null).
ShowOutcome run_show(Show* show, void (*on_frame)(void* context, const Frame& frame), void* context);
