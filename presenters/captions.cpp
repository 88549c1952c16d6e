// SPDX-License-Identifier: MIT
#include "presenters/captions.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "presenters/printable.h"
#include "presenters/temporary_file.h"

void cues_take(CueList& list, InputClocks at, const char* text) {
    // Stored words are cut to max_cue_bytes - 1, so only that many are compared; otherwise an
    // overlong caption sent again would start a new cue.
    if (list.open && std::strncmp(list.cues[list.count - 1].text, text, max_cue_bytes - 1) == 0) return;
    at -= at % frame_clocks;  // the start of the frame whose picture shows the change
    // Closing comes before the next test, so that empty text, or a list already full, still ends
    // the open cue.
    cues_close(list, at);
    if (text[0] == '\0' || list.count == max_cues) return;
    Cue& cue = list.cues[list.count++];
    // The cue has no length until cues_close sets its real end.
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
    // A cue begun before the origin is shown as starting at zero.
    const InputClocks from = at > origin ? at - origin : 0;
    const int64_t ms = (from * 1000 + timer_hz / 2) / timer_hz;
    char text[32];
    // For example, 3723004 ms gives 01:02:03.004.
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
        // A cue wholly before the origin has both times at zero and is dropped here too. The
        // number goes up only for cues written, so it has no gaps.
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
    // Only the first frame sets the origin, while each frame moves the end.
    if (!subtitles.framed) subtitles.origin = frame.start;
    subtitles.framed = true;
    subtitles.end = frame.end;
}

bool subtitles_open(Subtitles& subtitles, const OutputTarget& target, int folder, std::string* error) {
    subtitles = Subtitles{};
    return output_file_open(subtitles.out, target, folder, "w", error);
}

bool subtitles_complete(Subtitles& subtitles, std::string* error) {
    // A cue still open has its end equal to its start, so without this step webvtt_text would
    // leave out the last caption.
    cues_close(subtitles.cues, subtitles.end);
    const std::string text = webvtt_text(subtitles.cues, subtitles.origin);
    output_file_write(subtitles.out, text.data(), text.size());
    return output_file_finish(subtitles.out, error);
}
