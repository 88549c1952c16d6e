#pragma once
// The recorder presenter: the whole show to a video file with its sound, as fast
// as the host allows (.mkv: FFV1 + FLAC, lossless; .mp4: H.264 + AAC, yuv420p).
#include <string>

#include "services/clock.h"

// Checks the target (known extension, writable folder) before anything runs.
bool recorder_check_target(const std::string& path, std::string* error);
// Opens the temporary file beside the target and adds the frame sink.
// expected_length: the show's length in show time, for the progress bar (0: unknown).
bool recorder_open(const std::string& path, InputClocks expected_length, std::string* error);
// complete: rename the temporary file to the target; otherwise remove it.
bool recorder_finish(bool complete, std::string* error);
