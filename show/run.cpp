// SPDX-License-Identifier: MIT
#include "show/run.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "show/moment.h"
#include "show/sequence.h"
#include "show/show_length.h"
#include "units/frame.h"
#include "units/host_clock.h"

namespace {

// Runs a show's body on a fiber of its own and lets a host pull frames, seek, and index ahead. A
// step makes this show the running one, resumes its fiber until control comes back, then keeps
// that moment if a checkpoint is due. A moment is one malloc'd block of machine state, show
// variables, sweep memo and fiber bytes. Seeking goes on, puts back a moment or restarts,
// whichever is cheapest, and later steps pass over the frames before handed_from. Working ahead
// parks the present moment and puts it back afterwards.
constexpr size_t show_stack_bytes = 1 << 20;  // the scenes nest a few calls deep; room for sanitizers

void run_body(void* argument) {
    Show* show = static_cast<Show*>(argument);
    show->body(show->body_argument);
}

void scenes_body(void*) { run_scenes(); }

// What a frame passed over costs from the program's start while the scenes'
// figures are left uncomputed, against one computed (whole-show runs: 1.3 s
// unseen up to S19 against 2.9 s computed).
constexpr double unseen_frame_share = 0.5;

bool can_keep_moments(const Show* show) { return fiber_saved_bytes(show->fiber) > 0 && !show->machine.host_pace; }

// A run is computed (its figures, so its pictures, are the whole show's) from
// the start of the scene its unseen stretch ends at.
bool computed_here(const Show* show) {
    const Machine& m = show->machine;
    return m.in_stretch && !m.ended && !fiber_finished(show->fiber);
}

// The program's table of scene starts holds for this run: the scenes, paced, at speed 1 or faster.
bool scene_starts_hold(const Show* show) {
    const Machine& m = show->machine;
    return show->body == scenes_body && !m.host_pace && m.options.speed >= 1;
}

int scene_at_most(const Show* show, int64_t frame) {
    if (!scene_starts_hold(show)) return 0;
    const SceneStarts& starts = show_scene_starts(show->state.constants, false);
    const InputClocks at = frame * frame_clocks;
    int scene = 0;
    while (scene + 1 < show_scene_count && starts.at[scene + 1] <= at) ++scene;
    return scene;
}

int64_t longest_show_frames(const Show* show) {
    if (!scene_starts_hold(show)) return INT64_MAX;
    return show_scene_starts(show->state.constants, false).at[show_scene_count] / frame_clocks + 1;
}

void restart(Show* show, int unseen_until) {
    machine_restart(show->machine, unseen_until);
    fiber_restart(show->fiber);
    const Constants constants = show->state.constants;
    show->state = ShowState{};
    show->state.constants = constants;
}

// Keeps the moment now as the checkpoint at `frame`, sharing what it can with the one before it.
void keep_checkpoint(Show* show, int64_t frame) {
    SeekIndex& index = show->index;
    const int before = seek_index_before(index, frame);
    size_t allocated = 0;
    KeptMoment* kept = moment_keep(*show, before >= 0 ? index.points[before].moment : nullptr, &allocated);
    if (!kept) return;  // no memory: seeking is only slower
    seek_index_add(index, frame, show_now(show->machine), kept, allocated);
}

// Where working ahead stopped, kept off the spacing so that the next slice
// goes on from there: a slice too short to get from the checkpoint it began at
// to the next one, or to the frontier a seek or the frames played left, would
// otherwise begin there again and again and the index would grow no further.
// The previous such point goes. `began`: the frame the slice began at.
void keep_ahead_point(Show* show, int64_t began) {
    Machine& m = show->machine;
    SeekIndex& index = show->index;
    const int64_t frame = m.frames_presented;
    if (!computed_here(show) || frame <= began || frame > index.frontier) return;
    const int previous = seek_index_before(index, index.ahead);
    if (index.ahead % index.spacing != 0 && previous >= 0 && index.points[previous].frame == index.ahead)
        seek_index_drop(index, previous);
    if (frame % index.spacing == 0) return;  // a checkpoint of the grid is there already
    if (!seek_index_room_off_grid(index, frame, moment_bytes(*show))) return;
    keep_checkpoint(show, frame);
    index.ahead = frame;
}

// The fiber stopped at a frame boundary: keep the moment when a checkpoint is due there.
void note_moment(Show* show) {
    Machine& m = show->machine;
    SeekIndex& index = show->index;
    if (m.ended) {
        if (index.frontier + 1 >= m.frames_presented) {
            index.complete = true;
            index.frames = m.frames_presented;
        }
        return;
    }
    if (!index.wanted || !computed_here(show) || !can_keep_moments(show)) return;
    const int64_t frame = m.frames_presented;
    if (frame == index.frontier + 1) index.frontier = frame;
    const size_t size = moment_bytes(*show);
    if (!seek_index_room(index, frame, size)) return;
    keep_checkpoint(show, frame);
}

// ── working ahead on other cores ──

// A moment sent as its pieces one after another behind a head of `head_bytes`:
// where each piece starts, from their sizes. False when they do not make `size`.
bool sent_pieces(const unsigned char* message, size_t size, size_t head_bytes, const uint64_t* piece_sizes,
                 const unsigned char** data, size_t* bytes) {
    size_t total = head_bytes;
    for (int i = 0; i < moment_piece_count; ++i) {
        if (piece_sizes[i] > size) return false;
        data[i] = message + total;
        bytes[i] = static_cast<size_t>(piece_sizes[i]);
        total += bytes[i];
    }
    return total == size;
}

// Sent pieces kept as the index's checkpoint at `frame`, sharing the chunks of
// the one before. False when there is no room for it.
bool index_sent_moment(SeekIndex& index, int64_t frame, InputClocks now, const unsigned char* const* data,
                       const size_t* bytes, size_t size) {
    if (!seek_index_room(index, frame, size)) return false;
    const int before = seek_index_before(index, frame);
    size_t allocated = 0;
    KeptMoment* kept =
        kept_moment_make(moment_piece_count, data, bytes, before >= 0 ? index.points[before].moment : nullptr, &allocated);
    if (!kept) return false;
    seek_index_add(index, frame, now, kept, allocated);
    return true;
}

// A worker's message: where its moment is, then the moment's pieces.
struct WorkerMoment {
    int64_t frame;
    InputClocks now;
    uint64_t bytes[moment_piece_count];
};

// In the worker (a fork of the host): the run from the start of `scene` up to
// the next scene given a worker, every checkpoint of the grid sent back.
void work_ahead(void* context, int scene, int fd) {
    Show* show = static_cast<Show*>(context);
    Machine& m = show->machine;
    show->workers.count = 0;  // the host's; this one starts none
    show->worker_limit = 0;
    show->index.wanted = false;  // its copy of the index keeps nothing
    m.observer_count = 0;
    int stop = show_scene_count;
    for (int i = 0; i < show->worker_scene_count; ++i)
        if (show->worker_scenes[i] > scene) stop = std::min(stop, show->worker_scenes[i]);
    restart(show, scene);
    m.handed_from = INT64_MAX;
    const int64_t spacing = show->index.spacing;
    unsigned char* packed = nullptr;
    while (!m.ended && !fiber_finished(show->fiber)) {
        show_step(show);
        if (m.scene >= stop) break;
        if (!computed_here(show) || m.frames_presented % spacing != 0) continue;
        unsigned char* grown = static_cast<unsigned char*>(std::realloc(packed, std::max<size_t>(moment_packed_bytes(*show), 1)));
        if (!grown) break;
        packed = grown;
        WorkerMoment head{m.frames_presented, show_now(m), {}};
        const void* parts[moment_piece_count + 1] = {&head};
        size_t bytes[moment_piece_count + 1] = {sizeof head};
        moment_pieces(*show, packed, reinterpret_cast<const unsigned char**>(parts + 1), bytes + 1);
        for (int i = 0; i < moment_piece_count; ++i) head.bytes[i] = bytes[i + 1];
        if (!ahead_worker_send(fd, moment_piece_count + 1, parts, bytes)) break;
    }
    std::free(packed);
}

// In the host: a worker's moment joins the index where a checkpoint is due.
void take_worker_moment(void* context, const unsigned char* message, size_t size) {
    Show* show = static_cast<Show*>(context);
    SeekIndex& index = show->index;
    WorkerMoment head;
    if (size < sizeof head) return;
    std::memcpy(&head, message, sizeof head);
    const unsigned char* data[moment_piece_count];
    size_t bytes[moment_piece_count];
    if (sent_pieces(message, size, sizeof head, head.bytes, data, bytes))
        index_sent_moment(index, head.frame, head.now, data, bytes, size);
}

// Takes what the workers sent and starts the next ones, as many as may run.
void tend_workers(Show* show) {
    if (show->worker_limit == 0) return;
    ahead_workers_collect(show->workers, take_worker_moment, show);
    while (show->workers.count < show->worker_limit && show->workers_started < show->worker_scene_count) {
        const int scene = show->worker_scenes[show->worker_scene_count - 1 - show->workers_started++];
        if (!ahead_worker_start(show->workers, work_ahead, show, scene)) break;
    }
}

// The keys changed: what the workers compute is of another run.
void stop_workers(Show* show) {
    ahead_workers_stop(show->workers);
    show->workers_started = show->worker_scene_count;
}

}  // namespace

