// SPDX-License-Identifier: MIT
// vorlan: the show in a window with its sound, headless, or recorded to a file.
#include <CLI/CLI.hpp>

#include <algorithm>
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
#include "show/show_length.h"
#include "units/time.h"
#ifdef VORLAN_HAS_MEDIA
#include "presenters/recorder/recorder.h"
#include "devices/font.h"
#include "presenters/snapshot.h"
#include "presenters/window/window.h"
#include "presenters/window/window_keys.h"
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
    int volume = default_volume_percent;
    std::string speed = "1";
    std::string keys;
    std::string snapshots;
    std::string snapshot_colours = "shown";
    std::string trace;
    std::string record;
    int record_scale = 0;
    std::string wav;
    std::string look = "sharp";
    std::string scaling = "sharp";
    std::string speaker = "exact";
    std::string screenshots;
    std::string start_scene;
    std::string end_scene;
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
    int volume_percent = 100;
    bool host_pace = false;
    std::vector<InputClocks> keys;
    ShowStretch stretch = whole_show;
};

// --start and --end: scene names or numbers, in the show's order.
bool parse_stretch(const Options& options, const bool given[2], RunOptions* run, std::string* error) {
    const std::string* names[2] = {&options.start_scene, &options.end_scene};
    int* scenes[2] = {&run->stretch.first, &run->stretch.last};
    for (int i = 0; i < 2; ++i) {
        if (!given[i]) continue;
        *scenes[i] = show_scene_named(*names[i]);
        if (*scenes[i] < 0) {
            *error = std::string(i == 0 ? "--start" : "--end") + ": " + in_quotes(*names[i]) +
                     " is not a scene (S0 to S19, or 0 to 19)";
            return false;
        }
    }
    if (run->stretch.first > run->stretch.last) {
        *error = "--end S" + std::to_string(run->stretch.last) + " comes before --start S" + std::to_string(run->stretch.first);
        return false;
    }
    if (run->host_pace && (run->stretch.first > 0 || run->stretch.last < whole_show.last)) {
        *error = "--start and --end need the period PC's show time; with --speed host it is this host's, and no run repeats another";
        return false;
    }
    return true;
}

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
void on_display_lost(const char* why) {
    if (discard_for_exit) discard_for_exit();
    std::fprintf(stderr, "%s: %s; no output was kept\n", running_program, why);
    std::fflush(stderr);
    std::_Exit(1);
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

// CLI11's own range check says "not in range" for 3.5 too: say it wants a whole number.
// (CLI11 puts the option's name before the message.)
CLI::Validator whole_number_in(int lowest, int highest) {
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            char* end = nullptr;
            const long value = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || value < lowest || value > highest)
                return "wants a whole number from " + std::to_string(lowest) + " to " +
                       std::to_string(highest) + ", not " + in_quotes(text);
            return {};
        },
        std::to_string(lowest) + ".." + std::to_string(highest));
}

std::string help_footer() {
    return "Exit status:\n"
           "  0    the show ended, or the window was closed\n"
           "  1    an output could not be written, or no display\n"
           "  2    a mistake on the command line (nothing was run)\n"
           "  3    the show stopped with a run-time error report\n"
           "  128+N  stopped by signal N (130: Ctrl+C); no output is kept\n";
}

