// SPDX-License-Identifier: MIT
// vorlan: the show in a window with its sound, headless, or recorded to a file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/command_line.h"
#include "app/outputs.h"
#include "app/program.h"
#include "app/run_result.h"
#include "devices/speaker.h"
#include "player/run_actions.h"
#include "presenters/crt_look.h"
#include "presenters/printable.h"
#include "presenters/temporary_file.h"
#include "presenters/scene_table.h"
#include "presenters/speaker_cone.h"
#include "show/run.h"
#include "show/show_length.h"
#ifdef VORLAN_HAS_MEDIA
#include "devices/font.h"
#include "presenters/recorder/recorder.h"
#include "presenters/window/window.h"
#include "presenters/window/window_layout.h"
#endif

namespace {

// Descriptors 0..2 that the caller closed are opened on the null device before
// anything else is opened: no output may take one of their numbers and receive
// the messages or the trace meant for them. True when descriptor 1 was closed.
bool standard_descriptors_opened() {
#ifdef _WIN32
    return false;  // the C runtime there gives a closed stream no number another file could take
#else
    bool output_closed = false;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1) continue;
        output_closed = output_closed || descriptor == 1;
        const int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (opened != descriptor && opened >= 0) ::close(opened);  // the lowest free number: always this one
    }
    return output_closed;
#endif
}

// A signal ends the show at the next frame boundary with status 128 + N: the
// terminal's interrupt, kill, a closed terminal (SIGHUP), a reader gone from the
// pipe (SIGPIPE), the file-size limit reached (SIGXFSZ). The first one counts.
// Before the show runs no frame boundary comes, and opening the window or the
// audio device may wait on a server that does not answer: from the first
// temporary file to the first frame a signal ends the program at once, from
// its handler, every temporary file removed first (temporary_remove_held).
volatile std::sig_atomic_t stop_status;
volatile std::sig_atomic_t stop_at_once;
const char* running_program = "vorlan";
bool any_file_wanted;  // the stop's line says that no output was kept
// The error stream as the program was started with it: the window quiets
// descriptor 2 while it opens, the very time a stop is said from the handler.
int said_to = 2;

void write_said(const char* text) {
#ifndef _WIN32
    if (write(said_to, text, std::strlen(text)) < 0) return;  // the error stream gone: nothing else to do
#else
    (void)text;
#endif
}

[[noreturn]] void end_at_once() {
    temporary_remove_held();
    const char* name = sigabbrev_np(stop_status - 128);
    write_said(running_program);
    write_said(": stopped by SIG");
    write_said(name ? name : "?");
    write_said(any_file_wanted ? "; no output was kept, earlier files are as they were\n" : "\n");
    _exit(stop_status);
}

void on_signal(int number) {
    if (!stop_status) stop_status = 128 + number;
    if (stop_at_once) end_at_once();
}
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// From here on a signal ends the program at once (true), or at the next frame boundary.
void stop_at_once_from_now(bool at_once) {
    stop_at_once = at_once;
    if (at_once && stop_status) end_at_once();
}

std::string stop_reason(int status) {
    const char* name = sigabbrev_np(status - 128);
    return std::string("stopped by SIG") + (name ? name : std::to_string(status - 128).c_str());
}

Outputs outputs;  // global: the lost display's handler drops them on its way out

#ifdef VORLAN_HAS_MEDIA
// The X display went away in the middle of a window call: no way back to the
// show's loop, so the outputs are dropped here and the run ends at once.
void on_display_lost(const char* why) {
    outputs_discard(outputs);
    say(running_program, std::string(why) + "; no output was kept");
    std::_Exit(output_status);
}
#endif

MachineOptions machine_options(const RunOptions& run, bool render_audio) {
    MachineOptions options;
    options.speed = run.speed;
    options.host_pace = run.host_pace;
    options.render_audio = render_audio;
    options.volume = static_cast<float>(run.volume_percent) / 100.0f;  // 100: exactly 1
    options.keys = run.keys.data();
    options.key_count = static_cast<int>(run.keys.size());
    options.stretch = run.stretch;
    return options;
}

// The scenes' length, narrowed to the frames asked for: their span, and at speed 1
// (where the scenes' starts are known) the part of the first scene before them.
InputClocks stretch_length(const Constants& set, const RunOptions& run) {
    const ShowStretch& stretch = run.stretch;
    InputClocks length = show_length(set, run.speed, stretch.first, stretch.last);
    const InputClocks from = stretch.first_frame * frame_clocks;
    if (run.speed == 1) length -= std::max<InputClocks>(0, from - show_scene_starts(set, false).at[stretch.first]);
    if (stretch.last_frame != whole_show.last_frame)
        length = std::min(length, (stretch.last_frame + 1) * frame_clocks - from);
    return std::max<InputClocks>(length, frame_clocks);
}