namespace {

// A fresh run in `show`, whose fiber is made already.
void begin_run(Show* show, const Constants& set, const MachineOptions& options) {
    machine_init(show->machine, options);
    show->state = ShowState{};
    show->state.constants = set;
    seek_index_init(show->index);
    show->workers = AheadWorkers{};
    show->worker_limit = 0;
    show->worker_scene_count = 0;
    show->workers_started = 0;
    // A stretch from a later frame runs unseen up to the scene that frame is in at the latest.
    const ShowStretch& stretch = options.stretch;
    if (stretch.first_frame > 0) {
        const int scene = scene_at_most(show, stretch.first_frame);
        if (scene > stretch.first) machine_restart(show->machine, scene);
    }
}

bool stretch_is_the_shows(const ShowStretch& stretch) {
    return stretch.first >= 0 && stretch.first <= stretch.last && stretch.last < show_scene_count;
}

}  // namespace

Show* show_create_with_body(const Constants& set, const MachineOptions& options, void (*body)(void*), void* argument) {
    if (!stretch_is_the_shows(options.stretch)) return nullptr;
    Show* show = new (std::nothrow) Show;
    if (!show) return nullptr;
    show->body = body;
    show->body_argument = argument;
    show->fiber = fiber_create(run_body, show, show_stack_bytes);
    if (!show->fiber) {
        delete show;
        return nullptr;
    }
    begin_run(show, set, options);
    return show;
}

