// vorlan: the show in a window with its sound, headless, or recorded to a file.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/program.h"
#include "machine/costs.h"
#include "presenters/scene_table.h"
#include "presenters/trace.h"
#include "presenters/wav_writer.h"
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
            *error = "--keys: \"" + item + "\" is not a show time in seconds (a list such as 0.5,0.6,2)";
            return false;
        }
        keys->push_back(static_cast<InputClocks>(std::llround(seconds * timer_hz)));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return true;
}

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
    if (text.empty() || *end != '\0' || !std::isfinite(factor) || factor <= 0 || factor > 1e6) {
        *error = "--speed: \"" + text + "\" is not a positive number or \"host\"";
        return false;
    }
    run->speed = factor;
    return true;
}

int usage_error(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nRun '%s --help' for the options.\n", program, message.c_str(), program);
    return usage_status;
}

// A signal ends the show at the next frame boundary with status 128 + N.
volatile std::sig_atomic_t stop_status;
void on_signal(int number) { stop_status = 128 + number; }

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
    const bool recording = !options.record.empty();
    const bool windowed = !options.headless && !recording;
#ifdef VORLAN_HAS_MEDIA
    Snapshots snapshots;
    snapshots.show_values = options.snapshot_colours == "values";
    if (!options.snapshots.empty() && !snapshots_to(snapshots, options.snapshots, &error))
        return usage_error(program, error);
    if (recording && !recorder_check_target(options.record, &error)) return usage_error(program, error);
#else
    if (!options.snapshots.empty()) return usage_error(program, "--snapshots: this build has no PNG support");
    if (recording) return usage_error(program, "--record: this build has no video support");
    if (windowed) {
        std::fprintf(stderr, "%s: this build has no window; run %s --headless\n", program, program);
        return output_status;
    }
#endif
    Trace trace{};
    if (!options.trace.empty() && !trace_open(trace, options.trace, &error)) return usage_error(program, error);
    if (!options.wav.empty() && !wav_open(options.wav.c_str(), &error)) return usage_error(program, error);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    auto fail = [&](const std::string& message, int status) {
        wav_abort();
        trace_close(trace, nullptr);
        if (!message.empty()) std::fprintf(stderr, "%s: %s\n", program, message.c_str());
        return status;
    };

    bool render_audio = !options.wav.empty() || recording;
#ifdef VORLAN_HAS_MEDIA
    if (recording) {
        ShowOutcome quiet{};
        const InputClocks expected = quiet_run_length(set, run, &quiet);
        if (stop_status) return fail("", stop_status);
        if (quiet.status != 0) return fail(quiet.report, quiet.status);  // the show itself fails
        if (!recorder_open(options.record, expected, &error)) return fail(error, output_status);
    }
    if (windowed) {
        WindowOptions window;
        window.title = program;
        window.fullscreen = options.fullscreen;
        window.scale = options.scale;
        window.mute = options.mute;
        window.host_pace = run.host_pace;
        window.stop_requested = &stop_status;
        if (!window_open(window, &error)) {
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
    bool complete = false;  // the show's end, or the window closed: outputs are kept
    std::string output_failure;
    while (const Frame* frame = show_next_frame(show)) {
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
                complete = true;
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
        std::fprintf(stderr, "%s: %s\n", program, outcome.report);
    }
    if (!output_failure.empty()) std::fprintf(stderr, "%s: %s\n", program, output_failure.c_str());
#ifdef VORLAN_HAS_MEDIA
    if (windowed) window_close();
    if (recording && !recorder_finish(complete && status == 0, &error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        if (status == 0) status = output_status;
    }
#endif
    show_destroy(show);
    if (!options.wav.empty()) {
        if (complete && status == 0 && !wav_finish(&error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            status = output_status;
        } else if (!(complete && status == 0)) {
            wav_abort();
        }
    }
    if (!trace_close(trace, &error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        if (status == 0) status = output_status;
    }
    if (options.headless && !recording && status == 0) print_scene_table(stdout, program, table);
    return status;
}
