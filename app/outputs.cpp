// SPDX-License-Identifier: MIT
#include "app/outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include "machine/machine.h"
#include "presenters/printable.h"

namespace {

// Every picture a run may leave in the snapshot folder: one per scene, and one
// after each of the first three transitions (show/entries/first_screens.cpp).
std::vector<std::string> picture_names() {
    std::vector<std::string> names;
    // The bound is inclusive, since whole_show.last is the index of the last scene and not a
    // count.
    for (int scene = 0; scene <= whole_show.last; ++scene) names.push_back("S" + std::to_string(scene) + ".png");
    for (int scene = 0; scene < 3; ++scene) names.push_back("S" + std::to_string(scene) + "-transition.png");
    return names;
}

// Trailing slashes go, so "shots//" becomes "shots" and a picture's path is joined with a single
// slash. The loop stops at one character, which keeps "/" itself from turning into an empty path.
std::string folder_path(const std::string& given) {
    std::string trimmed = given;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return trimmed;
}

// An output is part of the run exactly when its option was given a name. Every walk over
// output_kind_rows asks this first, so a row's functions are not called for an output nobody asked
// for.
bool wanted(const Outputs& outputs, int kind) { return !outputs.names.given[kind].empty(); }

// One show time in seconds, as --keys reads it back: the nearest clock to the
// decimal, so at most 7 decimals (a clock is 0.84 us).
std::string key_time(InputClocks at) {
    char text[40];
    // Decimals are added one at a time until the text, read back and rounded to a clock, gives the
    // same clock. Clock 0 is "0" at once; clock 1 (0.00000084 s) reads back as 0 with up to five
    // decimals, and at six "0.000001" is 1.19 clocks, which rounds to 1. The stop at 9 ends the
    // loop whatever the rounding does.
    for (int decimals = 0;; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, clocks_to_seconds(at));
        if (std::llround(std::strtod(text, nullptr) * timer_hz) == at || decimals == 9) return text;
    }
}

// Gives -1 on failure, and where there are no folder descriptors, without a message; close_all
// skips such a value. O_DIRECTORY makes the open fail on anything but a folder.
int open_folder(const std::string& folder) {
#ifndef _WIN32
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#else
    (void)folder;
    return -1;
#endif
}

// The folder to hold open for a file: "a.wav" gives ".", "/a.wav" gives "/", "out/a.wav" gives
// "out".
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// ---- the writers, one a kind ----

const OutputTarget& target_of(const Outputs& outputs, OutputKind kind) { return outputs.targets[kind]; }

bool wav_opened(Outputs& outputs, std::string* error) {
    return wav_open(outputs.wav, target_of(outputs, output_wav), outputs.folders[output_wav].descriptor, error);
}
// A writer's failure is copied to outputs.failure, the one place outputs_take looks at to stop the
// run.
void wav_taken(Outputs& outputs, const Frame& frame) {
    wav_write(outputs.wav, frame.audio, frame.audio_samples);
    if (!outputs.wav.out.failure.empty()) outputs.failure = outputs.wav.out.failure;
}
bool wav_finished(Outputs& outputs, std::string* error) { return wav_complete(outputs.wav, error); }
void wav_files(Outputs& outputs, std::vector<OutputFile*>* files) { files->push_back(&outputs.wav.out); }

bool trace_opened(Outputs& outputs, std::string* error) {
    return trace_open(outputs.trace, target_of(outputs, output_trace), outputs.folders[output_trace].descriptor, error);
}
void trace_observed(Outputs& outputs, Show* show) { show_observe(show, trace_observer(&outputs.trace)); }
// Events reach the trace through its observer; the frames themselves are added only when
// names.trace_frames asks for them.
void trace_taken(Outputs& outputs, const Frame& frame) {
    if (outputs.names.trace_frames) trace_frame(outputs.trace, frame);
}
bool trace_finished(Outputs& outputs, std::string* error) { return trace_complete(outputs.trace, error); }
// A trace on standard output has no file to rename or remove, so it stays out of the set that is
// committed or discarded.
void trace_files(Outputs& outputs, std::vector<OutputFile*>* files) {
    if (!outputs.trace.standard_output) files->push_back(&outputs.trace.out);
}
void trace_closed(Outputs& outputs) {
    if (outputs.trace.standard_output) std::fflush(stdout);
    outputs.trace.standard_output = false;  // nothing more goes out
}

