// SPDX-License-Identifier: MIT
// libFuzzer over the music macros: the parser and the player behind it. Each input
// is one or more tunes (one a line) played in a fresh machine, whose sound state
// carries from tune to tune as in the show. A run-time error report is a fine end;
// a crash, a hang or undefined behaviour is not. The show clock is bounded: a tune
// may last hours of show time, so the run stops after half a second of it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/sound_services.h"
#include "state/constants.h"
#include "show/run.h"
#include "show/sequence.h"

namespace {

constexpr int64_t frames_at_most = 30;  // half a second of show time: every parse, and the first notes played

struct Input {
    std::string_view text;
};

void play_lines(void* argument) {
    std::string_view text = static_cast<Input*>(argument)->text;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        play_music(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    play_music("MF");  // waits in the foreground until the player has played the whole queue
}

const Constants no_scenes{};  // the body plays tunes only

}  // namespace

// The fuzzer's machine runs its tunes in place of the scenes, which it leaves out.
void run_scenes() { __builtin_trap(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input{std::string_view(reinterpret_cast<const char*>(data), size)};
    MachineOptions options;
    options.render_audio = true;  // the speaker synthesis too
    Show* show = show_create_with_body(no_scenes, options, play_lines, &input);
    if (!show) return 0;
    for (int64_t n = 0; n < frames_at_most; ++n) {
        const Frame* frame = show_next_frame(show);
        if (!frame || frame->last) break;
    }
    show_destroy(show);
    return 0;
}