#ifdef VORLAN_HAS_MEDIA
// The window's chapters: the frames in which the scenes begin in a run without
// keys at this pace (estimated between the two measured paces; none at the
// host's own), and the frame of the show's end.
int64_t scene_start_frames[show_scene_count];
int64_t chapters_for_window(const Constants& set, const RunOptions& run) {
    if (run.host_pace) return 0;
    for (int scene = 0; scene < show_scene_count; ++scene)
        scene_start_frames[scene] = scene == 0 ? 0 : show_length(set, run.speed, 0, scene - 1) / frame_clocks;
    return show_length(set, run.speed, 0, show_scene_count - 1) / frame_clocks;
}

// A seek stays inside the stretch the command line asked for: from the frame in
// which its first scene begins to the one in which its last ends, narrowed to
// the frames it names.
int64_t frame_in_stretch(int64_t frame, const RunOptions& run) {
    if (run.host_pace) return frame;
    const ShowStretch& stretch = run.stretch;
    const int64_t first = std::max(scene_start_frames[stretch.first], stretch.first_frame);
    int64_t last = stretch.last_frame;
    if (stretch.last + 1 < show_scene_count) last = std::min(last, scene_start_frames[stretch.last + 1]);
    return std::clamp(frame, first, std::max(first, last));
}

// A scene's start the run has not reached yet is found by the run itself; one
// past the stretch's last scene is the stretch's end.
void seek_in_stretch(Show* show, SeekTarget target, int64_t frame_shown, const RunOptions& run) {
    if (target.frame < 0 && target.scene > run.stretch.last) target = SeekTarget{INT64_MAX, -1};
    if (target.frame >= 0) target.frame = frame_in_stretch(target.frame, run);
    run_seek(show, target, frame_shown);
}

RunScenes run_scenes;  // what the window's seek keys go by, kept current after each frame

bool index_ahead(void* show, int64_t budget_ns) { return show_index_ahead(static_cast<Show*>(show), budget_ns); }
#endif

// What the run is to be: the command line's values, each parsed once, and the
// outputs checked and opened.
struct Plan {
    Options options;
    RunOptions run;
    bool recording, windowed;
};

// The command line read, every target looked at and the outputs opened, or the
// status to end with at once (-1: go on and run the show).
int plan_run(int argc, char** argv, const Constants& set, Plan* plan) {
    const bool standard_output_closed = standard_descriptors_opened();  // before anything opens a file
    const char* program = set.program;
    Options& options = plan->options;
    RunOptions& run = plan->run;
    const int parsed = parse_command_line(argc, argv, set, &options, &run);
    if (parsed >= 0) return parsed;
    plan->recording = !options.outputs[output_recording].empty();
    plan->windowed = !options.headless && !plan->recording;
    std::string error;

    if (options.screenshots_given) {
        OutputTarget folder;
        if (!output_folder_check("--screenshots", options.screenshots, &folder, &error)) return say(program, error), output_status;
    }
    OutputNames names{};
    for (int kind = 0; kind < output_kinds; ++kind) names.given[kind] = options.outputs[kind];
    names.trace_frames = options.trace_frames;
    names.snapshot_values = options.snapshot_colours == SnapshotColours::values;
    names.standard_output_closed = standard_output_closed;
    names.recording = RecorderOptions{{}, {}, 0, options.look, options.record_scale, program};
    // From the first file this run may make (the trials of the check) to the
    // last, a signal only asks the show to stop: whatever was made is removed.
    for (int number : stop_signals) std::signal(number, on_signal);
    // Every target is looked at before anything runs or is written.
    const int refused = outputs_check(outputs, names, &error);
    if (refused == usage_status) return usage_error(program, error);
    if (refused != 0) return say(program, error), refused;
    running_program = program;
    any_file_wanted = outputs_any_file(outputs);
#ifndef _WIN32
    said_to = std::max(2, fcntl(2, F_DUPFD_CLOEXEC, 3));
#endif
    stop_at_once_from_now(true);

#ifdef VORLAN_HAS_MEDIA
    if (plan->recording && !recorder_load(&error)) return say(program, error), output_status;
    if (plan->recording && !recorder_check_target(options.outputs[output_recording], &error)) return usage_error(program, error);
    if (options.record_scale_given &&
        !recorder_check_scale(options.record_scale, options.look, options.outputs[output_recording], &error))
        return usage_error(program, error);
#else
    if (!names.given[output_snapshots].empty()) return usage_error(program, "--snapshots: this build has no PNG support");
    if (plan->recording) return usage_error(program, "--record: this build has no video support");
    if (plan->windowed) return say(program, std::string("this build has no window; run ") + program + " --headless"), output_status;
#endif
    // The progress's length, without running the show: an upper bound, as keys only shorten it.
    outputs.names.recording.expected_length = !plan->recording || run.host_pace ? 0 : stretch_length(set, run);
    if (!outputs_open(outputs, &error)) return say(program, error), output_status;
    return -1;
}

