// vorlan: the show in a window with its sound, headless, or recorded to a file.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "devices/speaker.h"
#include "machine/costs.h"
#include "presenters/output_target.h"
#include "presenters/printable.h"
#include "presenters/scene_table.h"
#include "presenters/trace.h"
#include "presenters/wav_writer.h"
#include "presenters/crt_look.h"
#include "presenters/speaker_cone.h"
#include "show/run.h"
#include "units/time.h"
#ifdef VORLAN_HAS_MEDIA
#include "presenters/recorder/recorder.h"
#include "presenters/snapshot.h"
#include "presenters/window/window.h"
#endif

namespace {

constexpr int usage_status = 2;
constexpr int output_status = 1;

struct Options {
    bool headless = false;
    bool fullscreen = false;
    bool mute = false;
    bool cost_table = false;
    bool trace_frames = false;
    int scale = 0;
    std::string speed = "1";
    std::string keys;
    std::string snapshots;
    std::string snapshot_colours = "shown";
    std::string trace;
    std::string record;
    std::string wav;
    std::string look = "sharp";
    std::string scaling = "sharp";
    std::string speaker = "exact";
};

// "0.5,0.6,2" -> show times in input clocks.
bool parse_keys(const std::string& text, std::vector<InputClocks>* keys, std::string* error) {
    size_t at = 0;
    while (at <= text.size() && !text.empty()) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        double seconds = std::strtod(item.c_str(), &end);
        if (item.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 1e6) {
            *error = "--keys: " + in_quotes(item) + " is not a show time in seconds (a list such as 0.5,0.6,2)";
            return false;
        }
        if (keys->size() == max_scripted_keys) {
            *error = "--keys: more than " + std::to_string(max_scripted_keys) + " key presses";
            return false;
        }
        keys->push_back(static_cast<InputClocks>(std::llround(seconds * timer_hz)));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return true;
}

// The pace's bounds. At 1/64 the show lasts about four and a half hours of show
// time (its costs, in 1/65536 input clocks, stay far inside 64 bits). At 4096 the
// cheapest cost, line_byte's 0.05 clocks, is still 0.8 of a fine clock and rounds
// to one, so every loop still moves show time and the show ends.
constexpr double slowest_speed = 1.0 / 64;
constexpr double fastest_speed = 4096;

struct RunOptions {
    double speed = 1;
    bool host_pace = false;
    std::vector<InputClocks> keys;
};

bool parse_speed(const std::string& text, RunOptions* run, std::string* error) {
    if (text == "host") {
        run->host_pace = true;
        return true;
    }
    char* end = nullptr;
    double factor = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(factor)) {
        *error = "--speed: " + in_quotes(text) + " is not a number or \"host\"";
        return false;
    }
    if (factor < slowest_speed || factor > fastest_speed) {
        *error = "--speed: " + in_quotes(text) + " is outside 1/64 (0.015625) .. 4096: slower, the show would run on for days of show time; "
                 "faster, its cheapest step would cost nothing and never end";
        return false;
    }
    run->speed = factor;
    return true;
}

// Every message leaves as one line, with the user's bytes made printable.
void say(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, printable(message, message_cap).c_str());
}

int usage_error(const char* program, const std::string& message) {
    say(program, message);
    std::fprintf(stderr, "Run '%s --help' for the options.\n", program);
    return usage_status;
}

// A signal ends the show at the next frame boundary with status 128 + N: the
// terminal's interrupt, kill, a closed terminal (SIGHUP), a reader gone from the
// pipe (SIGPIPE), the file-size limit reached (SIGXFSZ). The first one counts.
volatile std::sig_atomic_t stop_status;
void on_signal(int number) {
    if (!stop_status) stop_status = 128 + number;
}
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

std::string stop_reason(int status) {
    const char* name = sigabbrev_np(status - 128);
    return std::string("stopped by SIG") + (name ? name : std::to_string(status - 128).c_str());
}

#ifdef VORLAN_HAS_MEDIA
// The X display went away in the middle of a window call: no way back to the
// show's loop, so the outputs are dropped here and the run ends at once.
const char* running_program = "vorlan";
std::function<void()> discard_for_exit;
void on_display_lost() {
    if (discard_for_exit) discard_for_exit();
    std::fprintf(stderr, "%s: the X display was lost; no output was kept\n", running_program);
    std::fflush(stderr);
    std::_Exit(1);
}
#endif

