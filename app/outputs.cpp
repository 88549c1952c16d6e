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

#include "presenters/printable.h"
#include "presenters/temporary_file.h"
#ifdef VORLAN_HAS_MEDIA
#include "presenters/recorder/recorder.h"
#endif

// Takes a run's outputs from checked names, through temporary files, to their final names, with
// everything in progress held in one Outputs. outputs_check resets that state and records the
// targets, which outputs_open relies on to open the writers. outputs_take then feeds them frame by
// frame until a failure text is set. outputs_commit finishes each writer, lists its temporary file
// as a Step and hands the list to commit_steps for the renames. outputs_discard is the common way
// out: a failed opening and a failed commit both go through it.
const char* const output_option_names[output_kinds] = {"--record", "--wav", "--trace", "--snapshots", "--keys-out"};

namespace {

// Every picture a run may leave in the snapshot folder: one per scene, and one
// after each of the first three transitions (show/entries/first_screens.cpp).
std::vector<std::string> picture_names() {
    // The names run from S0.png to the last scene's, then S0-transition.png to S2-transition.png.
    // outputs_check tests these exact names before the show, so a picture written under another
    // name would escape both the duplicate test and the symbolic link test.
    std::vector<std::string> names;
    for (int scene = 0; scene <= whole_show.last; ++scene) names.push_back("S" + std::to_string(scene) + ".png");
    for (int scene = 0; scene < 3; ++scene) names.push_back("S" + std::to_string(scene) + "-transition.png");
    return names;
}

std::string folder_path(const std::string& given) {
    // Trailing slashes go, so that joining with "/" gives one separator: "shots//" becomes
    // "shots". The size test keeps a lone "/" as the root and leaves an empty name empty.
    std::string trimmed = given;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return trimmed;
}

// The recorder failed: recorder_finish says why.
constexpr const char* recording_failed = "the recording failed";

// Depends on the names alone, so it holds from outputs_check onwards and still answers the same
// after a commit or a discard.
bool wanted(const Outputs& outputs, int kind) { return !outputs.names.given[kind].empty(); }

// One show time in seconds, as --keys reads it back: the nearest clock to the
// decimal, so at most 7 decimals (a clock is 0.84 us).
std::string key_time(InputClocks at) {
    // Tries 0, 1, 2... decimals and returns the first text that converts back to the same clock
    // count. Clock 0 gives "0" at once. The stop at 9 decimals ends the loop even when no text
    // reads back exactly.
    char text[40];
    for (int decimals = 0;; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, clocks_to_seconds(at));
        if (std::llround(std::strtod(text, nullptr) * timer_hz) == at || decimals == 9) return text;
    }
}

bool keys_complete(Outputs& outputs, std::string* error) {
    FILE* file = outputs.keys_file;
    // Ownership is taken out of `outputs` first: the file is closed below whatever happens, and
    // outputs_discard, called after a failure, must not close it a second time.
    outputs.keys_file = nullptr;
    if (!file) return true;
    // fflush pushes out what is still buffered, and ferror remembers an earlier fputs or fputc
    // that failed, which outputs_keys does not test itself.
    bool ok = std::fflush(file) == 0 && std::ferror(file) == 0;
    // errno is saved at the first failure, because the fclose that follows may change it before
    // the message is built.
    int failure = ok ? 0 : errno;
    // EINVAL means that this kind of file cannot be synced, which does not make the output
    // incomplete.
    if (ok && fsync(fileno(file)) != 0 && errno != EINVAL) ok = false, failure = errno;
    // The file is closed even after an earlier failure, but a close error is reported only when
    // nothing failed before it.
    if (std::fclose(file) != 0 && ok) ok = false, failure = errno;
    if (!ok)
        *error = "writing the keys " + in_quotes(outputs.names.given[output_keys]) + " failed: " + std::strerror(failure);
    return ok;
}

// One file of the set on its way to its target.
struct Step {
    OutputTarget target;
    std::string part;  // the complete temporary file
    int folder;        // a descriptor of the folder it was made in, -1 for none
    std::string keep;  // the earlier file under a temporary name, until the set is in place
    // True once `part` has taken the target's name. From then on there is no temporary file to
    // remove, and going back means restoring `keep` or deleting the target.
    bool renamed;
};

