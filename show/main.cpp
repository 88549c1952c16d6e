// vorlan: the show in a window with its sound, headless, or recorded to a file.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "services/clock.h"
#include "services/costs.h"
#include "services/media/recorder.h"
#include "services/media/window.h"
#include "services/present.h"
#include "services/snapshot.h"
#include "services/trace.h"
#include "services/wav_writer.h"
#include "show/program.h"
#include "show/run.h"

namespace {

// Returned when the command line is rejected, which includes a --snapshots, --record, --trace or
// --wav target that is refused before the show starts.
constexpr int usage_status = 2;
// Returned when the recorder or window cannot be opened, or when an output cannot be completed
// after a run that itself ended with status 0.
constexpr int output_status = 1;

// An empty string means the option was not given, and main tests for that before touching an
// output. Scale 0 likewise means not given: the 1 to 16 range check applies only to a value from
// the command line.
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
    // For "0.5,0.6,2" the items start at 0, 4 and 8, and the last one ends the loop because no
    // comma follows. An empty text skips the loop and gives no keys. The test is <= so that a
    // trailing comma, as in "0.5,", yields one more, empty item and is refused.
    size_t at = 0;
    while (at <= text.size() && !text.empty()) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        double seconds = std::strtod(item.c_str(), &end);
        // strtod stops at the first character it cannot use, so anything left at end means
        // trailing text such as "2s". It also accepts "inf" and "nan", hence the isfinite test.
        if (item.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 1e6) {
            *error = "--keys: \"" + item + "\" is not a show time in seconds (a list such as 0.5,0.6,2)";
            return false;
        }
        // Rounded to the nearest clock, and kept in the order given: the list is not sorted here.
        keys->push_back(static_cast<InputClocks>(std::llround(seconds * timer_hz)));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return true;
}

// "host" sets only host_pace and leaves run->speed as it was. A factor must be above 0 and at most
// 1e6.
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

// 128 plus the signal number is the shell convention for a process ended by a signal: 130 for
// SIGINT, 143 for SIGTERM.
void on_signal(int number) { clock_request_stop(128 + number); }

void wav_sink(const Frame& frame) { wav_write(frame.audio, frame.audio_samples); }

}  // namespace

int main(int argc, char** argv) {
    // The constant set also carries the program's name, which heads the help, the version and
    // every error message below.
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
    // The option is kept so that --trace-frames can require it; without --trace the parse fails.
    CLI::Option* trace_option = app.add_option("--trace", options.trace, "Write the show's events as JSON Lines to FILE");
    app.add_flag("--trace-frames", options.trace_frames,
                 "Add one event per presented frame to the trace: time span, colours and a digest of the picture")
        ->needs(trace_option);
    app.add_option("--record", options.record, "Render the whole show to a video file (.mkv lossless, .mp4 for sharing)");
    app.add_option("--wav", options.wav, "Write the speaker sound as a 48 kHz 16-bit WAV file");
    try {
        // Help and version requests arrive as exceptions derived from ParseError, so they are
        // caught first and leave through app.exit; only real mistakes reach usage_error and status
        // 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usage_error(program, e.what());
    }

    // Leaves before any output file is opened.
    if (options.cost_table) {
        costs_print(stdout);
        return 0;
    }
    RunOptions run;
    std::string error;
    if (!parse_speed(options.speed, &run, &error) || !parse_keys(options.keys, &run.keys, &error))
        return usage_error(program, error);
    if (!options.snapshots.empty() && !snapshots_to(options.snapshots, &error)) return usage_error(program, error);
    snapshots_show_values(options.snapshot_colours == "values");
    // recorder_open comes only after the quiet run, so the target is checked here, before that
    // time is spent.
    if (!options.record.empty() && !recorder_check_target(options.record, &error)) return usage_error(program, error);
    if (!options.trace.empty() && !trace_open(options.trace, &error)) return usage_error(program, error);

    bool recording = !options.record.empty();
    // Recording wins over the window, and --headless adds nothing to --record.
    bool windowed = !options.headless && !recording;
    if (!options.wav.empty() && !wav_open(options.wav.c_str(), &error)) return usage_error(program, error);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    InputClocks expected = 0;
    if (recording) {
        // A quiet run first, for the progress bar's length: the show is deterministic.
        FILE* trace = show_log.trace;
        // The trace is detached, the sinks dropped and the snapshots switched off, so that the
        // quiet run leaves nothing in the outputs. All three are set up again before the real run.
        show_log.trace = nullptr;
        sinks_reset();
        snapshots_off();
        RunResult quiet = run_show(set, run);
        if (quiet.status != 0) {  // interrupted, or the show itself failed
            wav_abort();
            if (!quiet.error.empty()) std::fprintf(stderr, "%s: %s\n", program, quiet.error.c_str());
            return quiet.status;
        }
        // Read before the second run_show, while the clock still stands at the end of the quiet
        // run. Both runs get the same constants, keys and speed, so this length holds for the
        // second.
        expected = show_now();
        show_log.trace = trace;
        if (!options.snapshots.empty()) snapshots_to(options.snapshots, &error);
    }

    // The sinks for the real run are added from an empty list, and before run_show starts
    // presenting frames.
    sinks_reset();
    if (!options.wav.empty()) add_frame_sink(FrameSink{wav_sink, true});
    if (options.trace_frames) add_frame_sink(FrameSink{trace_frame, false});
    if (recording) {
        if (!recorder_open(options.record, expected, &error)) {
            wav_abort();
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            return output_status;
        }
    }
    if (windowed) {
        WindowOptions window;
        window.title = program;
        window.fullscreen = options.fullscreen;
        window.scale = options.scale;
        window.mute = options.mute;
        window.host_pace = run.host_pace;
        if (!window_open(window, &error)) {
            wav_abort();
            std::fprintf(stderr, "%s: %s; try %s --headless, or --record FILE to render the show to a video file\n",
                         program, error.c_str(), program);
            return output_status;
        }
    }

    RunResult result = run_show(set, run);
    // Decides whether the recording and the WAV file are finished or given up.
    bool complete = result.status == 0;
    if (windowed) window_close();
    int status = result.status;
    if (!result.error.empty()) std::fprintf(stderr, "%s: %s\n", program, result.error.c_str());
    if (recording && !recorder_finish(complete, &error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        // A later failure changes the status only while it is still 0, so a nonzero status from
        // the show is the one reported.
        if (status == 0) status = output_status;
    }
    if (!options.wav.empty()) {
        if (complete && !wav_finish(&error)) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            if (status == 0) status = output_status;
        } else if (!complete) {
            wav_abort();
        }
    }
    // Reached after an interrupted run too, and called whether or not --trace was given.
    if (!trace_close(&error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        if (status == 0) status = output_status;
    }
    // Printed only after full success, as status also covers the outputs closed above.
    if (options.headless && !recording && status == 0) print_scene_table(stdout, program);
    return status;
}