#ifdef VORLAN_HAS_MEDIA
// The window, opened while the sound's table is made (the first picture comes
// sooner). False with one line.
bool open_window(const Constants& set, Plan& plan, std::string* error) {
    std::thread prepare_speaker(speaker_prepare);
    const Options& options = plan.options;
    RunOptions& run = plan.run;
    WindowOptions window;
    window.title = set.program;
    window.fullscreen = options.fullscreen;
    window.start_paused = options.start_paused;
    window.scale = options.scale;
    window.mute = options.mute;
    window.look = options.look;
    window.scaling = options.scaling;
    window.host_pace = run.host_pace;
    window.stop_requested = &stop_status;
    window.display_lost = on_display_lost;
    window.glyph = glyph;
    window.screenshots = options.screenshots;
    // The volume keys move --volume itself. They scale samples made at that
    // level; silence could not be raised, so with --volume 0 (and no WAV to
    // keep silent) the samples are made at the default level instead.
    window.volume_percent = run.volume_percent;
    if (run.volume_percent == 0 && options.outputs[output_wav].empty()) run.volume_percent = default_volume_percent;
    window.samples_percent = run.volume_percent;
    window.end_frame = chapters_for_window(set, run);
    if (window.end_frame > 0) {
        window.scene_starts = scene_start_frames;
        window.run_scenes = &run_scenes;
    }
    const bool opened = window_open(window, error);
    prepare_speaker.join();
    if (!opened) *error += std::string("; try ") + set.program + " --headless, or --record FILE to render the show to a video file";
    return opened;
}
#endif

// The show before its end: the frame --start names is past it. At speed 1 the
// command line knows it ahead; at the others the run itself finds it out.
std::string start_after_the_end(const ShowStretch& stretch, const Frame& last) {
    char at[32];
    std::snprintf(at, sizeof at, "%.3f s", static_cast<double>(last.end) / timer_hz);
    return "--start f" + std::to_string(stretch.first_frame) + " is after the end of " +
           (stretch.last == whole_show.last ? std::string("the show") : "S" + std::to_string(stretch.last)) +
           " at this speed, at " + at;
}

// The show frame by frame to every output (and the window) until its end, a
// stop, a failure or the window closed.
void run_frames(Show* show, const Plan& plan, RunResult* result, std::string* error) {
    SpeakerCone cone{};  // --speaker cone: every output takes the frame's samples as the cone gave them back
    speaker_cone_init(cone);
    Frame coned{};
    while (const Frame* frame = show_next_frame(show)) {
        if (frame->number < plan.run.stretch.first_frame) {
            *error = start_after_the_end(plan.run.stretch, *frame);
            result->bad_command_line = true;
            return;
        }
        if (plan.options.speaker == Speaker::cone) frame = speaker_cone_frame(cone, *frame, &coned);
        if (!outputs_take(outputs, *frame)) {
            result->output_failed = true;  // no use running the rest: the discard says why
            return;
        }
#ifdef VORLAN_HAS_MEDIA
        if (plan.windowed) {
            run_scenes = run_scenes_of(show);  // the starts this frame's run has reached, keys and all
            const WindowReport report = window_present(*frame);
            for (int i = 0; i < report.keys_pressed; ++i) press_live_key(show, report.key_at[i]);
            if (report.paused_ns && plan.run.host_pace) show_skip_host_time(show, report.paused_ns);
            if (report.seek) seek_in_stretch(show, report.seek_to, frame->number, plan.run);
            if (report.closed && !stop_status) {
                result->window_closed = !frame->last;
                result->complete = frame->last;
                return;
            }
        }
#endif
        if (frame->last) {
            result->complete = true;
            return;
        }
        if (stop_status) return;
    }
}

