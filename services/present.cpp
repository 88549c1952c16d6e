/*
 * Passes each frame to the registered sinks in the order they were added; a sink beyond the eighth
 * is ignored, along with its wish for sound.
 */
#include "services/present.h"

namespace {
constexpr int max_sinks = 8;
FrameSink sinks[max_sinks];
int sink_count;
bool audio_wanted;
}  // namespace

void sinks_reset() {
    sink_count = 0;
    audio_wanted = false;
}

void add_frame_sink(FrameSink sink) {
    if (sink_count == max_sinks) return;
    sinks[sink_count++] = sink;
    audio_wanted = audio_wanted || sink.wants_audio;
}

bool sinks_want_audio() { return audio_wanted; }

void sinks_deliver(const Frame& frame) {
    for (int i = 0; i < sink_count; ++i) sinks[i].frame(frame);
}
