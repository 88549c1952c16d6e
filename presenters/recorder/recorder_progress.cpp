#include "presenters/recorder/recorder_progress.h"

#include "units/host_clock.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

constexpr int64_t redraw_interval_ns = 250'000'000;  // four redraws a second at most
constexpr double settle_seconds = 1;                 // the speed means little before this
constexpr int bar_cells = 36;

int64_t wall_ns() { return host_clock_ns(); }

void minutes_and_seconds(double seconds, char* text, size_t size) {
    const long whole = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
    std::snprintf(text, size, "%ld:%02ld", whole / 60, whole % 60);
}

// final: the whole show is recorded; say how long it took instead of how long is left.
void draw(const RecorderProgress& progress, InputClocks reached, int scene, bool final) {
    const double show_seconds = static_cast<double>(reached) / timer_hz;
    const double wall_seconds = static_cast<double>(wall_ns() - progress.started_ns) / 1e9;
    const bool settled = final || wall_seconds >= settle_seconds;
    const double speed = settled && wall_seconds > 0 ? show_seconds / wall_seconds : 0;
    char speed_text[32] = "";
    if (speed > 0) std::snprintf(speed_text, sizeof speed_text, "%6.1fx real time", speed);

    if (progress.expected <= 0) {  // length unknown: show time only
        std::fprintf(stderr, "\rrecording S%-3d %8.1f s of show  %s\033[K", scene, show_seconds, speed_text);
        std::fflush(stderr);
        return;
    }
    double fraction = static_cast<double>(reached) / static_cast<double>(progress.expected);
    if (fraction > 1) fraction = 1;
    char bar[bar_cells + 1];
    const int filled = static_cast<int>(fraction * bar_cells);
    for (int i = 0; i < bar_cells; ++i) bar[i] = i < filled ? '#' : '.';
    bar[bar_cells] = '\0';
    char time_text[32] = "";
    char left_text[48] = "";
    if (final) {
        minutes_and_seconds(wall_seconds, time_text, sizeof time_text);
        std::snprintf(left_text, sizeof left_text, "in %s", time_text);
    } else if (speed > 0) {
        minutes_and_seconds(static_cast<double>(progress.expected - reached) / timer_hz / speed, time_text,
                            sizeof time_text);
        std::snprintf(left_text, sizeof left_text, "%s left", time_text);
    }
    std::fprintf(stderr, "\rrecording S%-3d [%s] %5.1f%%  %s  %s\033[K", scene, bar, fraction * 100, speed_text,
                 left_text);
    std::fflush(stderr);
}

}  // namespace

void progress_start(RecorderProgress* progress, InputClocks expected) {
    *progress = RecorderProgress{};
    progress->shown = isatty(STDERR_FILENO) != 0;
    progress->expected = expected;
    progress->started_ns = wall_ns();
    progress->next_draw_ns = progress->started_ns;
}

void progress_update(RecorderProgress* progress, InputClocks reached, int scene) {
    if (!progress->shown) return;
    const int64_t now = wall_ns();
    if (now < progress->next_draw_ns) return;
    progress->next_draw_ns = now + redraw_interval_ns;
    draw(*progress, reached, scene, false);
    progress->drawn = true;
}

void progress_finish(RecorderProgress* progress, InputClocks reached, int scene, bool complete) {
    if (!progress->shown) return;
    if (complete) {
        draw(*progress, reached, scene, true);
        progress->drawn = true;
    }
    if (progress->drawn) std::fputc('\n', stderr);
    progress->drawn = false;
}