int open_folder_of(const std::string& path) {
#ifndef _WIN32
    // "a/b.wav" opens "a", "b.wav" opens the current folder and "/b.wav" opens the root. The last
    // component is only cut off, never looked up, so the file need not exist.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#else
    (void)path;
    return -1;
#endif
}

// The earlier file at `path` under a second, temporary name: "" when there is none.
bool keep_earlier(const std::string& path, std::string* keep, std::string* error) {
    // lstat looks at the name itself and does not follow a symbolic link.
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return true;
#ifndef _WIN32
    // A name that was free when chosen can be taken before the link is made. Only that case
    // (EEXIST) is worth another name; any other error would come back on each attempt.
    for (int attempt = 0; attempt < 16; ++attempt) {
        *keep = temporary_path_for(path);
        // A hard link is a second name for the same file, with nothing copied. The later rename
        // replaces only the target's name, so the earlier contents live on under `keep`.
        if (link(path.c_str(), keep->c_str()) == 0) return true;
        if (errno != EEXIST) break;
    }
    *error = "cannot keep the earlier " + in_quotes(path) + " until the new one is in place: " + std::strerror(errno) +
             "; nothing was kept";
    // The last name tried was never linked by this run and may belong to another file. Cleared, it
    // cannot be removed by drop_all.
    keep->clear();
    return false;
#else
    (void)keep, (void)error;
    return true;
#endif
}

void sync_folder(const std::string& path) {
#ifndef _WIN32
    const int descriptor = open_folder_of(path);
    if (descriptor < 0) return;
    fsync(descriptor);  // the renames themselves on the disk; a folder that cannot is no failure
    ::close(descriptor);
#else
    (void)path;
#endif
}

// The renames, all or none.
bool commit_steps(std::vector<Step>& steps, std::string* error) {
    // Removes the temporary names of the whole set, in whatever state each step is. A renamed step
    // has no part left, so only its kept link is dropped.
    auto drop_all = [&] {
        for (Step& step : steps) {
            if (!step.renamed) temporary_remove(step.folder, step.part);
            temporary_remove(step.folder, step.keep);
        }
    };
    // Each pass covers the whole set before the next begins. A target refused here, or a link that
    // cannot be made below, therefore stops the commit while every target still has its earlier
    // contents.
    for (Step& step : steps)
        if (!output_target_recheck(step.target, error)) return drop_all(), false;
    for (Step& step : steps)
        if (!keep_earlier(step.target.path, &step.keep, error)) return drop_all(), false;
    // With three steps where the third rename fails, i is 2: steps 0 and 1 are undone, and step 2
    // needs no undoing because its target was never replaced.
    for (size_t i = 0; i < steps.size(); ++i) {
        if (std::rename(steps[i].part.c_str(), steps[i].target.path.c_str()) == 0) {
            steps[i].renamed = true;
            continue;
        }
        *error = "cannot rename the finished " + in_quotes(steps[i].target.given) + " into place: " +
                 std::strerror(errno) + "; nothing was kept, earlier files are as they were";
        // A step with a kept link gets its earlier file renamed back over the new one. A step
        // without one had no earlier file, so its new file is deleted.
        for (size_t j = 0; j < i; ++j) {  // the way back
            const bool back = steps[j].keep.empty() ? std::remove(steps[j].target.path.c_str()) == 0
                                                    : std::rename(steps[j].keep.c_str(), steps[j].target.path.c_str()) == 0;
            if (!back) *error += "; could not put back " + in_quotes(steps[j].target.path) + ": " + std::strerror(errno);
            else steps[j].keep.clear();
        }
        drop_all();
        return false;
    }
    // The links can go only now: until the last rename has succeeded, they are the way back for
    // the targets already replaced.
    for (Step& step : steps) {
        temporary_remove(step.folder, step.keep);
        sync_folder(step.target.path);
    }
    return true;
}

}  // namespace

