// SPDX-License-Identifier: MIT
// The command line: CLI11 reads it, these rules judge it.
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/costs.h"
#include "machine/machine.h"
#include "presenters/printable.h"
#ifdef VORLAN_HAS_MEDIA
#include "presenters/window/window_keys.h"
#endif

namespace {

// Every output option: the one table the command line, the checks and the help come from.
struct OutputOption {
    OutputKind kind;
    const char* type_name;
    const char* help;
};
constexpr OutputOption output_options[] = {
    {output_snapshots, "DIR", "Write DIR/S0.png ... DIR/S19.png and the transitions' pictures"},
    {output_trace, "FILE", "Write the show's events as JSON Lines to FILE (- for standard output)"},
    {output_subtitles, "FILE", "Write the text screens' words as WebVTT captions to FILE (.vtt), timed as the run's frames"},
    {output_recording, "FILE", "Render the show to a video file (.mkv lossless, .mp4 for sharing)"},
    {output_wav, "FILE", "Write the speaker sound as a 48 kHz 16-bit WAV file"},
};

// "0.5,0.6,2" -> show times in input clocks.
bool parse_keys(const std::string& text, std::vector<InputClocks>* keys, std::string* error) {
    size_t at = 0;
    while (at <= text.size() && !text.empty()) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        double seconds = 0;
        if (!plain_decimal(item, &seconds) || seconds > 1e6) {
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

// --start and --end: scene names or numbers, in the show's order.
bool parse_stretch(const std::string names_given[2], const bool given[2], RunOptions* run, std::string* error) {
    const std::string* names[2] = {&names_given[0], &names_given[1]};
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


// CLI11's own range check says "not in range" for 3.5 too: say it wants a whole number.
// (CLI11 puts the option's name before the message.)
CLI::Validator whole_number_in(long lowest, long highest) {
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            long value = 0;
            if (!plain_whole_number(text, &value) || value < lowest || value > highest)
                return "wants a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest) +
                       ", not " + in_quotes(text);
            return {};
        },
        std::to_string(lowest) + ".." + std::to_string(highest));
}

// The form alone; the range is judged where it is known (--record-scale's depends on the file).
CLI::Validator plain_number() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            long value = 0;
            return plain_whole_number(text, &value) ? std::string() : "wants a whole number, not " + in_quotes(text);
        },
        "N");
}

bool parse_speed(const std::string& text, RunOptions* run, std::string* error) {
    if (text == "host") {
        run->host_pace = true;
        return true;
    }
    double factor = 0;
    if (!speed_factor(text, &factor)) {
        *error = "--speed: " + in_quotes(text) + " is not a number (such as 2, 0.5 or 1/64) or \"host\"";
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

std::string help_footer() {
    return "Numbers are plain decimals (2, 0.5, 1e-2; --speed also A/B such as 1/64): no blanks around them, no sign, no 0x.\n\n"
           "Exit status:\n"
           "  0    the show ended, or the window was closed\n"
           "  1    an output could not be written, or no display; no output is kept, earlier files are as they were\n"
           "  2    a mistake on the command line, or one file named by two outputs (nothing was run)\n"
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

bool plain_decimal(const std::string& text, double* value) {
    size_t at = 0, digits = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at, ++digits;
    if (at < text.size() && text[at] == '.')
        for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));) ++at, ++digits;
    if (digits == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        size_t exponent = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at, ++exponent;
        if (exponent == 0) return false;
    }
    if (at != text.size()) return false;
    *value = std::strtod(text.c_str(), nullptr);
    return std::isfinite(*value);
}

bool plain_whole_number(const std::string& text, long* value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *value = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

bool speed_factor(const std::string& text, double* value) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return plain_decimal(text, value);
    double over = 0, under = 0;
    if (!plain_decimal(text.substr(0, slash), &over) || !plain_decimal(text.substr(slash + 1), &under) || under == 0)
        return false;
    *value = over / under;
    return std::isfinite(*value);
}

void say(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, printable(message, message_cap).c_str());
    std::fflush(stderr);
    std::clearerr(stderr);  // the stream gone: the message is lost, nothing else changes
}