// The words already on the screen when the run's events begin to be told: a
// stretch from a later scene (S9) begins under words an earlier one printed
// (S8), which no caption of the stretch tells. A writer of captions hears them
// first, once, before its first event or frame, as a caption at `at` (in the
// first frame, whose picture shows them) from the run's own state.
void tell_caption_showing(Outputs& outputs, OutputKind kind, Observer writer, InputClocks at, int scene) {
    // Without a show there is no state to ask: outputs.show is set by the observe step, which
    // therefore has to come before the first frame.
    if (outputs.caption_told[kind] || !outputs.show) return;
    // One flag a kind, so the subtitles and the recording are each told once, whichever of them
    // hears something first.
    outputs.caption_told[kind] = true;
    ShowEvent event{};
    event.kind = EventKind::caption;
    event.at = at;
    event.scene = scene;
    event.name = show_caption(outputs.show);
    writer.on_event(writer.context, event);
}

bool subtitles_opened(Outputs& outputs, std::string* error) {
    return subtitles_open(outputs.subtitles, target_of(outputs, output_subtitles), outputs.folders[output_subtitles].descriptor, error);
}
// The context is the whole Outputs, not only the subtitles, because the caption already showing
// has to be told before the event is passed on.
void subtitles_heard(void* context, const ShowEvent& event) {
    Outputs& outputs = *static_cast<Outputs*>(context);
    tell_caption_showing(outputs, output_subtitles, subtitles_observer(&outputs.subtitles), event.at, event.scene);
    subtitles_event(&outputs.subtitles, event);
}
void subtitles_observed(Outputs& outputs, Show* show) {
    // The show keeps a pointer to outputs from here on, so outputs must stay where it is for as
    // long as the show runs.
    outputs.show = show;
    show_observe(show, Observer{subtitles_heard, &outputs});
}
// When no event came before the first frame, the frame itself brings the caption already showing,
// at the frame's start.
void subtitles_taken(Outputs& outputs, const Frame& frame) {
    tell_caption_showing(outputs, output_subtitles, subtitles_observer(&outputs.subtitles), frame.start, frame.scene);
    subtitles_frame(outputs.subtitles, frame);
}
bool subtitles_finished(Outputs& outputs, std::string* error) { return subtitles_complete(outputs.subtitles, error); }
void subtitles_files(Outputs& outputs, std::vector<OutputFile*>* files) { files->push_back(&outputs.subtitles.out); }

// The key list has no writer of its own: the file is opened here, filled in one go by outputs_keys
// after the last frame, and finished by the commit.
bool keys_opened(Outputs& outputs, std::string* error) {
    return output_file_open(outputs.keys, target_of(outputs, output_keys), outputs.folders[output_keys].descriptor, "w", error);
}
bool keys_finished(Outputs& outputs, std::string* error) { return output_file_finish(outputs.keys, error); }
void keys_files(Outputs& outputs, std::vector<OutputFile*>* files) { files->push_back(&outputs.keys); }

#ifdef VORLAN_HAS_MEDIA
bool snapshots_opened(Outputs& outputs, std::string* error) {
    Snapshots& snapshots = outputs.snapshots;
    snapshots.show_values = outputs.names.snapshot_values;
    const std::string folder = folder_path(outputs.names.given[output_snapshots]);
    // This has to succeed before open_folder below, which can only open a folder that exists.
    if (!snapshots_to(snapshots, folder, error)) return false;
    // One descriptor kept in two places. close_all closes it through outputs.folders, and
    // snapshots_closed only forgets the copy, so it is not closed twice there.
    snapshots.folder_descriptor = outputs.folders[output_snapshots].descriptor = open_folder(folder);
    snapshots.folder_target.given = outputs.names.given[output_snapshots];
    return true;
}
void snapshots_observed(Outputs& outputs, Show* show) { show_observe(show, snapshot_observer(&outputs.snapshots)); }
// The pictures are taken through the observer; the frame only serves as the moment to pass a
// failure on.
void snapshots_taken(Outputs& outputs, const Frame&) {
    if (!outputs.snapshots.failure.empty()) outputs.failure = outputs.snapshots.failure;
}
bool snapshots_finished(Outputs&, std::string*) { return true; }  // each picture finished as it was taken
// Each pending picture is a file of its own in the set, so all of them are renamed or dropped
// together with the other outputs. The pointers hold only while the pending list does not change.
void snapshots_files(Outputs& outputs, std::vector<OutputFile*>* files) {
    for (OutputFile& picture : outputs.snapshots.pending) files->push_back(&picture);
}
void snapshots_closed(Outputs& outputs) {
    snapshots_close(outputs.snapshots);
    outputs.snapshots.folder_descriptor = -1;
}

// The recorder failed: recorder_finish says why.
constexpr const char* recording_failed = "the recording failed";

