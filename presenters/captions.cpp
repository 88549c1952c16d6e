// SPDX-License-Identifier: MIT
#include "presenters/captions.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "presenters/printable.h"
#include "presenters/temporary_file.h"

// Collects a run's caption events into timed cues and writes them out as WebVTT text.
// subtitles_open comes first, because it resets all state; events then add cues through cues_take,
// while frames set the origin and move the end forward. subtitles_complete closes the cue still
// open at the last frame's end, so it belongs after that frame.
void cues_take(CueList& list, InputClocks at, const char* text) {
    // Compares only the bytes a cue can hold, so words cut short when stored still match their
    // repeat.
    if (list.open && std::strncmp(list.cues[list.count - 1].text, text, max_cue_bytes - 1) == 0) return;
    cues_close(list, at);
    // With the list full, the previous cue has still ended; the new words are dropped.
    if (text[0] == '\0' || list.count == max_cues) return;
    Cue& cue = list.cues[list.count++];
    cue.start = cue.end = at;
    std::snprintf(cue.text, sizeof cue.text, "%s", text);
    list.open = true;
}

void cues_close(CueList& list, InputClocks end) {
    if (!list.open) return;
    list.cues[list.count - 1].end = end;
    list.open = false;
}

std::string webvtt_time(InputClocks at, InputClocks origin) {
    // A cue begun before the first frame is clamped to start at zero.
    const InputClocks from = at > origin ? at - origin : 0;
    const int64_t ms = (from * 1000 + timer_hz / 2) / timer_hz;
    char text[32];
    // 3723004 ms gives 01:02:03.004.
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64, ms / 3600000,
                  ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

std::string webvtt_text(const CueList& list, InputClocks origin) {
    std::string out = "WEBVTT\n";
    int number = 0;
    for (int i = 0; i < list.count; ++i) {
        const Cue& cue = list.cues[i];
        const std::string from = webvtt_time(cue.start, origin), to = webvtt_time(cue.end, origin);
        // A cue wholly before the origin has both ends clamped to zero and goes here too, without
        // using up a number.
        if (to <= from) continue;  // the same width throughout: the text compares as the time
        out += "\n" + std::to_string(++number) + "\n" + from + " --> " + to + "\n" + cue.text + "\n";
    }
    return out;
}

void subtitles_event(void* context, const ShowEvent& event) {
    Subtitles& subtitles = *static_cast<Subtitles*>(context);
    if (event.kind == EventKind::caption) cues_take(subtitles.cues, event.at, event.name);
}

void subtitles_frame(Subtitles& subtitles, const Frame& frame) {
    if (!subtitles.framed) subtitles.origin = frame.start;
    subtitles.framed = true;
    subtitles.end = frame.end;
}

bool subtitles_open(Subtitles& subtitles, const std::string& path, std::string* error) {
    subtitles = Subtitles{};
    subtitles.path = path;
    subtitles.file = temporary_create(path, "w", &subtitles.part_path);
    if (!subtitles.file) {
        *error = "cannot create a temporary file beside the subtitles " + in_quotes(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool subtitles_complete(Subtitles& subtitles, std::string* error) {
    if (!subtitles.file) return true;
    FILE* file = subtitles.file;
    // Cleared first, so a later subtitles_abort cannot close the file twice.
    subtitles.file = nullptr;
    cues_close(subtitles.cues, subtitles.end);
    const std::string text = webvtt_text(subtitles.cues, subtitles.origin);
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    int failure = ok ? 0 : errno;
    // EINVAL means the target cannot be synced, as with a pipe, and is no failure.
    if (ok && fsync(fileno(file)) != 0 && errno != EINVAL) ok = false, failure = errno;
    // Closes even after a failure, but keeps the earlier error.
    if (std::fclose(file) != 0 && ok) ok = false, failure = errno;
    if (!ok) {
        std::remove(subtitles.part_path.c_str());
        subtitles.part_path.clear();
        *error = "writing the subtitles " + in_quotes(subtitles.path) + " failed: " + std::strerror(failure);
    }
    return ok;
}

void subtitles_abort(Subtitles& subtitles) {
    if (subtitles.file) std::fclose(subtitles.file);
    subtitles.file = nullptr;
    // After a successful subtitles_complete the path is still set, so this removes the finished
    // file.
    if (!subtitles.part_path.empty()) std::remove(subtitles.part_path.c_str());
    subtitles.part_path.clear();
}
