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
#include "player/controls.h"
#include "player/moment.h"
#include "presenters/printable.h"
#include "show/show_length.h"
#ifdef VORLAN_HAS_MEDIA
#endif

namespace {

// Where an option cannot act, it is refused rather than taken and ignored: the
// one table the checks and the help's Needs and Excludes lines come from.
enum class Idle {
    with_headless,    // a window's option: no window
    with_record,      // likewise, and the recording has its own
    without_picture,  // neither the window nor a recording shows one
    without_sound,    // no output sounds: no window's sound, no --wav, no --record
    with_tube,        // --look crt or crt-curved draws the picture its own way: a sharp or smooth fit is the same
    beside_others,    // the option does its one thing and exits
};
struct IdleRule {
    const char* option;
    Idle when;
    const char* why;  // after "--option: "; names the option that acts there
};
constexpr IdleRule idle_rules[] = {
    {"--fullscreen", Idle::with_headless, "there is no window with --headless"},
    {"--pause", Idle::with_headless, "there is no window with --headless"},
    {"--at", Idle::with_headless, "there is no window with --headless; --start begins a run there"},
    {"--at", Idle::with_record, "there is no window with --record; --start begins a recording there"},
    {"--pause", Idle::with_record, "there is no window with --record"},
    {"--fullscreen", Idle::with_record, "there is no window with --record"},
    {"--scale", Idle::with_headless, "there is no window with --headless"},
    {"--scale", Idle::with_record, "there is no window with --record; its picture's size is --record-scale N"},
    {"--scaling", Idle::with_headless, "there is no window with --headless"},
    {"--scaling", Idle::with_record,
     "there is no window with --record; a recording's CGA pixels are whole blocks, their size --record-scale N"},
    {"--scaling", Idle::with_tube,
     "the tube of --look crt and crt-curved draws its own picture; of the scalings only \"integer\" changes it, to whole lines"},
    {"--mute", Idle::with_headless, "--headless opens no audio device anyway"},
    {"--mute", Idle::with_record, "--record opens no audio device; --volume 0 records silence"},
    {"--screenshots", Idle::with_headless, "there is no window with --headless"},
    {"--screenshots", Idle::with_record, "there is no window with --record"},
    {"--look", Idle::without_picture,
     "--headless alone shows no picture (snapshots keep the exact pixels); the look acts on the window and on --record"},
    {"--volume", Idle::without_sound,
     "no output of this run sounds; the level acts on the window's sound (without --mute), --wav and --record"},
    {"--speaker", Idle::without_sound,
     "no output of this run sounds; the speaker acts on the window's sound (without --mute), --wav and --record"},
    {"--cost-table", Idle::beside_others, "prints the cost table and exits"},
};

// How each kind of rule reads in the help, as a Needs or an Excludes line.
const char* idle_help(Idle when) {
    switch (when) {
        case Idle::with_headless: return "--headless";
        case Idle::with_record: return "--record";
        case Idle::without_picture: return "the window or --record";
        case Idle::without_sound: return "the window's sound (without --mute), --wav or --record";
        case Idle::beside_others: return "every other option";
        case Idle::with_tube: return "--look crt or crt-curved (unless integer)";
    }
    return "";
}
bool idle_needs(Idle when) { return when == Idle::without_picture || when == Idle::without_sound; }

// The help: an option's requirements on a line of their own, after its description.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* option) const override {
        std::string out;
        if (option->get_type_size() == 0) return out;
        if (!option->get_type_name().empty()) out += " " + get_label(option->get_type_name());
        if (!option->get_default_str().empty()) out += "=" + option->get_default_str();
        return out;
    }
    std::string make_option_desc(const CLI::Option* option) const override {
        std::string needs, excludes;
        for (const CLI::Option* other : option->get_needs()) needs += (needs.empty() ? "" : ", ") + other->get_name();
        for (const CLI::Option* other : option->get_excludes())
            excludes += (excludes.empty() ? "" : ", ") + other->get_name();
        for (const IdleRule& rule : idle_rules) {
            if (option->get_name() != rule.option) continue;
            std::string& line = idle_needs(rule.when) ? needs : excludes;
            line += (line.empty() ? "" : ", ") + std::string(idle_help(rule.when));
        }
        std::string out = option->get_description();
        if (!needs.empty()) out += "\nNeeds: " + needs;
        if (!excludes.empty()) out += "\nExcludes: " + excludes;
        return out;
    }
};