int outputs_check(Outputs& outputs, const OutputNames& names, std::string* error) {
    // Starting afresh forgets the descriptors and the keys file without closing them, so this must
    // not be called while an earlier set is still open.
    outputs = Outputs{};
    outputs.names = names;
    for (int& folder : outputs.folders) folder = -1;
    // Identities first, so that one file named twice is a bad command line
    // whatever else is wrong with it.
    struct Named {
        const char* option;
        OutputTarget target;
    };
    std::vector<Named> named;
    for (int kind = 0; kind < output_kinds; ++kind) {
        if (!wanted(outputs, kind)) continue;
        Named one{output_option_names[kind], {}};
        // A name that cannot be identified is left out of the comparison without an error; the
        // checks further down decide about it.
        if (output_target_identify(names.given[kind], kind == output_trace, &one.target)) named.push_back(one);
    }
    const std::string folder = folder_path(names.given[output_snapshots]);
    struct stat info {};
    // stat follows links, so a symbolic link to a folder counts as one. A folder that does not
    // exist yet holds no pictures to compare or check.
    const bool folder_there = wanted(outputs, output_snapshots) && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (folder_there)
        for (const std::string& name : picture_names()) {
            Named one{"--snapshots", {}};
            if (output_target_identify(folder + "/" + name, false, &one.target)) named.push_back(one);
        }
    // Each pair is compared once. Two entries of the same option are let through, so the pictures
    // of one snapshot folder are never reported against each other, while "--wav shots/S0.png"
    // beside "--snapshots shots" is.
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
        const bool checked = kind == output_snapshots
                                 ? output_folder_check(output_option_names[kind], names.given[kind], &outputs.targets[kind], error)
                                 : output_target_check(output_option_names[kind], names.given[kind], kind == output_trace,
                                                       &outputs.targets[kind], error);
        if (!checked) return 1;
    }
    if (wanted(outputs, output_trace) && outputs.targets[output_trace].standard_output && names.standard_output_closed) {
        *error = "--trace -: standard output is closed; give a file";
        return 1;
    }
    // Every picture the snapshots will write, before the show rather than after it.
    if (folder_there)
        for (const std::string& name : picture_names()) {
            const std::string path = folder + "/" + name;
            struct stat picture {};
            // A picture that is not there yet has nothing to replace and needs no further test.
            if (lstat(path.c_str(), &picture) != 0) continue;
            if (S_ISLNK(picture.st_mode)) {
                *error = "--snapshots " + in_quotes(names.given[output_snapshots]) + ": " + in_quotes(path) +
                         " is a symbolic link; the snapshots replace regular files only";
                return 1;
            }
            // Only the verdict matters here: outputs_commit builds the pictures' targets from the
            // snapshot folder instead.
            OutputTarget ignored;
            if (!output_target_check("--snapshots", path, false, &ignored, error)) return 1;
        }
    return 0;
}

bool outputs_open(Outputs& outputs, InputClocks expected_length, std::string* error) {
    (void)expected_length;
    const OutputNames& names = outputs.names;
    for (int kind = 0; kind < output_kinds; ++kind) outputs.folders[kind] = -1;
    // Standard output has no folder to hold open, and the snapshot folder may still have to be
    // made, so its descriptor is opened further down.
    for (int kind = 0; kind < output_kinds; ++kind)
        if (wanted(outputs, kind) && kind != output_snapshots && !outputs.targets[kind].standard_output)
            outputs.folders[kind] = open_folder_of(outputs.targets[kind].path);
    // Each failure here goes through outputs_discard, which also copes with outputs not opened
    // yet, so the openings need no undo code of their own.
    if (wanted(outputs, output_trace) &&
        !trace_open(outputs.trace, outputs.targets[output_trace].standard_output ? "-" : outputs.targets[output_trace].path, error))
        return outputs_discard(outputs), false;
    if (wanted(outputs, output_wav) && !wav_open(outputs.wav, outputs.targets[output_wav].path, error))
        return outputs_discard(outputs), false;
    if (wanted(outputs, output_keys)) {
        const OutputTarget& target = outputs.targets[output_keys];
        outputs.keys_file = temporary_create_in(outputs.folders[output_keys], target.path, "w", &outputs.keys_part);
        if (!outputs.keys_file) {
            *error = "cannot create a temporary file beside " + in_quotes(target.given) + ": " + std::strerror(errno);
            return outputs_discard(outputs), false;
        }
    }
#ifdef VORLAN_HAS_MEDIA
    outputs.snapshots.show_values = names.snapshot_values;
    if (wanted(outputs, output_snapshots)) {
        const std::string folder = folder_path(names.given[output_snapshots]);
        if (!snapshots_to(outputs.snapshots, folder, error)) return outputs_discard(outputs), false;
        // open_folder_of drops the last component, so a picture's name is added to make it open
        // the snapshot folder itself and not its parent.
        outputs.folders[output_snapshots] = open_folder_of(folder + "/S0.png");
        outputs.snapshots.folder_descriptor = outputs.folders[output_snapshots];
        struct stat info {};
        stat(folder.c_str(), &info);
        // The device and inode taken now are copied into each picture's target at the commit,
        // where output_target_recheck gets them along with the path.
        OutputTarget& made = outputs.snapshot_folder;
        made = OutputTarget{};
        made.given = names.given[output_snapshots];
        made.folder_device = info.st_dev;  // the pictures' folder
        made.folder_inode = info.st_ino;
    }
    if (wanted(outputs, output_recording)) {
        const OutputTarget& target = outputs.targets[output_recording];
        std::string part;
        FILE* file = temporary_create(target.path, "wb", &part);
        if (!file) {
            *error = "cannot create a temporary file beside " + in_quotes(target.given) + ": " + std::strerror(errno);
            return outputs_discard(outputs), false;
        }
        // The file was created only to claim a unique name. The recorder is given that name before
        // it opens.
        std::fclose(file);
        recorder_set_part(part);
        if (!recorder_open(target.path, expected_length, error)) {
            // recording_part is not set until the recorder has opened, so outputs_discard does not
            // know this file and it is removed here.
            std::remove(part.c_str());
            recorder_set_part("");
            return outputs_discard(outputs), false;
        }
        outputs.recording = true;
        outputs.recording_part = part;
    }
#else
    (void)names;
#endif
    return true;
}