bool show_renew(Show* show, const Constants& set, const MachineOptions& options) {
    if (!stretch_is_the_shows(options.stretch)) return false;
    if (running_machine == &show->machine) running_machine = nullptr;
    if (running_show_state == &show->state) running_show_state = nullptr;
    ahead_workers_stop(show->workers);
    seek_index_free(show->index);
    fiber_restart(show->fiber);
    begin_run(show, set, options);
    return true;
}

Show* show_create(const Constants& set, const MachineOptions& options) {
    return show_create_with_body(set, options, scenes_body, nullptr);
}

int show_scene_named(std::string_view name) {
    if (!name.empty() && (name[0] == 'S' || name[0] == 's')) name.remove_prefix(1);
    // Two digits at most keep the number below 100, and a leading zero is refused: "S8" gives 8
    // and "0" gives 0, but "08", "S" and "20" give -1.
    if (name.empty() || name.size() > 2 || (name.size() == 2 && name[0] == '0')) return -1;
    int number = 0;
    for (char digit : name) {
        if (digit < '0' || digit > '9') return -1;
        number = number * 10 + (digit - '0');
    }
    return number < show_scene_count ? number : -1;
}

void show_destroy(Show* show) {
    if (!show) return;
    if (running_machine == &show->machine) running_machine = nullptr;
    if (running_show_state == &show->state) running_show_state = nullptr;
    ahead_workers_stop(show->workers);
    fiber_destroy(show->fiber);
    seek_index_free(show->index);
    delete show;
}