// What the run will do, for the rules above.
struct RunShape {
    bool headless, recording, windowed, muted, wav;
    bool tube_fits_alike;  // a look other than sharp, and a scaling other than integer
};

bool idle_here(Idle when, const RunShape& run) {
    switch (when) {
        case Idle::with_headless: return run.headless;
        case Idle::with_record: return run.recording;
        case Idle::without_picture: return !run.windowed && !run.recording;
        case Idle::without_sound: return !(run.windowed && !run.muted) && !run.wav && !run.recording;
        case Idle::beside_others: return false;  // judged with the whole command line
        case Idle::with_tube: return run.tube_fits_alike;
    }
    return false;
}

// The first option given that cannot act in this run, said as a refusal; empty when all act.
std::string idle_option(const CLI::App& app, const RunShape& run) {
    for (const IdleRule& rule : idle_rules) {
        if (app.count(rule.option) == 0) continue;
        if (rule.when == Idle::beside_others) {
            for (const CLI::Option* other : app.get_options())
                if (other->get_name() != rule.option && other->count() > 0)
                    return std::string(rule.option) + " " + rule.why + "; " + other->get_name() + " does nothing beside it";
            continue;
        }
        if (idle_here(rule.when, run)) return std::string(rule.option) + ": " + rule.why;
    }
    return {};
}


