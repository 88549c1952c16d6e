// SPDX-License-Identifier: MIT
#pragma once
// The outputs of one run as one commitment: every target checked before the
// show, each file filled frame by frame under a temporary name beside its
// target, and at the end all of them kept or none.
//
//   outputs_check ─► outputs_open ─► outputs_observe ─► outputs_take (each frame) ─► outputs_commit
//        │ 2: one file named twice       │ a trial rename in every folder       │ any failure
//        │ 1: a target refused           ▼                                      ▼
//        └──────────── nothing written   outputs_discard: every temporary file removed, earlier files untouched
//
// The commit: every file complete and on the disk (fsync), every target looked
// at again (the same folder, still a regular file or absent, still writable);
// each earlier file linked under a temporary name; then the renames. Should one
// of them fail, the files already replaced are put back from those links and
// the new ones removed; the links go once the whole set is in place. After any
// failure every file that was there before is byte for byte what it was, and no
// temporary file is left.
#include <string>
#include <vector>

#include "presenters/output_target.h"
#include "presenters/trace.h"
#include "presenters/wav_writer.h"
#include "show/run.h"
#include "units/frame.h"
#include "units/time.h"
#ifdef VORLAN_HAS_MEDIA
#include "presenters/snapshot.h"
#endif

// The outputs, in the order they are committed.
enum OutputKind { output_recording, output_wav, output_trace, output_snapshots, output_keys, output_kinds };

struct OutputNames {
    std::string given[output_kinds];  // as named on the command line; "" for none
    bool trace_frames;                // a "frame" line per frame in the trace
    bool snapshot_values;             // the snapshots' palette tells the pixel values apart
    bool standard_output_closed;      // the run began with descriptor 1 closed: no trace to "-"
};

struct Outputs {
    OutputNames names;
    OutputTarget targets[output_kinds];  // checked before the show
    WavWriter wav;
    Trace trace;
#ifdef VORLAN_HAS_MEDIA
    Snapshots snapshots;
    OutputTarget snapshot_folder;  // the folder itself, as made or found when the show starts
    bool recording;                // the recorder is open
    std::string recording_part;    // the recorder's temporary file
#endif
    FILE* keys_file = nullptr;     // --keys-out, written at the end (outputs_keys)
    std::string keys_part;
    int folders[output_kinds] = {-1, -1, -1, -1, -1};  // a descriptor of each output's folder, -1 for none
    std::string failure;  // why the show cannot go on: the first output that failed
};

// The option that names each output in messages ("--wav").
extern const char* const output_option_names[output_kinds];

// Every target looked at, nothing written. 0 when all may be written; 2 (a bad
// command line) when two outputs name one file; 1 when a target is refused.
int outputs_check(Outputs& outputs, const OutputNames& names, std::string* error);
// Opens every output under its temporary name (the snapshot folder made when
// missing). expected_length: the show's length for the recording's progress.
// False with one line, and nothing left behind, when one cannot be.
bool outputs_open(Outputs& outputs, InputClocks expected_length, std::string* error);
// The trace's and the snapshots' observers on the show.
void outputs_observe(Outputs& outputs, Show* show);
// One frame to every output; false once one has failed (outputs.failure says why).
bool outputs_take(Outputs& outputs, const Frame& frame);
// The run's keys, as show times, for --keys-out: at the end, before the commit.
void outputs_keys(Outputs& outputs, const InputClocks* keys, int count);
// Show times as a --keys list ("0.5,0.6,2"): each in the fewest decimals that
// read back as the same clock.
std::string keys_list(const InputClocks* keys, int count);
// All or nothing, as above. False with one line when nothing was kept.
bool outputs_commit(Outputs& outputs, std::string* error);
// Every temporary file removed; the targets untouched. Safe at any moment, twice
// too. why: the output that failed during the show, if one did.
void outputs_discard(Outputs& outputs, std::string* why = nullptr);
// The folders' descriptors closed (after a commit or a discard).
void outputs_close_folders(Outputs& outputs);
// Any output that goes to a file (not the trace on standard output).
bool outputs_any_file(const Outputs& outputs);
// After a commit: the recording says what it wrote.
void outputs_say_written(const Outputs& outputs);
// The temporary file the trace is written to meanwhile ("" when none).
const std::string& outputs_trace_part(const Outputs& outputs);