MachineOptions machine_options(const RunOptions& run, bool render_audio) {
    MachineOptions options;
    options.speed = run.speed;
    options.host_pace = run.host_pace;
    options.render_audio = render_audio;
    options.keys = run.keys.data();
    options.key_count = static_cast<int>(run.keys.size());
    return options;
}

#ifdef VORLAN_HAS_MEDIA
// The show's length in show time, from a quiet run of its own (the show is
// deterministic): the recorder's progress bar. 0 when a signal cut it short.
InputClocks quiet_run_length(const Constants& set, const RunOptions& run, ShowOutcome* outcome) {
    Show* show = show_create(set, machine_options(run, false));
    if (!show) return 0;
    while (const Frame* frame = show_next_frame(show))
        if (frame->last || stop_status) break;
    *outcome = show_outcome(show);
    show_destroy(show);
    return stop_status ? 0 : outcome->now;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const Constants& set = program_constants();
    const char* program = set.program;
    Options options;
    CLI::App app{std::string(program) + ": a CGA demo intro of twenty scenes, in a window with its PC-speaker sound.",
                 program};
    app.set_version_flag("--version", std::string(program) + " " + VORLAN_VERSION);
    app.add_flag("--headless", options.headless, "No window, no audio device: run as fast as the host can, print the scene table");
    app.add_flag("--fullscreen", options.fullscreen, "Fill the screen");
    app.add_option("--scale", options.scale, "Window size as N times 320x240")->check(CLI::Range(1, 16));
    app.add_flag("--mute", options.mute, "No audio device; the same timing");
    app.add_option("--speed", options.speed, "Pace of the emulated PC: a factor (default 1), or \"host\" to run as fast as this host computes");
    app.add_option("--keys", options.keys, "Key presses at these show times in seconds, e.g. 0.5,0.6,2");
    app.add_flag("--cost-table", options.cost_table, "Print the cost table the show clock charges (input clocks) and exit");
    app.add_option("--snapshots", options.snapshots, "Write DIR/S0.png ... DIR/S19.png and the transitions' pictures");
    app.add_option("--snapshot-colours", options.snapshot_colours,
                   "Palette of the snapshots: \"shown\" (the colours on screen) or \"values\" (black, green, red, white "
                   "for pixel values 0..3, to see what the colours hide)")
        ->check(CLI::IsMember({"shown", "values"}));
    CLI::Option* trace_option = app.add_option("--trace", options.trace, "Write the show's events as JSON Lines to FILE");
    app.add_flag("--trace-frames", options.trace_frames,
                 "Add one event per presented frame to the trace: time span, colours and a digest of the picture")
        ->needs(trace_option);
    app.add_option("--record", options.record, "Render the whole show to a video file (.mkv lossless, .mp4 for sharing)");
    app.add_option("--wav", options.wav, "Write the speaker sound as a 48 kHz 16-bit WAV file");
    app.add_option("--look", options.look, "Picture of the window and the recording: \"sharp\" (the exact pixels), "
                   "\"crt\" (scanlines, aperture grille, glow, the tube's corners) or \"crt-curved\" (and a curved face)")
        ->check(CLI::IsMember({"sharp", "crt", "crt-curved"}));
    app.add_option("--scaling", options.scaling, "How the window's picture fills it: \"sharp\" (whole blocks fitted "
                   "smoothly, the default), \"integer\" (whole blocks only, the rest border) or \"smooth\" (bilinear)")
        ->check(CLI::IsMember({"sharp", "integer", "smooth"}));
    app.add_option("--speaker", options.speaker, "Sound of every audio output: \"exact\" (the square wave as generated) "
                   "or \"cone\" (as a small PC speaker in its case gave it back)")
        ->check(CLI::IsMember({"exact", "cone"}));
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usage_error(program, e.what());
    }

    if (options.cost_table) {
        costs_print(stdout);
        return 0;
    }
    RunOptions run;
    std::string error;
    if (!parse_speed(options.speed, &run, &error) || !parse_keys(options.keys, &run.keys, &error))
        return usage_error(program, error);
    for (const char* name : {"--record", "--wav", "--trace", "--snapshots"})
        if (app.count(name) > 0 && (std::string(name) == "--record"   ? options.record
                                    : std::string(name) == "--wav"    ? options.wav
                                    : std::string(name) == "--trace"  ? options.trace
                                                                      : options.snapshots)
                                       .empty())
            return usage_error(program, std::string(name) + ": the name is empty");
    const bool recording = !options.record.empty();
    const bool windowed = !options.headless && !recording;
    if (options.fullscreen && !windowed)
        return usage_error(program, std::string("--fullscreen: there is no window with ") +
                                        (options.headless ? "--headless" : "--record"));

    // Every target is looked at before anything runs; two outputs on one file
    // would share a temporary name and spoil each other.
    struct Named {
        const char* option;
        const std::string* given;
        OutputTarget target;
        bool checked;
    };
    Named outputs[] = {{"--record", &options.record, {}, false},
                       {"--wav", &options.wav, {}, false},
                       {"--trace", &options.trace, {}, false},
                       {"--snapshots", &options.snapshots, {}, false}};
    std::string target_error;
    for (Named& output : outputs) {
        if (output.given->empty()) continue;
        const bool folder = std::strcmp(output.option, "--snapshots") == 0;
        std::string refused;
        output.checked = folder ? output_folder_check(output.option, *output.given, &output.target, &refused)
                                : output_target_check(output.option, *output.given, output.option == std::string("--trace"),
                                                      &output.target, &refused);
        if (!output.checked && target_error.empty()) target_error = refused;
    }
    for (const Named& a : outputs)
        for (const Named& b : outputs)
            if (&a < &b && a.checked && b.checked && output_targets_same(a.target, b.target))
                return usage_error(program, std::string(a.option) + " and " + b.option + " name the same file " +
                                                in_quotes(*a.given) + "; give each its own");
    if (!target_error.empty()) {
        say(program, target_error);
        return output_status;
    }
    const std::string record_path = outputs[0].target.path, wav_path = outputs[1].target.path;