void show_observe(Show* show, Observer observer) { machine_add_observer(show->machine, observer); }

void show_enter(Show* show) {
    running_machine = &show->machine;
    running_show_state = &show->state;
}

const Frame* show_step(Show* show) {
    Machine& m = show->machine;
    if (m.ended || fiber_finished(show->fiber)) return nullptr;
    tend_workers(show);
    show_enter(show);
    m.frame_ready = false;
    fiber_resume(show->fiber);
    note_moment(show);
    return m.frame_ready ? &m.frame : nullptr;
}

const Frame* show_next_frame(Show* show) {
    const Frame* frame = show_step(show);
    while (!frame && !show_outcome(show).ended) frame = show_step(show);
    return frame;
}

void show_press_key(Show* show, InputClocks at) {
    Machine& m = show->machine;
    if (!machine_add_live_key(m, at)) return;  // a run of 16 384 keys: the rest are forgotten
    stop_workers(show);
    // Checkpoints ahead of this moment were made without the key.
    seek_index_forget_after(show->index, show_now(m));
}

void show_skip_host_time(Show* show, int64_t ns) { machine_skip_host_time(show->machine, ns); }

ShowOutcome show_outcome(const Show* show) {
    const Machine& m = show->machine;
    return ShowOutcome{m.ended || fiber_finished(show->fiber), m.exit_status, m.report, show_now(m)};
}

ShowOutcome run_show(Show* show, void (*on_frame)(void*, const Frame&), void* context) {
    while (const Frame* frame = show_next_frame(show)) {
        if (on_frame) on_frame(context, *frame);
        if (frame->last) break;
    }
    return show_outcome(show);
}

int64_t show_next_frame_number(const Show* show) {
    const Machine& m = show->machine;
    if (m.hand_from_scene >= 0) return m.frames_presented;  // on the way to a scene: where the way has come
    return std::max(m.frames_presented, m.handed_from);
}

namespace {

// The latest checkpoint at or before `frame` that is this run's or was tried
// in it: one carried in and not yet tried is passed over. -1 when none.
int trusted_point(const Show* show, int64_t frame) {
    const SeekIndex& index = show->index;
    int point = seek_index_before(index, frame);
    while (point >= 0 && index.points[point].untried != 0) --point;
    return point;
}

// Puts the run where frame `target` is handed over next, the cheapest way;
// returns the frame it was to hand over before.
int64_t go_to(Show* show, int64_t target) {
    Machine& m = show->machine;
    SeekIndex& index = show->index;
    index.wanted = true;
    target = std::clamp<int64_t>(target, 0, m.stretch.last_frame);
    // Past the end: no run is longer than the show without keys at speed 1.
    target = std::min(target, index.complete ? index.frames - 1 : longest_show_frames(show) - 1);
    const int64_t from = show_next_frame_number(show);
    m.hand_from_scene = -1;

    const InputClocks forgotten = machine_forget_live_keys(m, target * frame_clocks);
    if (forgotten != INT64_MAX) {
        stop_workers(show);
        seek_index_forget_after(index, forgotten);
    }
    tend_workers(show);

    // The cheapest way there, in frames to run: on from here, from a checkpoint, or from the start.
    const double infinite = 1e300;
    // (From the frame the run stands at: on its way to another target, it has passed over fewer.)
    const int64_t here = m.frames_presented;
    const double on = computed_here(show) && here <= target && forgotten > show_now(m) ? double(target - here) : infinite;
    const int point = trusted_point(show, target);
    const double resumed = point >= 0 ? double(target - index.points[point].frame) : infinite;
    const int scene = scene_at_most(show, target);
    const double scene_start = double(show_scene_starts(show->state.constants, false).at[scene] / frame_clocks);
    const double fresh = scene == 0 ? double(target) : scene_start * unseen_frame_share + double(target) - scene_start;
    if (on <= resumed && on <= fresh) {
        // Already on the way.
    } else if (resumed > fresh || !moment_put_back(*show, index.points[point].moment)) {
        restart(show, scene);
    }
    m.handed_from = target;
    m.unseen_frames = 0;
    machine_state_restored(m);
    return from;
}

}  // namespace

