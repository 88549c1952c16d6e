// SPDX-License-Identifier: MIT
#include "presenters/recorder/recorder_progress.h"

#include "presenters/printable.h"
#include "units/host_clock.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

// Reports a recording's progress on stderr, in a style progress_start picks once: a line redrawn
// in place on a terminal, whole lines elsewhere. The caller owns the RecorderProgress and passes
// it to every later call, so progress_start must come first. progress_update may be called as
// often as wanted: it compares the time or the show's position with thresholds kept there and
// returns early when nothing is due. progress_finish ends the redrawn line, and progress_wrote
// then has a line to itself.
constexpr int64_t redraw_interval_ns = 250'000'000;  // four redraws a second at most
constexpr double settle_seconds = 1;                 // the speed means little before this
constexpr int bar_cells = 36;
constexpr InputClocks unknown_length_step = 60 * timer_hz;  // plain lines without a length: each minute of show

int64_t wall_ns() { return host_clock_ns(); }

void minutes_and_seconds(double seconds, char* text, size_t size) {
    // Rounded to whole seconds before the split, so 59.6 becomes 60 and prints as 1:00, not 0:60.
    // Negative values and NaN give 0:00.
    const long whole = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
    std::snprintf(text, size, "%ld:%02ld", whole / 60, whole % 60);
}

double seconds_of(InputClocks clocks) { return static_cast<double>(clocks) / timer_hz; }

// final: the whole show is recorded; say how long it took instead of how long is left.
void draw(const RecorderProgress& progress, InputClocks reached, int scene, bool final) {
    const double show_seconds = seconds_of(reached);
    const double wall_seconds = static_cast<double>(wall_ns() - progress.started_ns) / 1e9;
    const bool settled = final || wall_seconds >= settle_seconds;
    // Zero stands for "not known yet": it leaves out both the speed and the time left, and keeps a
    // zero wall time from dividing.
    const double speed = settled && wall_seconds > 0 ? show_seconds / wall_seconds : 0;
    char speed_text[32] = "";
    if (speed > 0) std::snprintf(speed_text, sizeof speed_text, "%6.1fx real time", speed);

    if (progress.expected <= 0) {  // length unknown: show time only
        // The carriage return goes back to the start of the line and \033[K erases what a longer
        // earlier text left behind it.
        std::fprintf(stderr, "\rrecording S%-3d %8.1f s of show  %s\033[K", scene, show_seconds, speed_text);
        std::fflush(stderr);
        return;
    }
    double fraction = static_cast<double>(reached) / static_cast<double>(progress.expected);
    if (fraction > 1 || final) fraction = 1;  // the length is an upper bound: keys shorten the show
    char bar[bar_cells + 1];
    // Rounded down: a fraction of 0.5 fills 18 of the 36 cells, and the last cell fills only at 1.
    const int filled = static_cast<int>(fraction * bar_cells);
    for (int i = 0; i < bar_cells; ++i) bar[i] = i < filled ? '#' : '.';
    bar[bar_cells] = '\0';
    char time_text[32] = "";
    char left_text[48] = "";
    if (final) {
        minutes_and_seconds(wall_seconds, time_text, sizeof time_text);
        std::snprintf(left_text, sizeof left_text, "in %s", time_text);
    } else if (speed > 0) {
        // Show time left divided by the speed gives wall time left: 210 s of show at 4.2x is 50 s,
        // "0:50". Past the expected length the difference is negative and prints as 0:00.
        minutes_and_seconds(seconds_of(progress.expected - reached) / speed, time_text, sizeof time_text);
        std::snprintf(left_text, sizeof left_text, "%s left", time_text);
    }
    std::fprintf(stderr, "\rrecording S%-3d [%s] %5.1f%%  %s  %s\033[K", scene, bar, fraction * 100, speed_text,
                 left_text);
    std::fflush(stderr);
}

void say_plain(const RecorderProgress& progress, int tenths, InputClocks reached, InputClocks total, int scene) {
    // A total of 0 selects the form without a percentage.
    if (total > 0)
        std::fprintf(stderr, "%s: recording %d %% (S%d, %.1f s of %.1f s)\n", progress.program, tenths * 10, scene,
                     seconds_of(reached), seconds_of(total));
    else
        std::fprintf(stderr, "%s: recording (S%d, %.1f s)\n", progress.program, scene, seconds_of(reached));
    std::fflush(stderr);
}

}  // namespace

void progress_start(RecorderProgress* progress, const char* program, InputClocks expected) {
    *progress = RecorderProgress{};
    progress->terminal = isatty(STDERR_FILENO) != 0;
    // Only the pointer is kept, so the text must outlive the progress.
    progress->program = program;
    progress->expected = expected;
    progress->started_ns = wall_ns();
    // Due at once: the first update on a terminal draws without waiting for an interval.
    progress->next_draw_ns = progress->started_ns;
    progress->next_said = unknown_length_step;
}

void progress_update(RecorderProgress* progress, InputClocks reached, int scene) {
    if (!progress->terminal) {
        if (progress->expected <= 0) {
            if (reached < progress->next_said) return;
            // One step a call: after a jump from 50 s to 190 s, this call and the next two each
            // write a line, until the threshold is 240 s.
            progress->next_said += unknown_length_step;
            say_plain(*progress, 0, reached, 0, scene);
            return;
        }
        // Tenths of the way, 10 % to 90 %; 100 % is said at the end, whenever that comes.
        int tenths = static_cast<int>(10 * static_cast<double>(reached) / static_cast<double>(progress->expected));
        if (tenths > 9) tenths = 9;
        // tenths_said starts at 0, so nothing is written below 10 %. A jump from 20 % to 50 %
        // writes one line, not three.
        if (tenths <= progress->tenths_said) return;
        progress->tenths_said = tenths;
        say_plain(*progress, tenths, reached, progress->expected, scene);
        return;
    }
    const int64_t now = wall_ns();
    if (now < progress->next_draw_ns) return;
    // Counted from now, not from the missed deadline, so a stall is not followed by a burst of
    // redraws.
    progress->next_draw_ns = now + redraw_interval_ns;
    draw(*progress, reached, scene, false);
    progress->drawn = true;
}

void progress_finish(RecorderProgress* progress, InputClocks reached, int scene, bool complete) {
    if (!progress->terminal) {
        if (complete) say_plain(*progress, 10, reached, reached, scene);  // the real length, now known
        return;
    }
    if (complete) {
        draw(*progress, reached, scene, true);
        progress->drawn = true;
    }
    // draw leaves the cursor on the bar's line; without this newline the next message would run
    // into it. An incomplete recording keeps its last bar, and if none was drawn no blank line
    // appears.
    if (progress->drawn) std::fputc('\n', stderr);
    progress->drawn = false;
}

std::string progress_duration_text(double seconds) {
    // Rounded to tenths before the split, so a carry reaches the minutes: 59.96 s is 600 tenths,
    // "1:00.0". 311.4 s is 3114 tenths: 3114 / 600 = 5, 311 % 60 = 11, 3114 % 10 = 4, "5:11.4".
    const long tenths = std::lround(seconds * 10);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

void progress_wrote(const RecorderProgress& progress, const std::string& path, int64_t bytes, double seconds) {
    std::fprintf(stderr, "%s: wrote %s: %.1f MB, %s\n", progress.program, printable(path, echo_cap).c_str(),
                 static_cast<double>(bytes) / 1e6, progress_duration_text(seconds).c_str());
    std::fflush(stderr);
}