bool recording_opened(Outputs& outputs, std::string* error) {
    const OutputTarget& target = target_of(outputs, output_recording);
    // The temporary file is made first, because the recorder is given its name as options.part,
    // beside the final path.
    if (!output_file_make(outputs.recording, target, outputs.folders[output_recording].descriptor, error)) return false;
    RecorderOptions options = outputs.names.recording;
    options.target = target.path;
    options.part = outputs.recording.part;
    // True only once the recorder has opened; recording_closed goes by it to know whether there is
    // a recorder to stop.
    outputs.recording_open = recorder_open(options, error);
    return outputs.recording_open;
}
void recording_heard(void* context, const ShowEvent& event) {
    tell_caption_showing(*static_cast<Outputs*>(context), output_recording, recorder_observer(), event.at, event.scene);
    recorder_event(nullptr, event);
}
void recording_observed(Outputs& outputs, Show* show) {
    outputs.show = show;
    show_observe(show, Observer{recording_heard, &outputs});
}
void recording_taken(Outputs& outputs, const Frame& frame) {
    tell_caption_showing(outputs, output_recording, recorder_observer(), frame.start, frame.scene);
    // Only a marker for now: recording_closed puts the recorder's own reason in its place.
    if (!recorder_frame(frame)) outputs.failure = recording_failed;
}
bool recording_finished(Outputs& outputs, std::string* error) {
    // Cleared before the recorder is finished: if that fails, the discard runs recording_closed,
    // which must not finish the recorder a second time.
    outputs.recording_open = false;
    if (!recorder_finish(true, error)) return false;
    return output_file_finish(outputs.recording, error);
}
void recording_files(Outputs& outputs, std::vector<OutputFile*>* files) { files->push_back(&outputs.recording); }
void recording_closed(Outputs& outputs) {
    std::string failure;
    // The order of the tests matters: an open recorder is stopped whatever failed, but its reason
    // replaces outputs.failure only where the marker still stands, so another output's failure is
    // not overwritten.
    if (outputs.recording_open && !recorder_finish(false, &failure) && outputs.failure == recording_failed)
        outputs.failure = failure;
    outputs.recording_open = false;
}
#else
bool without_media(Outputs&, std::string* error) {
    *error = "this build has no video or PNG support";
    return false;
}
bool none_finished(Outputs&, std::string*) { return true; }
void no_files(Outputs&, std::vector<OutputFile*>*) {}
// The names map onto the functions above, so the table below is the same text in both builds.
#define snapshots_opened without_media
#define snapshots_observed nullptr
#define snapshots_taken nullptr
#define snapshots_finished none_finished
#define snapshots_files no_files
#define snapshots_closed nullptr
#define recording_opened without_media
#define recording_observed nullptr
#define recording_taken nullptr
#define recording_finished none_finished
#define recording_files no_files
#define recording_closed nullptr
#endif

// Every file of the set, in the order of the commit.
std::vector<OutputFile*> set_files(Outputs& outputs) {
    // The table's order is the order of the commit. The pointers lead into outputs and are good
    // only until its files change.
    std::vector<OutputFile*> files;
    for (int kind = 0; kind < output_kinds; ++kind)
        if (wanted(outputs, kind)) output_kind_rows[kind].files(outputs, &files);
    return files;
}

void close_all(Outputs& outputs) {
    // The writers close first, while the folder descriptors they were given are still open.
    for (int kind = 0; kind < output_kinds; ++kind)
        if (wanted(outputs, kind) && output_kind_rows[kind].close) output_kind_rows[kind].close(outputs);
    for (HeldFolder& folder : outputs.folders) {
#ifndef _WIN32
        if (folder.descriptor >= 0) ::close(folder.descriptor);
#endif
        // Reset so that a second call closes nothing again: a failed commit has already discarded
        // the set when keep_or_drop discards it once more.
        folder.descriptor = -1;
    }
}

// The set discarded after a failure: the files that stay are named after it.
bool discarded(Outputs& outputs, std::string* error) {
    // The return value is false in every case, so a caller can discard and report its failure in
    // one statement. What could not be removed is added after the cause already in error.
    const std::string left = outputs_discard(outputs);
    if (!left.empty()) *error += "; the temporary files " + in_quotes(left) + " could not be removed";
    return false;
}

}  // namespace