void show_seek(Show* show, int64_t frame_number) {
    Machine& m = show->machine;
    const int64_t from = go_to(show, frame_number);
    ShowEvent event = event_now(m, EventKind::seek);
    event.at = m.handed_from * frame_clocks;
    event.from = from;
    event.to = m.handed_from;
    for (int i = 0; i < m.observer_count; ++i) m.observers[i].on_event(m.observers[i].context, event);
}

int64_t show_last_frame(const Show* show) {
    const int64_t longest = show->index.complete ? show->index.frames - 1 : longest_show_frames(show) - 1;
    return std::min(longest, show->machine.stretch.last_frame);
}

int64_t show_scene_first_frame(const Show* show, int scene) {
    const Machine& m = show->machine;
    if (scene < 0 || scene >= show_scene_count || !(m.scenes_begun >> scene & 1)) return -1;
    return m.scene_first_frame[scene];
}

void show_seek_scene(Show* show, int scene, int64_t from_frame) {
    const int64_t known = show_scene_first_frame(show, scene);
    if (known >= 0 || scene <= 0 || scene >= show_scene_count) return show_seek(show, known >= 0 ? known : 0);
    Machine& m = show->machine;
    // On from the frame after the one shown (keys pressed in it stay), passing
    // over frames until the scene begins (machine_scene_begins hands from there).
    const int64_t from = go_to(show, from_frame + 1);
    if (show_scene_first_frame(show, scene) >= 0) return show_seek(show, show_scene_first_frame(show, scene));
    m.handed_from = INT64_MAX;
    m.hand_from_scene = scene;
    m.scene_seek_from = from;
}

bool show_index_ahead(Show* show, int64_t budget_ns) {
    SeekIndex& index = show->index;
    index.wanted = true;
    tend_workers(show);
    if (index.complete || !can_keep_moments(show) || fiber_finished(show->fiber)) return false;
    Machine& m = show->machine;
    unsigned char* parked = static_cast<unsigned char*>(std::malloc(moment_bytes(*show)));
    if (!parked) return true;
    moment_save(*show, parked);
    const int64_t handed_from = m.handed_from;
    const int hand_from_scene = m.hand_from_scene;
    m.hand_from_scene = -1;  // the work ahead hands nothing over, whatever scene it meets

    show_try_checkpoint(show, index.frontier);  // one carried in, there: the work goes on from it
    const int point = trusted_point(show, index.frontier);
    if (point < 0 || !moment_put_back(*show, index.points[point].moment)) restart(show, 0);
    const int64_t began = m.frames_presented;
    m.handed_from = INT64_MAX;  // nothing handed over
    const int observers = m.observer_count;
    m.observer_count = 0;  // nobody hears the work ahead
    const int64_t deadline = budget_ns == INT64_MAX ? INT64_MAX : host_clock_ns() + budget_ns;
    // One frame at least, however short the budget: every slice makes headway.
    do show_step(show);
    while (!m.ended && !fiber_finished(show->fiber) && host_clock_ns() < deadline);
    keep_ahead_point(show, began);  // the next slice goes on from here, however short this one was
    m.observer_count = observers;

    moment_restore(*show, parked);
    m.handed_from = handed_from;
    m.hand_from_scene = hand_from_scene;
    std::free(parked);
    return !index.complete;
}

bool show_keeps_checkpoints() { return fiber_can_save(); }