// "0.5,0.6,2" -> show times in input clocks.
bool parse_keys(const std::string& text, std::vector<InputClocks>* keys, std::string* error) {
    size_t at = 0;
    while (at <= text.size() && !text.empty()) {
        size_t comma = text.find(',', at);
        std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        double seconds = 0;
        if (!plain_decimal(item, &seconds) || seconds > latest_moment_seconds) {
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

std::string seconds_text(InputClocks clocks) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(clocks) / timer_hz);
    return text;
}

bool parse_stretch(const Constants& set, const std::string texts[2], const bool given[2], RunOptions* run,
                   std::string* error) {
    const char* names[2] = {"--start", "--end"};
    Moment moments[2] = {{true, 0}, {true, whole_show.last}};
    for (int i = 0; i < 2; ++i) {
        if (!given[i]) continue;
        if (!parse_moment(texts[i], &moments[i])) {
            *error = moment_refusal(names[i], texts[i]);
            return false;
        }
        if (moments[i].scene) (i == 0 ? run->stretch.first : run->stretch.last) = static_cast<int>(moments[i].number);
        else (i == 0 ? run->stretch.first_frame : run->stretch.last_frame) = moments[i].number;
    }
    // Scenes against scenes and frames against frames; a scene and a frame meet only in the run.
    if (moments[0].scene == moments[1].scene && moments[0].number > moments[1].number) {
        *error = "--end " + printable(texts[1]) + " comes before --start " + printable(texts[0]);
        return false;
    }
    if (run->host_pace && (given[0] || given[1])) {
        *error = "--start and --end need the period PC's show time; with --speed host it is this host's, and no run repeats another";
        return false;
    }
    // A scene and a frame that leave nothing between them, where the scenes' times
    // are known (speed 1). Keys only bring a scene's end sooner: a start after the
    // keyless end is after any; an end before a scene's keyless start, only without keys.
    if (run->speed != 1) return true;
    const SceneStarts& starts = show_scene_starts(set, false);
    const ShowStretch& stretch = run->stretch;
    const InputClocks last_end = starts.at[stretch.last + 1];
    if (given[0] && !moments[0].scene && moments[0].number * frame_clocks >= last_end) {
        *error = "--start " + printable(texts[0]) + " is after the end of " +
                 (stretch.last == whole_show.last ? std::string("the show") : "S" + std::to_string(stretch.last)) +
                 ", at " + seconds_text(last_end);
        return false;
    }
    if (given[1] && !moments[1].scene && run->keys.empty() &&
        (moments[1].number + 1) * frame_clocks <= starts.at[stretch.first]) {
        *error = "--end " + printable(texts[1]) + " comes before S" + std::to_string(stretch.first) + " begins, at " +
                 seconds_text(starts.at[stretch.first]);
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
        "");  // the help gives the range in words
}

std::string nearest_name(const std::string& word, const std::vector<std::string>& names);

bool parse_speed(const std::string& text, RunOptions* run, std::string* error) {
    if (text == "host") {
        run->host_pace = true;
        return true;
    }
    double factor = 0;
    if (!speed_factor(text, &factor)) {
        const std::string nearest = nearest_name(text, {"host"});
        *error = "--speed: " + in_quotes(text) + " is not a number (such as 2, 0.5 or 1/64) or \"host\"" +
                 (nearest.empty() ? "" : "; did you mean host?");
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
           "  2    a mistake on the command line, one file named by two outputs, or a --start after the end\n"
           "       (nothing is shown, no output is kept)\n"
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

// The name a mistyped word meant: one at most two edits away (the nearest), or
// the only one it begins; empty when none is near.
std::string nearest_name(const std::string& word, const std::vector<std::string>& names) {
    std::string nearest, longer;
    size_t best = 3;  // further than two edits is a different word
    int prefix_of = 0;
    for (const std::string& name : names) {
        const size_t distance = edit_distance(word, name);
        if (distance < best) best = distance, nearest = name;
        if (name.rfind(word, 0) == 0) ++prefix_of, longer = name;
    }
    if (nearest.empty() && prefix_of == 1) nearest = longer;  // --vol: the start of one name only
    return nearest;
}

std::vector<std::string> long_names(const CLI::App& app) {
    std::vector<std::string> known;
    for (const CLI::Option* option : app.get_options())
        for (const std::string& name : option->get_lnames()) known.push_back("--" + name);
    return known;
}

std::string unknown_option_said(const std::string& word, const std::vector<std::string>& known) {
    std::string said = "unknown option " + in_quotes(word);
    if (word.rfind("--", 0) == 0) {
        const std::string nearest = nearest_name(word, known);
        return said + (nearest.empty() ? "" : "; did you mean " + nearest + "?");
    }
    // -s: the options have long names only (and -h); those of its letter
    std::vector<std::string> of_letter;
    for (const std::string& name : known)
        if (word.size() == 2 && name.size() > 2 && name[2] == word[1]) of_letter.push_back(name);
    if (of_letter.empty()) return said + "; the options have long names, such as --help";
    said += "; the options have long names: ";
    for (size_t i = 0; i < of_letter.size() && i < 4; ++i) said += (i ? ", " : "") + of_letter[i];
    return said + (of_letter.size() > 4 ? ", ..." : "");
}

// The first "--name" on the command line that is no option of ours, with the
// nearest real one when it is close; empty when every name is known.
std::string unknown_option(const CLI::App& app, int argc, char** argv) {
    const std::vector<std::string> known = long_names(app);
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--") break;
        if (word.rfind("--", 0) != 0) continue;
        word = word.substr(0, word.find('='));
        if (std::find(known.begin(), known.end(), word) == known.end()) return unknown_option_said(word, known);
    }
    return {};
}

// Words CLI11 could not place: the first of them, once, as the command line has it.
std::string unexpected_word(const CLI::App& app, int argc, char** argv) {
    std::vector<std::string> words = app.remaining();
    words.erase(std::remove(words.begin(), words.end(), "--"), words.end());  // the end of the options, no word itself
    if (words.empty()) return "unexpected arguments; the options are in --help";
    const std::string& word = words.front();
    bool after_the_options = false;  // after "--" even -x is a word, not an option
    for (int i = 1; i < argc && word != argv[i]; ++i) after_the_options = after_the_options || std::string(argv[i]) == "--";
    if (!after_the_options && word.size() > 1 && word[0] == '-') return unknown_option_said(word.substr(0, word.find('=')), long_names(app));
    return "unexpected argument " + in_quotes(word) + "; the options are in --help";
}

// A named value: one of the list, else the nearest of them when it is close.
CLI::Validator one_of(std::vector<std::string> names) {
    std::string listed = "{", spelled;
    for (size_t i = 0; i < names.size(); ++i) {
        listed += (i ? "," : "") + names[i];
        spelled += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    listed += "}";
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            if (std::find(names.begin(), names.end(), text) != names.end()) return {};
            std::string lower = text;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const std::string nearest = nearest_name(lower, names);
            return in_quotes(text) + " is not " + spelled + (nearest.empty() ? "" : "; did you mean " + nearest + "?");
        },
        listed);
}

// An option that names one value of an enum: names[i] stands for the value i.
// The name is checked and the value set as the line is read, so nothing later
// compares names.
template <class Value>
CLI::Option* add_choice(CLI::App& app, const char* option, Value* value, std::vector<std::string> names,
                        const std::string& help) {
    const std::string default_name = names[static_cast<size_t>(*value)];
    CLI::Option* added = app.add_option_function<std::string>(
        option,
        [value, names](const std::string& name) {
            *value = static_cast<Value>(std::find(names.begin(), names.end(), name) - names.begin());
        },
        help);
    return added->type_name("NAME")->default_str(default_name)->check(one_of(names));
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

int parse_command_line(int argc, char** argv, const Constants& set, Options* options_out, RunOptions* run) {
    const char* program = set.program;
    Options& options = *options_out;
    options.volume = default_volume_percent;
    std::string stretch_names[2];
    CLI::App app{std::string(program) + ": a CGA demo intro of twenty scenes, in a window with its PC-speaker sound.",
                 program};
    app.set_version_flag("--version", std::string(program) + " " + VORLAN_VERSION);
    app.formatter(std::make_shared<HelpFormatter>());
    app.get_formatter()->column_width(32);
    app.add_flag("--headless", options.headless, "No window, no audio device: run as fast as the host can, print the scene table");
    app.add_flag("--fullscreen", options.fullscreen, "Fill the screen");
    app.add_flag("--pause", options.start_paused, "Open the window paused on its first picture (with --start, the moment asked for)");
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
    app.add_option("--keys", options.keys, "Key presses at these show times in seconds, e.g. 0.5,0.6,2 (at most " +
                   std::to_string(max_scripted_keys) + ")")->type_name("TIMES");
    app.add_flag("--cost-table", options.cost_table, "Print the cost table the show clock charges (input clocks) and exit");
    // The outputs, from their one table (app/outputs.h): each a name on the command line and a file (or folder) of the set.
    CLI::Option* output_option[output_kinds] = {};
    for (int kind = 0; kind < output_kinds; ++kind)
        output_option[kind] = app.add_option(output_kind_rows[kind].option, options.outputs[kind], output_kind_rows[kind].help)
                                  ->type_name(output_kind_rows[kind].type_name);
    add_choice(app, "--snapshot-colours", &options.snapshot_colours, {"shown", "values"},
               "Palette of the snapshots: \"shown\" (the colours on screen) or \"values\" (black, green, red, white "
               "for pixel values 0..3, to see what the colours hide)")
        ->needs(output_option[output_snapshots]);
    app.add_flag("--trace-frames", options.trace_frames,
                 "Add one event per presented frame to the trace: time span, colours and a digest of the picture")
        ->needs(output_option[output_trace]);
    app.add_option("--record-scale", options.record_scale,
                   "Recording as N x 320x240 with square pixels, N = 1..8 (default: .mkv the frame "
                   "buffer's own 320x200 at 5:6, .mp4 four times that: 1280x800 at 5:6)")
        ->type_name("N")
        ->check(plain_number())
        ->needs(output_option[output_recording]);
    add_choice(app, "--look", &options.look, std::vector<std::string>(look_names, look_names + look_count), "Picture of the window and the recording: \"sharp\" (the exact pixels), "
                   "\"crt\" (scanlines, a shadow mask, the whole picture inside the overscan border of the tube's rounded face, as bright as sharp) or \"crt-curved\" (and a curved face)");
    add_choice(app, "--scaling", &options.scaling, {"sharp", "integer", "smooth"}, "How the window's picture fills it: \"sharp\" (whole blocks fitted "
                   "smoothly, the default), \"integer\" (each CGA line the same whole number of window rows, the width that keeps 4:3, "
                   "drawn sharply; the rest border) or \"smooth\" (bilinear)");
    add_choice(app, "--speaker", &options.speaker, {"exact", "cone"}, "Sound of every audio output: \"exact\" (the square wave as generated) "
                   "or \"cone\" (as a small PC speaker in its case gave it back)");
    app.add_option("--start", stretch_names[0], "Begin at a scene (S8 or s8), a show time in seconds (143.25) or minutes "
                   "(2:23.25), or a frame (f8391, the frames counted from 0 at 59.92 a second): the show before it "
                   "runs unseen, and what follows is the whole show's, frame for frame")
        ->type_name("WHEN");
    std::string at_name;
    app.add_option("--at", at_name, "Open the window at this moment of the whole show (a scene, a show time or a frame, "
                   "as --start takes them), as a link to a moment opens the page: the seek keys go anywhere from there")
        ->type_name("WHEN");
    app.add_option("--end", stretch_names[1], "End after this scene (S12), or with the frame of this show time (150, "
                   "2:30) or number (f8982)")
        ->type_name("WHEN");
    CLI::Option* screenshots_option = app.add_option("--screenshots", options.screenshots, "Folder of the window's F12 screenshots (default: the current folder)")
        ->type_name("DIR");
#ifdef VORLAN_HAS_MEDIA
    std::string keys_help = "Keys in the window (they never reach the show):\n";
    for (int i = 0; i < control_count; ++i) {
        if (!(controls[i].hosts & in_window)) continue;
        char line[80];
        control_line(controls[i], line, sizeof line);
        keys_help += std::string("  ") + line + "\n";
    }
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
    } catch (const CLI::ExtrasError&) {
        return usage_error(program, unexpected_word(app, argc, argv));
    } catch (const CLI::ParseError& e) {
        const std::string unknown = unknown_option(app, argc, argv);
        if (!unknown.empty()) return usage_error(program, unknown);
        return usage_error(program, e.what());
    }

    const RunShape shape{options.headless, !options.outputs[output_recording].empty(),
                         !options.headless && options.outputs[output_recording].empty(), options.mute,
                         !options.outputs[output_wav].empty(), options.look != Look::sharp && options.scaling != Scaling::integer};
    if (options.cost_table) {
        const std::string idle = idle_option(app, shape);
        if (!idle.empty()) return usage_error(program, idle);
        costs_print(stdout);
        return 0;
    }
    run->volume_percent = options.volume;
    std::string error;
    if (!parse_speed(options.speed, run, &error) || !parse_keys(options.keys, &run->keys, &error))
        return usage_error(program, error);
    const bool stretch_given[2] = {app.count("--start") > 0, app.count("--end") > 0};
    if (!parse_stretch(set, stretch_names, stretch_given, run, &error)) {
        say(program, error);
        return usage_status;
    }
    run->at_given = app.count("--at") > 0;
    if (run->at_given && !parse_moment(at_name, &run->at)) return usage_error(program, moment_refusal("--at", at_name));
    if (run->at_given && run->host_pace)
        return usage_error(program, "--at needs the period PC's show time; with --speed host it is this host's");
    for (int kind = 0; kind < output_kinds; ++kind)
        if (output_option[kind]->count() > 0 && options.outputs[kind].empty())
            return usage_error(program, std::string(output_kind_rows[kind].option) + ": the name is empty");
    options.record_scale_given = app.count("--record-scale") > 0;
    options.screenshots_given = screenshots_option->count() > 0;
    if (options.screenshots_given && options.screenshots.empty())
        return usage_error(program, "--screenshots: the name is empty");
    const std::string idle = idle_option(app, shape);
    if (!idle.empty()) return usage_error(program, idle);
    return -1;
}