int usage_error(const char* program, const std::string& message) {
    say(program, message);
    std::fprintf(stderr, "Run '%s --help' for the options.\n", program);
    std::fflush(stderr);
    std::clearerr(stderr);
    return usage_status;
}

int parse_command_line(int argc, char** argv, const char* program, Options* options_out, RunOptions* run) {
    Options& options = *options_out;
    options.volume = default_volume_percent;
    std::string stretch_names[2];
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
    app.add_option("--speed", options.speed, "Pace of the emulated PC: a factor from 1/64 to 4096 (a decimal or a fraction such as 1/64), "
                   "or \"host\" to run as fast as this host computes")
        ->type_name("FACTOR")
        ->capture_default_str();
    app.add_option("--keys", options.keys, "Key presses at these show times in seconds, e.g. 0.5,0.6,2")->type_name("TIMES");
    app.add_flag("--cost-table", options.cost_table, "Print the cost table the show clock charges (input clocks) and exit");
    // The outputs, from one table: each a name on the command line and a file (or folder) of the set.
    CLI::Option* output_option[output_kinds] = {};
    for (const OutputOption& output : output_options)
        output_option[output.kind] = app.add_option(output_option_names[output.kind], options.outputs[output.kind], output.help)
                                         ->type_name(output.type_name);
    app.add_option("--snapshot-colours", options.snapshot_colours,
                   "Palette of the snapshots: \"shown\" (the colours on screen) or \"values\" (black, green, red, white "
                   "for pixel values 0..3, to see what the colours hide)")
        ->type_name("NAME")
        ->capture_default_str()
        ->check(CLI::IsMember({"shown", "values"}));
    app.add_flag("--trace-frames", options.trace_frames,
                 "Add one event per presented frame to the trace: time span, colours and a digest of the picture")
        ->needs(output_option[output_trace]);
    app.add_option("--record-scale", options.record_scale,
                   "Recording as N x 320x240 with square pixels, N = 1..8 (default: .mkv the frame "
                   "buffer's own 320x200 at 5:6, .mp4 four times that: 1280x800 at 5:6)")
        ->type_name("N")
        ->check(plain_number())
        ->needs(output_option[output_recording]);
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
    app.add_option("--start", stretch_names[0], "Begin at this scene (S8, s8 or 8): the show before it runs unseen, "
                   "and what follows is the whole show's, frame for frame")
        ->type_name("SCENE");
    app.add_option("--end", stretch_names[1], "End after this scene (S12, s12 or 12)")->type_name("SCENE");
    CLI::Option* screenshots_option = app.add_option("--screenshots", options.screenshots, "Folder of the window's F12 screenshots (default: the current folder)")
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
    run->volume_percent = options.volume;
    std::string error;
    if (!parse_speed(options.speed, run, &error) || !parse_keys(options.keys, &run->keys, &error))
        return usage_error(program, error);
    const bool stretch_given[2] = {app.count("--start") > 0, app.count("--end") > 0};
    if (!parse_stretch(stretch_names, stretch_given, run, &error)) {
        say(program, error);
        return usage_status;
    }
    for (const OutputOption& output : output_options)
        if (output_option[output.kind]->count() > 0 && options.outputs[output.kind].empty())
            return usage_error(program, std::string(output_option_names[output.kind]) + ": the name is empty");
    options.record_scale_given = app.count("--record-scale") > 0;
    const bool recording = !options.outputs[output_recording].empty();
    const bool windowed = !options.headless && !recording;
    if (options.fullscreen && !windowed)
        return usage_error(program, std::string("--fullscreen: there is no window with ") +
                                        (options.headless ? "--headless" : "--record"));
    options.screenshots_given = screenshots_option->count() > 0;
    if (options.screenshots_given) {
        if (options.screenshots.empty()) return usage_error(program, "--screenshots: the name is empty");
        if (!windowed)
            return usage_error(program, std::string("--screenshots: there is no window with ") +
                                            (options.headless ? "--headless" : "--record"));
    }
    return -1;
}