int show_index_in_parallel(Show* show, int workers) {
    if (workers > 0 && show->worker_limit == 0 && can_keep_moments(show) && scene_starts_hold(show)) {
        // The stretch in twice as many parts as workers, each from the start of
        // the scene its share of the frames begins in and on to the next part's:
        // a worker pays the unseen run up to its scene once, then computes on.
        // (Parts as many as workers, or one a scene, left the late scenes bare
        // for longer: vorlan_seek --workers.) A part never begins with a scene
        // too short to hold a checkpoint.
        const SceneStarts& starts = show_scene_starts(show->state.constants, false);
        const ShowStretch& stretch = show->machine.stretch;
        const int parts = std::min({2 * workers, max_ahead_workers, show_scene_count});
        const int64_t first = starts.at[stretch.first] / frame_clocks, end = starts.at[stretch.last + 1] / frame_clocks;
        const auto too_short = [&](int scene) {
            return (starts.at[scene + 1] - starts.at[scene]) / frame_clocks < 2 * show->index.spacing;
        };
        for (int part = 0; part < parts; ++part) {
            int scene = std::max(stretch.first, scene_at_most(show, first + (end - first) * part / parts));
            while (scene < stretch.last && too_short(scene)) ++scene;
            const int count = show->worker_scene_count;
            if (count == 0 || show->worker_scenes[count - 1] < scene) show->worker_scenes[show->worker_scene_count++] = scene;
        }
        show->worker_limit = std::min(workers, max_ahead_workers);
        show->index.wanted = true;
    }
    const int before = show->workers.count;
    tend_workers(show);
    return workers > 0 ? show->workers.count - before : show->workers.count;
}

const char* show_caption(const Show* show) {
    const char* caption = show->machine.caption;
    return caption ? caption : "";
}

// Lends the machine's own array through keys and returns its length; the caller does not free it.
int show_keys(const Show* show, const InputClocks** keys) {
    *keys = show->machine.scripted_keys;
    return show->machine.scripted_count;
}

// ── checkpoints that leave the run ──
namespace {

uint64_t fnv(uint64_t hash, const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}
template <typename T>
uint64_t fnv_of(uint64_t hash, const T& value) { return fnv(hash, &value, sizeof value); }
constexpr uint64_t fnv_start = 14695981039346656037ull;

uint64_t layout_print() {
    uint64_t hash = fnv_start;
    for (const size_t size : {sizeof(Show), sizeof(Machine), machine_state_bytes, sizeof(ShowState), sizeof(CarriedHead),
                              size_t{moment_piece_count}})
        hash = fnv_of(hash, size);
    return hash;
}

uint64_t program_print(const Show* show) {
    const Machine& m = show->machine;
    uint64_t hash = fnv(fnv_start, &show->state.constants, sizeof show->state.constants);
    hash = fnv_of(hash, m.options.speed);
    hash = fnv_of(hash, m.render_audio);
    return fnv_of(hash, m.host_pace);
}

// The frame as the viewer gets it: its number, time, picture, colours and samples.
uint64_t frame_print(const Frame& f) {
    uint64_t hash = fnv_of(fnv_start, f.number);
    hash = fnv_of(hash, f.now);
    hash = fnv_of(hash, picture_digest(f.pixels));
    hash = fnv(hash, f.colours, sizeof f.colours);
    return f.audio_samples > 0 ? fnv(hash, f.audio, sizeof f.audio[0] * static_cast<size_t>(f.audio_samples)) : hash;
}

// The fingerprint of the frame the run makes from `kept`, the moment at
// `frame`; the run then stands where it stood, its index as it was. 0 when
// the moment is not at `frame` (or out of memory).
uint64_t print_from(Show* show, const KeptMoment* kept, int64_t frame) {
    Machine& m = show->machine;
    SeekIndex& index = show->index;
    unsigned char* parked = static_cast<unsigned char*>(std::malloc(moment_bytes(*show)));
    if (!parked) return 0;
    moment_save(*show, parked);
    const int64_t handed_from = m.handed_from;
    const int hand_from_scene = m.hand_from_scene;
    const int observers = m.observer_count;
    const int64_t frontier = index.frontier, frames = index.frames;
    const bool complete = index.complete, wanted = index.wanted;
    uint64_t print = 0;
    if (moment_put_back(*show, kept) && m.frames_presented == frame) {
        m.hand_from_scene = -1;
        m.handed_from = frame;
        m.observer_count = 0;  // nobody hears a trial
        index.wanted = false;  // ... and it keeps nothing
        const Frame* made = nullptr;
        while (!made && !m.ended && !fiber_finished(show->fiber)) made = show_step(show);
        if (made && made->number == frame) print = frame_print(*made);
    }
    moment_restore(*show, parked);
    std::free(parked);
    m.handed_from = handed_from;
    m.hand_from_scene = hand_from_scene;
    m.observer_count = observers;
    index.frontier = frontier, index.frames = frames, index.complete = complete, index.wanted = wanted;
    return print;
}

}  // namespace

