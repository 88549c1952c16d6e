#pragma once
// The recorder presenter: the whole show to a video file with its sound, as fast
// as the host allows (.mkv: FFV1 + FLAC, lossless; .mp4: H.264 + AAC, yuv420p).
#include <string>

#include "presenters/crt_look.h"
#include "units/frame.h"
#include "units/time.h"

// Checks the target (known extension, writable folder) before anything runs.
bool recorder_check_target(const std::string& path, std::string* error);
// Opens the temporary file beside the target.
// expected_length: the show's length in show time, for the progress bar (0: unknown).
bool recorder_open(const std::string& path, InputClocks expected_length, std::string* error);
// Takes one frame, with its sound. False once writing has failed: the show
// need not go on (recorder_finish says why).
bool recorder_frame(const Frame& frame);
// complete: rename the temporary file to the target; otherwise remove it.
bool recorder_finish(bool complete, std::string* error);
// The pictures' look, before recorder_open: sharp (the default) or through the tube.
void recorder_set_look(Look look);