#ifdef VORLAN_HAS_MEDIA
    Snapshots snapshots;
    snapshots.show_values = options.snapshot_colours == "values";
    if (recording && !recorder_check_target(record_path, &error)) return usage_error(program, error);
#else
    if (!options.snapshots.empty()) return usage_error(program, "--snapshots: this build has no PNG support");
    if (recording) return usage_error(program, "--record: this build has no video support");
    if (windowed) {
        std::fprintf(stderr, "%s: this build has no window; run %s --headless\n", program, program);
        return output_status;
    }
#endif
    Trace trace{};
    if (!options.trace.empty() && !trace_open(trace, options.trace == "-" ? "-" : outputs[2].target.path, &error)) {
        say(program, error);
        return output_status;
    }
    if (!options.wav.empty() && !wav_open(wav_path.c_str(), &error)) {
        trace_finish(trace, false, nullptr);
        say(program, error);
        return output_status;
    }
#ifdef VORLAN_HAS_MEDIA
    if (!options.snapshots.empty() && !snapshots_to(snapshots, options.snapshots, &error)) {
        wav_abort();
        trace_finish(trace, false, nullptr);
        say(program, error);
        return output_status;
    }
#endif
    for (int number : stop_signals) std::signal(number, on_signal);

    // Every output kept whole or not at all.
    auto discard_outputs = [&] {
        wav_abort();
        trace_finish(trace, false, nullptr);
#ifdef VORLAN_HAS_MEDIA
        snapshots_finish(snapshots, false, nullptr);
#endif
    };
#ifdef VORLAN_HAS_MEDIA
    discard_for_exit = discard_outputs;
    running_program = program;
#endif
    auto fail = [&](const std::string& message, int status) {
        discard_outputs();
        if (!message.empty()) say(program, message);
        return status;
    };

    bool render_audio = !options.wav.empty() || recording;