unsigned char* show_carry_checkpoint(Show* show, int64_t frame, size_t* size) {
    const SeekIndex& index = show->index;
    const int point = seek_index_before(index, frame);
    if (point < 0 || index.points[point].frame != frame) return nullptr;
    const Checkpoint& c = index.points[point];
    CarriedHead head{carried_magic, moment_piece_count, layout_print(), reinterpret_cast<uintptr_t>(show),
                     reinterpret_cast<uintptr_t>(show->fiber), program_print(show), c.frame, c.now, 0, {}};
    head.next_print = print_from(show, c.moment, c.frame);
    if (head.next_print == 0) return nullptr;
    size_t total = sizeof head;
    for (int i = 0; i < moment_piece_count; ++i) total += head.bytes[i] = kept_moment_piece_bytes(c.moment, i);
    unsigned char* out = static_cast<unsigned char*>(std::malloc(total));
    if (!out) return nullptr;
    std::memcpy(out, &head, sizeof head);
    unsigned char* at = out + sizeof head;
    for (int i = 0; i < moment_piece_count; ++i) {
        kept_moment_copy_piece(c.moment, i, at);
        at += head.bytes[i];
    }
    *size = total;
    return out;
}

bool show_take_checkpoint(Show* show, const unsigned char* bytes, size_t size) {
    Machine& m = show->machine;
    SeekIndex& index = show->index;
    CarriedHead head;
    if (size < sizeof head || !can_keep_moments(show)) return false;
    std::memcpy(&head, bytes, sizeof head);
    // Its pointers hold here only where this run's state stands where the carrier's stood.
    if (head.magic != carried_magic || head.pieces != moment_piece_count || head.layout != layout_print() ||
        head.show_at != reinterpret_cast<uintptr_t>(show) || head.fiber_at != reinterpret_cast<uintptr_t>(show->fiber) ||
        head.program != program_print(show) || head.frame < 0)
        return false;
    const unsigned char* data[moment_piece_count];
    size_t piece_bytes[moment_piece_count];
    if (!sent_pieces(bytes, size, sizeof head, head.bytes, data, piece_bytes)) return false;
    // A run without keys made it: it holds here only before this run's first key.
    if (m.scripted_count > 0 && m.scripted_keys[0] < head.now) return false;
    index.wanted = true;
    if (!index_sent_moment(index, head.frame, head.now, data, piece_bytes, size)) return false;
    index.points[seek_index_before(index, head.frame)].untried = head.next_print;  // tried when first wanted
    // The index reaches as far as its checkpoints follow each other from its frontier on.
    for (int i = seek_index_before(index, index.frontier) + 1; i < index.count; ++i) {
        if (index.points[i].frame > index.frontier + index.spacing) break;
        index.frontier = index.points[i].frame;
    }
    return true;
}

void show_try_checkpoint(Show* show, int64_t frame) {
    SeekIndex& index = show->index;
    const int point = seek_index_before(index, frame);
    if (point < 0 || index.points[point].untried == 0) return;
    Checkpoint& c = index.points[point];
    if (print_from(show, c.moment, c.frame) == c.untried)
        c.untried = 0;
    else
        seek_index_drop(index, point);  // it does not hold here: the moment is computed instead
}

void show_seek_again(Show* show) {
    const Machine& m = show->machine;
    if (m.hand_from_scene >= 0 || m.handed_from == INT64_MAX || m.frames_presented >= m.handed_from) return;
    go_to(show, m.handed_from);
}