// Indexed by the output kind, so the rows must stand in the order of the output_ constants. The
// first flag marks a folder, the second an output that may go to standard output; then come open,
// observe, take, finish, files and close.
const OutputKindRow output_kind_rows[output_kinds] = {
    {"--snapshots", "DIR", "Write DIR/S0.png ... DIR/S19.png and the transitions' pictures", true, false,
     snapshots_opened, snapshots_observed, snapshots_taken, snapshots_finished, snapshots_files, snapshots_closed},
    {"--trace", "FILE", "Write the show's events as JSON Lines to FILE (- for standard output)", false, true,
     trace_opened, trace_observed, trace_taken, trace_finished, trace_files, trace_closed},
    {"--subtitles", "FILE", "Write the text screens' words as WebVTT captions to FILE (.vtt), timed as the run's frames",
     false, false, subtitles_opened, subtitles_observed, subtitles_taken, subtitles_finished, subtitles_files, nullptr},
    {"--record", "FILE", "Render the show to a video file (.mkv lossless, .mp4 for sharing)", false, false,
     recording_opened, recording_observed, recording_taken, recording_finished, recording_files, recording_closed},
    {"--wav", "FILE", "Write the speaker sound as a mono 48 kHz 16-bit WAV file", false, false,
     wav_opened, nullptr, wav_taken, wav_finished, wav_files, nullptr},
    {"--keys-out", "FILE", "Write the run's key presses (--keys and the window's) to FILE as a --keys list, to replay the run",
     false, false, keys_opened, nullptr, nullptr, keys_finished, keys_files, nullptr},
};

// Gives 0 when all targets may be used, 2 for a bad command line and 1 for a target that cannot be
// written. It starts from an empty Outputs, so it must run before outputs_open.
int outputs_check(Outputs& outputs, const OutputNames& names, std::string* error) {
    outputs = Outputs{};
    outputs.names = names;
    // Identities first, so that one file named twice is a bad command line
    // whatever else is wrong with it.
    struct Named {
        const char* option;
        OutputTarget target;
    };
    std::vector<Named> named;
    for (int kind = 0; kind < output_kinds; ++kind) {
        if (!wanted(outputs, kind)) continue;
        Named one{output_kind_rows[kind].option, {}};
        // A target that cannot be identified is no error yet: it is left out of the comparison,
        // and the second pass checks every wanted target.
        if (output_target_identify(names.given[kind], output_kind_rows[kind].standard_output, &one.target)) named.push_back(one);
    }
    const std::string folder = folder_path(names.given[output_snapshots]);
    struct stat info {};
    // A folder that is not there yet holds no pictures to compare or check.
    const bool folder_there = wanted(outputs, output_snapshots) && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (folder_there)
        for (const std::string& name : picture_names()) {
            // The pictures carry the option's name, so two of them are never reported against each
            // other, while --wav shots/S3.png beside --snapshots shots is refused.
            Named one{"--snapshots", {}};
            if (output_target_identify(folder + "/" + name, false, &one.target)) named.push_back(one);
        }
    for (size_t a = 0; a < named.size(); ++a)
        for (size_t b = a + 1; b < named.size(); ++b)
            if (output_targets_same(named[a].target, named[b].target) &&
                std::strcmp(named[a].option, named[b].option) != 0) {
                *error = std::string(named[a].option) + " and " + named[b].option + " name the same file " +
                         in_quotes(named[a].target.given) + (named[b].target.given != named[a].target.given
                                                                ? " (as " + in_quotes(named[b].target.given) + ")"
                                                                : "") +
                         "; give each its own";
                return 2;
            }

    for (int kind = 0; kind < output_kinds; ++kind) {
        if (!wanted(outputs, kind)) continue;
        const OutputKindRow& row = output_kind_rows[kind];
        // The check also fills targets[kind], which the open functions and outputs_any_file read
        // later.
        const bool checked = row.folder ? output_folder_check(row.option, names.given[kind], &outputs.targets[kind], error)
                                        : output_target_check(row.option, names.given[kind], row.standard_output,
                                                              &outputs.targets[kind], error);
        if (!checked) return 1;
    }
    // The null device stands in for the closed descriptor by now, so a trace sent there would
    // vanish without an error.
    if (wanted(outputs, output_trace) && outputs.targets[output_trace].standard_output && names.standard_output_closed) {
        *error = "--trace -: standard output is closed; give a file";
        return 1;
    }
    // Every picture the snapshots will write, before the show rather than after it.
    if (folder_there)
        for (const std::string& name : picture_names()) {
            const std::string path = folder + "/" + name;
            struct stat picture {};
            // lstat does not follow a link, so a link under a picture's name is seen as one. A
            // name not yet taken needs no check.
            if (lstat(path.c_str(), &picture) != 0) continue;
            if (S_ISLNK(picture.st_mode)) {
                *error = "--snapshots " + in_quotes(names.given[output_snapshots]) + ": " + in_quotes(path) +
                         " is a symbolic link; the snapshots replace regular files only";
                return 1;
            }
            // Only the verdict counts here; the target found is not kept.
            OutputTarget ignored;
            if (!output_target_check("--snapshots", path, false, &ignored, error)) return 1;
        }
    return 0;
}

