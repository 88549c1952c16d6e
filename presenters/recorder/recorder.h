// SPDX-License-Identifier: MIT
#pragma once
// The recorder presenter: the whole show to a video file with its sound, as fast
// as the host allows (.mkv: ZMBV + FLAC, lossless; .mp4: H.264 + AAC, yuv420p).
#include <string>

#include "presenters/crt_look.h"
#include "units/events.h"
#include "units/frame.h"
#include "units/time.h"

// Makes the recorder ready, before any call below. The programs open the
// recorder's module here (FFmpeg loads only for --record); false with a one-line
// reason when it is missing or from another build. Linked in directly (the
// tests), the recorder is always ready.
bool recorder_load(std::string* error);

// Checks the target (known extension, writable folder) before anything runs.
bool recorder_check_target(const std::string& path, std::string* error);
// What one recording is to be, given whole to recorder_open.
struct RecorderOptions {
    std::string target;            // the file it becomes, for its kind (.mkv, .mp4) and the messages
    std::string part;              // where it is written: a file the caller made beside the target and renames
    InputClocks expected_length;   // the show's length in show time, for the progress bar (0: unknown)
    Look look;                     // sharp, or through the tube
    int scale;                     // --record-scale N (1..8); 0: the container's own (recorder_check_scale)
    const char* program;           // names the progress lines ("vorlan: recording 30 % ...")
};
// Starts the recording into options.part. False with one line (the part then empty again).
bool recorder_open(const RecorderOptions& options, std::string* error);
// Takes one frame, with its sound. False once writing has failed: the show
// need not go on (recorder_finish says why).
bool recorder_frame(const Frame& frame);
// complete: the file's ending written, and the part left whole for the caller
// to finish and rename; otherwise only closed. False with one line when
// writing failed.
bool recorder_finish(bool complete, std::string* error);
// --record-scale N (1..8): the video N x 320x240 with square pixels, nearest
// neighbour. 0 (the default): .mkv the frame buffer's own 320x200 at 5:6, .mp4
// four times that, 1280x800 at 5:6. False with the reason for a value out of
// range (or not 5 with a CRT look, which is drawn at 1600x1200).
bool recorder_check_scale(int scale, Look look, const std::string& path, std::string* error);
// "vorlan: wrote FILE: 12.3 MB, 4:56.7", once the last complete recording is at its target.
void recorder_say_wrote();
// The show's scene beginnings and captions, on the show's thread before the
// frames they fall in: the file's chapters (one a scene, named "S8 ...") and its
// subtitle track (the text screens' words).
void recorder_event(void* unused, const ShowEvent& event);
inline Observer recorder_observer() { return Observer{recorder_event, nullptr}; }
