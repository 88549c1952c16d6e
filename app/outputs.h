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
// Each kind of output is one row of output_kind_rows; each of its files is an
// OutputFile (presenters/output_file.h), and open, commit and discard are
// loops over them.
#include <string>
#include <vector>

#include "presenters/captions.h"
#include "presenters/output_file.h"
#include "presenters/output_target.h"
#include "presenters/recorder/recorder.h"
#include "presenters/trace.h"
#include "presenters/wav_writer.h"
#include "show/run.h"
#include "units/frame.h"
#include "units/time.h"
#ifdef VORLAN_HAS_MEDIA
#include "presenters/snapshot.h"
#endif

// The outputs: the order of the help, and of the commit.
enum OutputKind { output_snapshots, output_trace, output_subtitles, output_recording, output_wav, output_keys, output_kinds };

struct OutputNames {
    std::string given[output_kinds];  // as named on the command line; "" for none
    bool trace_frames;                // a "frame" line per frame in the trace
    bool snapshot_values;             // the snapshots' palette tells the pixel values apart
    bool standard_output_closed;      // the run began with descriptor 1 closed: no trace to "-"
    RecorderOptions recording;        // the recording's look, scale and program (its files come from the set)
};

struct HeldFolder {
    int descriptor = -1;  // -1: none
};

// Each kind's writer: the files it fills, and its own state between them.
struct Outputs {
    OutputNames names;
    OutputTarget targets[output_kinds];  // checked before the show
    HeldFolder folders[output_kinds];    // each output's folder, held open from the open to the commit or discard
    WavWriter wav;
    Trace trace;
    Subtitles subtitles;
#ifdef VORLAN_HAS_MEDIA
    Snapshots snapshots;
#endif
    OutputFile recording;  // written by the recorder, by its name
    bool recording_open;   // the recorder is open
    OutputFile keys;       // --keys-out, written at the end (outputs_keys)
    const Show* show;      // the run the caption writers observe: the words on its screen as they begin
    bool caption_told[output_kinds];  // the writer has heard the words on the screen as its stretch began
    std::string failure;   // why the show cannot go on: the first output that failed
};

// One row a kind of output: how the command line names it, what its help
// says, and its writer, as plain procedures over the run's outputs. Adding a
// kind is a row here and a writer.
struct OutputKindRow {
    const char* option;      // "--wav", also the output's name in messages
    const char* type_name;   // "FILE", or "DIR" for a folder of files
    const char* help;
    bool folder;             // the target is a folder the pictures go in
    bool standard_output;    // "-" writes to standard output
    // Opens the kind's files (target: as checked; the folder's descriptor is
    // outputs.folders[kind].descriptor). False with one line.
    bool (*open)(Outputs& outputs, std::string* error);
    void (*observe)(Outputs& outputs, Show* show);       // null: it watches no event
    void (*take)(Outputs& outputs, const Frame& frame);  // null: it takes no frame; outputs.failure on a failure
    bool (*finish)(Outputs& outputs, std::string* error);  // its files finished, for the commit
    void (*files)(Outputs& outputs, std::vector<OutputFile*>* files);  // its files, in the order to commit
    void (*close)(Outputs& outputs);  // after the commit or the discard; null: nothing of its own to close
};
extern const OutputKindRow output_kind_rows[output_kinds];

// Every target looked at, nothing written. 0 when all may be written; 2 (a bad
// command line) when two outputs name one file; 1 when a target is refused.
int outputs_check(Outputs& outputs, const OutputNames& names, std::string* error);
// Opens every output under its temporary name (the snapshot folder made when
// missing). False with one line, and nothing left behind, when one cannot be.
bool outputs_open(Outputs& outputs, std::string* error);
// The outputs' observers on the show.
void outputs_observe(Outputs& outputs, Show* show);
// One frame to every output; false once one has failed (outputs.failure says why).
bool outputs_take(Outputs& outputs, const Frame& frame);
// A key pressed live (the window's, the page's), as a run takes it: at most
// max_scripted_keys in all with the --keys list, the limit of a list, so that
// what --keys-out writes always replays. False when the run has its fill.
bool press_live_key(Show* show, InputClocks at);
// The run's keys, as show times, for --keys-out: at the end, before the commit.
void outputs_keys(Outputs& outputs, const InputClocks* keys, int count);
// Show times as a --keys list ("0.5,0.6,2"): each in the fewest decimals that
// read back as the same clock.
std::string keys_list(const InputClocks* keys, int count);
// All or nothing (presenters/output_file.h). False with one line when nothing
// was kept. hook: the tests' hand in the commit's steps.
bool outputs_commit(Outputs& outputs, std::string* error, const CommitHook* hook = nullptr);
// Every temporary file removed; the targets untouched. Safe at any moment, twice
// too. why: the output that failed during the show, if one did. Gives the
// temporary files that could not be removed, by name ("" when none).
std::string outputs_discard(Outputs& outputs, std::string* why = nullptr);
// Any output that goes to a file (not the trace on standard output).
bool outputs_any_file(const Outputs& outputs);
// After a commit: the recording says what it wrote.
void outputs_say_written(const Outputs& outputs);
// The temporary file the trace is written to meanwhile ("" when none).
const std::string& outputs_trace_part(const Outputs& outputs);