void outputs_observe(Outputs& outputs, Show* show) {
    if (outputs.trace.file) show_observe(show, trace_observer(&outputs.trace));
#ifdef VORLAN_HAS_MEDIA
    if (!outputs.snapshots.folder.empty()) show_observe(show, snapshot_observer(&outputs.snapshots));
#endif
}

bool outputs_take(Outputs& outputs, const Frame& frame) {
    // The failure is sticky: after the first one no writer receives another frame.
    if (!outputs.failure.empty()) return false;
    if (outputs.wav.file) wav_write(outputs.wav, frame.audio, frame.audio_samples);
    if (outputs.names.trace_frames) trace_frame(outputs.trace, frame);
#ifdef VORLAN_HAS_MEDIA
    if (outputs.recording && !recorder_frame(frame)) outputs.failure = recording_failed;
    if (!outputs.snapshots.failure.empty()) outputs.failure = outputs.snapshots.failure;
#endif
    // When several outputs fail on one frame, the later assignment wins: the WAV's reason over the
    // snapshots', and theirs over the recording's.
    if (!outputs.wav.failure.empty()) outputs.failure = outputs.wav.failure;
    return outputs.failure.empty();
}

std::string keys_list(const InputClocks* keys, int count) {
    std::string list;
    for (int i = 0; i < count; ++i) list += (i ? "," : "") + key_time(keys[i]);
    return list;
}

void outputs_keys(Outputs& outputs, const InputClocks* keys, int count) {
    if (!outputs.keys_file) return;
    // A run without keys gives an empty list, so the file then holds just the newline.
    std::fputs(keys_list(keys, count).c_str(), outputs.keys_file);
    std::fputc('\n', outputs.keys_file);
}

