// SPDX-License-Identifier: MIT
#pragma once
// The programs' command line: every option, its checks and its messages. A
// mistake is said in one line and ends the program with status 2 before
// anything runs.
//
// Numbers are plain decimals, the same rule for every option: digits, a point
// and an exponent (2, 0.5, .5, 1e-2); no blanks before or after them, no sign,
// no 0x. --speed also takes a fraction A/B of two such numbers (1/64).
#include <string>
#include <vector>

#include "player/moment.h"

#include "app/outputs.h"
#include "presenters/crt_look.h"
#include "presenters/speaker_cone.h"
#include "presenters/window/window_layout.h"
#include "show/run.h"
#include "units/time.h"

// --snapshot-colours: the colours on screen, or four that tell the pixel values apart.
enum class SnapshotColours { shown, values };

// The command line read once: every named choice is its enum from here on.
struct Options {
    bool headless = false;
    bool fullscreen = false;
    bool start_paused = false;  // --pause: the window opens paused on its first picture
    bool mute = false;
    bool cost_table = false;
    bool trace_frames = false;
    int scale = 0;
    int volume = 0;
    std::string speed = "1";
    std::string keys;
    std::string outputs[output_kinds];  // each output kind's target (app/outputs.h): "" for none
    SnapshotColours snapshot_colours = SnapshotColours::shown;
    int record_scale = 0;
    bool record_scale_given = false;
    Look look = Look::sharp;
    Scaling scaling = Scaling::sharp;
    Speaker speaker = Speaker::exact;
    std::string screenshots;
    bool screenshots_given = false;
};

struct RunOptions {
    double speed = 1;
    int volume_percent = 100;
    bool host_pace = false;
    std::vector<InputClocks> keys;
    ShowStretch stretch = whole_show;
    bool at_given = false;  // --at: the window opens there, seeking anywhere from it
    Moment at{};
};

constexpr int usage_status = 2;
constexpr int output_status = 1;

// Parses the command line into options and run. -1: go on and run the show;
// otherwise the exit status to end with at once (help, version and the cost
// table: 0; a mistake: 2, said on the error stream).
int parse_command_line(int argc, char** argv, const Constants& set, Options* options, RunOptions* run);

// "program: message", one line, the user's bytes made printable. A message that
// cannot be written (the error stream gone) changes nothing else.
void say(const char* program, const std::string& message);
// say, the pointer to --help, and the usage status.
int usage_error(const char* program, const std::string& message);

// The rules for numbers, for the options and their tests.
bool plain_decimal(const std::string& text, double* value);
bool plain_whole_number(const std::string& text, long* value);
// --speed: a plain decimal or a fraction A/B of two.
bool speed_factor(const std::string& text, double* value);