// Levenshtein distance: a mistyped option is a letter or two away from the real one.
size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The first "--name" on the command line that is no option of ours, with the
// nearest real one when it is close; empty when every name is known.
std::string unknown_option(const CLI::App& app, int argc, char** argv) {
    std::vector<std::string> known;
    for (const CLI::Option* option : app.get_options())
        for (const std::string& name : option->get_lnames()) known.push_back("--" + name);
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--") break;
        if (word.rfind("--", 0) != 0) continue;
        word = word.substr(0, word.find('='));
        if (std::find(known.begin(), known.end(), word) != known.end()) continue;
        std::string nearest;
        size_t best = 3;  // further than two edits is a different word
        int prefix_of = 0;
        std::string longer;
        for (const std::string& name : known) {
            const size_t distance = edit_distance(word, name);
            if (distance < best) best = distance, nearest = name;
            if (name.rfind(word, 0) == 0) ++prefix_of, longer = name;
        }
        if (nearest.empty() && prefix_of == 1) nearest = longer;  // --vol: the start of one name only
        return "unknown option " + in_quotes(word) + (nearest.empty() ? "" : "; did you mean " + nearest + "?");
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const Constants& set = program_constants();
    const char* program = set.program;
    Options options;
    CLI::App app{std::string(program) + ": a CGA demo intro of twenty scenes, in a window with its PC-speaker sound.",
                 program};
    app.set_version_flag("--version", std::string(program) + " " + VORLAN_VERSION);
    app.get_formatter()->column_width(32);
    app.add_flag("--headless", options.headless, "No window, no audio device: run as fast as the host can, print the scene table");
    app.add_flag("--fullscreen", options.fullscreen, "Fill the screen");
    app.add_option("--scale", options.scale, "Window size as N times 320x240 (default: the largest that fits the screen)")
        ->type_name("N")
        ->check(whole_number_in(1, 16));
    app.add_flag("--mute", options.mute, "No audio device; the same timing");
    app.add_option("--volume", options.volume,
                   "Speaker level of every output in percent; the default puts the whole show near -16 LUFS, "
                   "100 is the full square wave for analysis")
        ->type_name("PERCENT")
        ->capture_default_str()
        ->check(whole_number_in(0, 100));
    app.add_option("--speed", options.speed, "Pace of the emulated PC: a factor from 1/64 to 4096, or \"host\" to run as fast as this host computes")
        ->type_name("FACTOR")
        ->capture_default_str();
    app.add_option("--keys", options.keys, "Key presses at these show times in seconds, e.g. 0.5,0.6,2")->type_name("TIMES");
    app.add_flag("--cost-table", options.cost_table, "Print the cost table the show clock charges (input clocks) and exit");
    app.add_option("--snapshots", options.snapshots, "Write DIR/S0.png ... DIR/S19.png and the transitions' pictures")
        ->type_name("DIR");
    app.add_option("--snapshot-colours", options.snapshot_colours,
                   "Palette of the snapshots: \"shown\" (the colours on screen) or \"values\" (black, green, red, white "
                   "for pixel values 0..3, to see what the colours hide)")
        ->type_name("NAME")
        ->capture_default_str()
        ->check(CLI::IsMember({"shown", "values"}));
    CLI::Option* trace_option =
        app.add_option("--trace", options.trace, "Write the show's events as JSON Lines to FILE (- for standard output)")
            ->type_name("FILE");
    app.add_flag("--trace-frames", options.trace_frames,
                 "Add one event per presented frame to the trace: time span, colours and a digest of the picture")
        ->needs(trace_option);
    CLI::Option* record_option =
        app.add_option("--record", options.record, "Render the show to a video file (.mkv lossless, .mp4 for sharing)")
            ->type_name("FILE");
    app.add_option("--record-scale", options.record_scale,
                   "Recording as N x 320x240 with square pixels, N = 1..8 (default: .mkv the frame "
                   "buffer's own 320x200 at 5:6, .mp4 4: 1280x960)")
        ->type_name("N")
        ->needs(record_option);
    app.add_option("--wav", options.wav, "Write the speaker sound as a 48 kHz 16-bit WAV file")->type_name("FILE");
    app.add_option("--look", options.look, "Picture of the window and the recording: \"sharp\" (the exact pixels), "
                   "\"crt\" (scanlines, aperture grille, glow, the tube's corners) or \"crt-curved\" (and a curved face)")
        ->type_name("NAME")
        ->capture_default_str()
        ->check(CLI::IsMember({"sharp", "crt", "crt-curved"}));
    app.add_option("--scaling", options.scaling, "How the window's picture fills it: \"sharp\" (whole blocks fitted "
                   "smoothly, the default), \"integer\" (whole blocks only, the rest border) or \"smooth\" (bilinear)")
        ->type_name("NAME")
        ->capture_default_str()
        ->check(CLI::IsMember({"sharp", "integer", "smooth"}));
    app.add_option("--speaker", options.speaker, "Sound of every audio output: \"exact\" (the square wave as generated) "
                   "or \"cone\" (as a small PC speaker in its case gave it back)")
        ->type_name("NAME")
        ->capture_default_str()
        ->check(CLI::IsMember({"exact", "cone"}));
    app.add_option("--start", options.start_scene, "Begin at this scene (S8, s8 or 8): the show before it runs unseen, "
                   "and what follows is the whole show's, frame for frame")
        ->type_name("SCENE");
    app.add_option("--end", options.end_scene, "End after this scene (S12, s12 or 12)")->type_name("SCENE");
    app.add_option("--screenshots", options.screenshots, "Folder of the window's F12 screenshots (default: the current folder)")
        ->type_name("DIR");
#ifdef VORLAN_HAS_MEDIA
    std::string keys_help = "Keys in the window (they never reach the show):\n";
    for (const char* line : host_key_lines) keys_help += std::string("  ") + line + "\n";
    keys_help += "  any other key goes to the show: it ends the running timed scene, or waits for the next one\n\n";
    app.footer(keys_help + help_footer());
#else
    app.footer(help_footer());
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const std::string unknown = unknown_option(app, argc, argv);
        if (!unknown.empty()) return usage_error(program, unknown);
        return usage_error(program, e.what());
    }

    if (options.cost_table) {
        costs_print(stdout);
        return 0;
    }
    RunOptions run;
    run.volume_percent = options.volume;
    std::string error;
    if (!parse_speed(options.speed, &run, &error) || !parse_keys(options.keys, &run.keys, &error))
        return usage_error(program, error);
    const bool stretch_given[2] = {app.count("--start") > 0, app.count("--end") > 0};
    if (!parse_stretch(options, stretch_given, &run, &error)) {
        say(program, error);
        return usage_status;
    }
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

    if (app.count("--screenshots") > 0) {
        if (options.screenshots.empty()) return usage_error(program, "--screenshots: the name is empty");
        if (!windowed)
            return usage_error(program, std::string("--screenshots: there is no window with ") +
                                            (options.headless ? "--headless" : "--record"));
        OutputTarget folder;
        std::string refused;
        if (!output_folder_check("--screenshots", options.screenshots, &folder, &refused)) {
            say(program, refused);
            return output_status;
        }
    }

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
    Snapshots snapshots{};  // every field known: the folder was not made by this run
    snapshots.show_values = options.snapshot_colours == "values";
    if (recording && !recorder_load(&error)) {
        say(program, error);
        return output_status;
    }
    if (recording && !recorder_check_target(record_path, &error)) return usage_error(program, error);
    if (app.count("--record-scale") > 0 &&
        !recorder_check_scale(options.record_scale, look_named(options.look.c_str()), record_path, &error))
        return usage_error(program, error);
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
        // The progress's length, without running the show: an upper bound, as keys only shorten it.
        const InputClocks expected = run.host_pace ? 0 : show_length(set, run.speed, run.stretch.first, run.stretch.last);
        recorder_set_look(look_named(options.look.c_str()));
        recorder_set_scale(options.record_scale);
        recorder_set_program(program);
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
        window.glyph = glyph;
        window.screenshots = options.screenshots;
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
            for (int i = 0; i < report.keys_pressed; ++i) show_press_key(show, report.key_at[i]);
            if (report.paused_ns && run.host_pace) show_skip_host_time(show, report.paused_ns);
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