#ifdef VORLAN_HAS_MEDIA
    if (recording) {
        ShowOutcome quiet{};
        const InputClocks expected = quiet_run_length(set, run, &quiet);
        if (stop_status) return fail(stop_reason(stop_status) + " before the recording began; nothing was written", stop_status);
        if (quiet.status != 0) return fail(quiet.report, quiet.status);  // the show itself fails
        recorder_set_look(look_named(options.look.c_str()));
        if (!recorder_open(record_path, expected, &error)) return fail(error, output_status);
    }
    if (windowed) {
        // The sound's table is made while the window opens: the first picture comes sooner.
        std::thread prepare_speaker(speaker_prepare);
        WindowOptions window;
        window.title = program;
        window.fullscreen = options.fullscreen;
        window.scale = options.scale;
        window.mute = options.mute;
        window.look = look_named(options.look.c_str());
        window.scaling = options.scaling == "integer" ? Scaling::integer
                         : options.scaling == "smooth" ? Scaling::smooth
                                                       : Scaling::sharp;
        window.host_pace = run.host_pace;
        window.stop_requested = &stop_status;
        window.display_lost = on_display_lost;
        const bool opened = window_open(window, &error);
        prepare_speaker.join();
        if (!opened) {
            return fail(error + "; try " + program + " --headless, or --record FILE to render the show to a video file",
                        output_status);
        }
        render_audio = render_audio || window_wants_audio();
    }
#endif

    Show* show = show_create(set, machine_options(run, render_audio));
    if (!show) return fail("out of memory", output_status);
    SceneTable table{};
    show_observe(show, trace_observer(&trace));
    show_observe(show, scene_table_observer(&table));
#ifdef VORLAN_HAS_MEDIA
    show_observe(show, snapshot_observer(&snapshots));
#endif

    int status = 0;
    bool complete = false;       // the show's end: outputs are kept
    bool window_closed = false;  // closed before the end: a normal way to quit, but the outputs are partial
    std::string output_failure;
    SpeakerCone cone{};  // --speaker cone: every output takes the frame's samples as the cone gave them back
    speaker_cone_init(cone);
    Frame coned{};
    while (const Frame* frame = show_next_frame(show)) {
        if (options.speaker == "cone") frame = speaker_cone_frame(cone, *frame, &coned);
        if (!options.wav.empty()) wav_write(frame->audio, frame->audio_samples);
        if (options.trace_frames) trace_frame(trace, *frame);
#ifdef VORLAN_HAS_MEDIA
        if (recording && !recorder_frame(*frame)) {
            status = output_status;  // no use rendering the rest: recorder_finish says why
            break;
        }
        if (windowed) {
            const WindowReport report = window_present(*frame);
            for (int i = 0; i < report.keys_pressed; ++i) show_press_key(show, frame->now);
            if (report.closed && !stop_status) {
                window_closed = !frame->last;
                complete = frame->last;
                break;
            }
        }
        if (!snapshots.failure.empty()) {
            output_failure = snapshots.failure;
            status = output_status;
            break;
        }
#endif
        if (frame->last) {
            complete = true;
            break;
        }
        if (stop_status) break;
    }
    const ShowOutcome outcome = show_outcome(show);
    if (stop_status && !complete) status = stop_status;
    if (outcome.ended && outcome.status != 0) {
        status = outcome.status;
        complete = false;
        say(program, outcome.report);
    }
    if (!output_failure.empty()) say(program, output_failure);
    const bool keep = complete && status == 0;
#ifdef VORLAN_HAS_MEDIA
    if (windowed) window_close();
    if (recording && !recorder_finish(keep, &error)) {
        say(program, error);
        if (status == 0) status = output_status;
    }
#endif
    show_destroy(show);
    auto output_failed = [&](const std::string& message) {
        say(program, message);
        if (status == 0) status = output_status;
    };
    // The outputs kept only together: one that fails takes the others with it.
    if (!options.wav.empty()) {
        if (keep && status == 0 && !wav_finish(&error)) output_failed(error);
        else if (!(keep && status == 0)) wav_abort();
    }
    if (!trace_finish(trace, keep && status == 0, &error)) output_failed(error);
#ifdef VORLAN_HAS_MEDIA
    if (!snapshots_finish(snapshots, keep && status == 0, &error)) output_failed(error);
#endif
    const bool any_file = !options.wav.empty() || (!options.trace.empty() && options.trace != "-") ||
                          !options.snapshots.empty() || recording;
    if (stop_status && !complete)
        say(program, stop_reason(stop_status) + (any_file ? "; no output was kept, earlier files are as they were" : ""));
    else if (window_closed && any_file)
        say(program, "the window was closed before the show's end; its partial outputs were not kept");
    // The trace may own standard output; the table then goes to the error stream.
    if (options.headless && !recording && status == 0)
        print_scene_table(options.trace == "-" ? stderr : stdout, program, table);
    return status;
}