// The outputs kept only together, or all dropped (one that fails takes the
// others with it), and the run's end said in a line where it is no success.
void keep_or_drop(const char* program, RunResult* result_out, const std::string& run_error) {
    RunResult& result = *result_out;
    std::string error = run_error;
    if (result.complete && exit_status(result) == 0) {
        if (outputs_commit(outputs, &error)) outputs_say_written(outputs);
        else say(program, error), result.output_failed = true;
    }
    std::string why;
    const bool kept = result.complete && exit_status(result) == 0;
    const std::string left = kept ? std::string() : outputs_discard(outputs, &why);
    const std::string unremoved = left.empty() ? "" : "; the temporary files " + in_quotes(left) + " could not be removed";
    if (exit_status(result) == output_status && !why.empty()) say(program, why);
    if (exit_status(result) == usage_status) say(program, error);
    const bool any_file = outputs_any_file(outputs);
    if (result.stopped_by && !result.complete)
        say(program, stop_reason(128 + result.stopped_by) +
                         (any_file ? "; no output was kept, earlier files are as they were" : "") + unremoved);
    else if (result.window_closed && any_file)
        say(program, "the window was closed before the show's end; its partial outputs were not kept" + unremoved);
    else if (!unremoved.empty())
        say(program, unremoved.substr(2));
}

// The run, from the window's opening to its outputs kept or dropped.
RunResult run_show(const Constants& set, Plan& plan, SceneTable* table) {
    const char* program = set.program;
    RunResult result{};
    std::string error;
    bool render_audio = !plan.options.outputs[output_wav].empty() || plan.recording;
    Show* show = nullptr;
#ifdef VORLAN_HAS_MEDIA
    // The index's workers fork before the window's threads exist (show/ahead_workers.h), from a run made as
    // the window will most likely want it; should it want another, that one runs without them.
    const MachineOptions likely = machine_options(plan.run, render_audio || !plan.options.mute);
    if (plan.windowed && (show = show_create(set, likely)))
        show_index_in_parallel(show, static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 6u)) - 1);
    if (plan.windowed && !open_window(set, plan, &error)) {
        show_destroy(show);
        outputs_discard(outputs);
        say(program, error);
        return result.output_failed = true, result;
    }
    if (plan.windowed) render_audio = render_audio || window_wants_audio();
    const MachineOptions wanted = machine_options(plan.run, render_audio);
    if (show && (wanted.render_audio != likely.render_audio || wanted.volume != likely.volume))  // what open_window may change
        show_destroy(show), show = nullptr;
#endif
    if (!show) show = show_create(set, machine_options(plan.run, render_audio));
    if (!show) {
        outputs_discard(outputs);
        say(program, "out of memory");
        return result.output_failed = true, result;
    }
    outputs_observe(outputs, show);
#ifdef VORLAN_HAS_MEDIA
    if (plan.windowed) window_set_work_ahead(index_ahead, show);  // later seeks come quicker
#endif
    show_observe(show, scene_table_observer(table));
    stop_at_once_from_now(false);  // the show's loop stops at a frame boundary, the commit is never cut in two
#ifdef VORLAN_HAS_MEDIA
    const RunOptions& run = plan.run;
    if (plan.windowed && run.at_given) {  // as a seek key would go there, from the show's start
        const SeekTarget at = run.at.scene ? SeekTarget{run.at.number == 0 ? 0 : -1, static_cast<int>(run.at.number)}
                                           : SeekTarget{run.at.number, -1};
        seek_in_stretch(show, at, 0, run);
    }
#endif
    run_frames(show, plan, &result, &error);
    const InputClocks* keys = nullptr;
    const int key_count = show_keys(show, &keys);
    outputs_keys(outputs, keys, key_count);
    const ShowOutcome outcome = show_outcome(show);
    if (!result.complete) result.stopped_by = stop_status ? stop_status - 128 : 0;
    if (outcome.ended && outcome.status != 0) {
        result.show_status = outcome.status;
        result.complete = false;
        say(program, outcome.report);
    }
#ifdef VORLAN_HAS_MEDIA
    if (plan.windowed) window_close();
#endif
    show_destroy(show);
    keep_or_drop(program, &result, error);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const Constants& set = program_constants();
    Plan plan{};
    const int planned = plan_run(argc, argv, set, &plan);
    if (planned >= 0) return planned;
    SceneTable table{};
    const RunResult result = run_show(set, plan, &table);
    // The trace may own standard output; the table then goes to the error stream.
    // --headless prints it beside a recording too: there the option still acts.
    if (plan.options.headless && exit_status(result) == 0)
        print_scene_table(plan.options.outputs[output_trace] == "-" ? stderr : stdout, set.program, table);
    return exit_status(result);
}