bool outputs_commit(Outputs& outputs, std::string* error) {
    // Each output complete and on the disk; the parts stay the outputs' own
    // (outputs_discard removes them) until the renames take them over.
    std::vector<Step> steps;
#ifdef VORLAN_HAS_MEDIA
    if (outputs.recording) {
        // Cleared before finishing, so that the outputs_discard after a failure does not finish
        // the recorder again; it still removes recording_part.
        outputs.recording = false;
        if (!recorder_finish(true, error)) return outputs_discard(outputs), false;
        steps.push_back(Step{outputs.targets[output_recording], outputs.recording_part, outputs.folders[output_recording], {}, false});
    }
#endif
    if (wanted(outputs, output_wav)) {
        if (!wav_complete(outputs.wav, error)) return outputs_discard(outputs), false;
        steps.push_back(Step{outputs.targets[output_wav], outputs.wav.part_path, outputs.folders[output_wav], {}, false});
    }
    if (wanted(outputs, output_trace)) {
        if (!trace_complete(outputs.trace, error)) return outputs_discard(outputs), false;
        // A trace on standard output is completed like the others but has no temporary file to
        // rename, so it adds no step.
        if (!outputs.trace.standard_output)
            steps.push_back(Step{outputs.targets[output_trace], outputs.trace.part_path, outputs.folders[output_trace], {}, false});
    }
    if (wanted(outputs, output_keys)) {
        if (!keys_complete(outputs, error)) return outputs_discard(outputs), false;
        steps.push_back(Step{outputs.targets[output_keys], outputs.keys_part, outputs.folders[output_keys], {}, false});
    }
#ifdef VORLAN_HAS_MEDIA
    // Each pending picture becomes a step of its own, so one that cannot be put in place takes
    // back the whole set.
    for (const SnapshotFile& picture : outputs.snapshots.pending) {
        OutputTarget target = outputs.snapshot_folder;
        target.path = picture.path;
        target.given = picture.path;
        steps.push_back(Step{target, picture.part, outputs.folders[output_snapshots], {}, false});
    }
#endif
    const bool kept = commit_steps(steps, error);  // on a failure it has removed every part
    // These temporary names are now renamed or removed. Forgetting them keeps a later
    // outputs_discard from acting on names that are no longer this run's.
    outputs.wav.part_path.clear();
    outputs.trace.part_path.clear();
    outputs.keys_part.clear();
#ifdef VORLAN_HAS_MEDIA
    outputs.recording_part.clear();
    outputs.snapshots.pending.clear();
    // The folder now holds kept pictures, so it no longer counts as one to be undone.
    if (kept) outputs.snapshots.made_folder = false;
#endif
    if (!kept) outputs_discard(outputs);  // a snapshot folder this run made goes too
    outputs_close_folders(outputs);
    return kept;
}

void outputs_discard(Outputs& outputs, std::string* why) {
    if (why) *why = outputs.failure;
    // The writers close their files; the parts go from the folders they were made in.
    temporary_remove(outputs.folders[output_wav], outputs.wav.part_path);
    // Each name is cleared after its removal, which is what makes a second discard harmless.
    outputs.wav.part_path.clear();
    wav_abort(outputs.wav);
    if (!outputs.trace.standard_output) temporary_remove(outputs.folders[output_trace], outputs.trace.part_path);
    outputs.trace.part_path.clear();
    trace_abort(outputs.trace);
    if (outputs.keys_file) std::fclose(outputs.keys_file);
    outputs.keys_file = nullptr;
    temporary_remove(outputs.folders[output_keys], outputs.keys_part);
    outputs.keys_part.clear();
#ifdef VORLAN_HAS_MEDIA
    std::string recorder_failure;
    // The recorder is closed without keeping its file whenever it is open. Its own reason replaces
    // the general text only if the recording is what stopped the show, so a failure of the WAV or
    // the snapshots keeps its own message.
    if (outputs.recording && !recorder_finish(false, &recorder_failure) && why && outputs.failure == recording_failed)
        *why = recorder_failure;
    outputs.recording = false;
    temporary_remove(outputs.folders[output_recording], outputs.recording_part);
    outputs.recording_part.clear();
    for (SnapshotFile& picture : outputs.snapshots.pending) {
        temporary_remove(outputs.folders[output_snapshots], picture.part);
        picture.part.clear();
    }
    snapshots_abort(outputs.snapshots);
#endif
    outputs_close_folders(outputs);
}

void outputs_close_folders(Outputs& outputs) {
    for (int& folder : outputs.folders) {
#ifndef _WIN32
        if (folder >= 0) ::close(folder);
#endif
        // Marked as closed, since the number may soon belong to another file that a second call
        // would close.
        folder = -1;
    }
#ifdef VORLAN_HAS_MEDIA
    // This was a copy of the snapshot folder's descriptor, closed in the loop above.
    outputs.snapshots.folder_descriptor = -1;
#endif
}

bool outputs_any_file(const Outputs& outputs) {
    // Reads only the names and the checked targets, so main can ask after the commit or the
    // discard.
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

const std::string& outputs_trace_part(const Outputs& outputs) { return outputs.trace.part_path; }
