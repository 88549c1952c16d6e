// SPDX-License-Identifier: MIT
#pragma once
// The recorder is a module of its own, opened only for --record: FFmpeg's libraries
// (with the codecs they pull in, over a hundred) would otherwise load at every
// start and delay the window's first picture by a third.
//
// The module exports one C function that gives the recorder's functions in a
// table; the programs call them through recorder.h as if linked to them.
#include <cstddef>
#include <string>

#include "presenters/crt_look.h"
#include "presenters/recorder/recorder.h"
#include "units/events.h"
#include "units/frame.h"
#include "units/time.h"

// Bumped whenever the table or a type it passes changes: a module from another
// build is refused rather than called with the wrong layout.
constexpr int recorder_interface_version = 4;
// The digest of the headers whose types the module and the programs share
// (the build makes it, CMakeLists.txt): a change to any of them, an event
// kind inserted or a field moved, makes another layout, even where the
// version above was not bumped. The module exports it beside its entry.
constexpr const char* recorder_layout = VORLAN_RECORDER_LAYOUT;
constexpr const char* recorder_layout_name = "vorlan_recorder_layout";

struct RecorderFunctions {
    int interface_version;
    size_t frame_size;  // sizeof(Frame) where the module was built
    bool (*check_target)(const std::string& path, std::string* error);
    bool (*open)(const RecorderOptions& options, std::string* error);
    bool (*frame)(const Frame& frame);
    bool (*finish)(bool complete, std::string* error);
    bool (*check_scale)(int scale, Look look, const std::string& path, std::string* error);
    void (*say_wrote)();
    void (*event)(void* unused, const ShowEvent& event);
};

// The module's file name, and where it is looked for: in lib/vorlan under the
// program's prefix (an installed program) first, then beside the program (a
// build folder).
constexpr const char* recorder_module_file = "vorlan-recorder.so";
constexpr const char* recorder_entry_name = "vorlan_recorder_functions";
extern "C" const RecorderFunctions* vorlan_recorder_functions();
extern "C" const char vorlan_recorder_layout[];