bool outputs_open(Outputs& outputs, std::string* error) {
    for (int kind = 0; kind < output_kinds; ++kind) {
        if (!wanted(outputs, kind)) continue;
        const OutputKindRow& row = output_kind_rows[kind];
        const OutputTarget& target = outputs.targets[kind];
        // Opened before the row's open function, which hands it to the writer. A folder output
        // opens its own, as its folder may still have to be made.
        if (!row.folder && !target.standard_output) outputs.folders[kind].descriptor = open_folder(folder_of(target.path));
        // One failure drops the whole set. The files and close functions then run for every wanted
        // kind, those not opened yet included, and must cope with that.
        if (!row.open(outputs, error)) return discarded(outputs, error);
    }
    return true;
}

void outputs_observe(Outputs& outputs, Show* show) {
    for (int kind = 0; kind < output_kinds; ++kind)
        if (wanted(outputs, kind) && output_kind_rows[kind].observe) output_kind_rows[kind].observe(outputs, show);
}

// The first failure ends the loop: later kinds do not get this frame, and no kind gets a further
// one.
bool outputs_take(Outputs& outputs, const Frame& frame) {
    for (int kind = 0; kind < output_kinds && outputs.failure.empty(); ++kind)
        if (wanted(outputs, kind) && output_kind_rows[kind].take) output_kind_rows[kind].take(outputs, frame);
    return outputs.failure.empty();
}

bool press_live_key(Show* show, InputClocks at) {
    const InputClocks* keys = nullptr;
    // The count covers all the run's keys, scripted and live, so the list never grows past
    // max_scripted_keys through a live press. A press beyond that is dropped with false.
    if (show_keys(show, &keys) >= max_scripted_keys) return false;
    show_press_key(show, at);
    return true;
}

std::string keys_list(const InputClocks* keys, int count) {
    std::string list;
    for (int i = 0; i < count; ++i) list += (i ? "," : "") + key_time(keys[i]);
    return list;
}

// To be called after the show's last key and before the commit. A run without keys leaves a single
// empty line.
void outputs_keys(Outputs& outputs, const InputClocks* keys, int count) {
    if (!wanted(outputs, output_keys)) return;
    const std::string line = keys_list(keys, count) + "\n";
    output_file_write(outputs.keys, line.data(), line.size());
}

bool outputs_commit(Outputs& outputs, std::string* error, const CommitHook* hook) {
    // Each output complete and on the disk; then the renames, all or none.
    for (int kind = 0; kind < output_kinds; ++kind)
        if (wanted(outputs, kind) && !output_kind_rows[kind].finish(outputs, error)) return discarded(outputs, error);
    const std::vector<OutputFile*> files = set_files(outputs);
    const bool kept = output_files_commit(files.data(), files.size(), error, hook);  // on a failure every file is discarded
#ifdef VORLAN_HAS_MEDIA
    // Cleared before close_all, whose snapshot part removes a folder this run made.
    if (kept) outputs.snapshots.made_folder = false;  // the folder stays with its pictures
#endif
    close_all(outputs);
    return kept;
}

std::string outputs_discard(Outputs& outputs, std::string* why) {
    std::string left;
    // The files go first, as a folder can only be removed once it is empty.
    for (OutputFile* file : set_files(outputs)) output_file_discard(*file, &left);
    close_all(outputs);  // the writers' own: the recorder stopped, a snapshot folder this run made removed
    // Read after close_all, because recording_closed may only then have put the recorder's reason
    // in place of the marker.
    if (why) *why = outputs.failure;
    return left;
}

// False when the run writes nothing, or only a trace to standard output. It reads the targets, so
// it means something only after outputs_check.
bool outputs_any_file(const Outputs& outputs) {
    for (int kind = 0; kind < output_kinds; ++kind)
        if (wanted(outputs, kind) && !outputs.targets[kind].standard_output) return true;
    return false;
}

void outputs_say_written(const Outputs& outputs) {
#ifdef VORLAN_HAS_MEDIA
    if (wanted(outputs, output_recording)) recorder_say_wrote();
#else
    (void)outputs;
#endif
}

// A reference into outputs, good only as long as outputs itself.
const std::string& outputs_trace_part(const Outputs& outputs) { return outputs.trace.out.part; }
