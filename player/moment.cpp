// SPDX-License-Identifier: MIT
#include "player/moment.h"

#include <cmath>
#include <cstdio>

#include "presenters/printable.h"
#include "units/events.h"

namespace {

// Turns the text of a moment into a scene or frame number, and a frame back into a time that names
// the same frame. parse_moment() chooses the form by the first letter; a time goes through
// clock_seconds(), which splits it at the colons and leaves the seconds to decimal_seconds(), and
// frame_at_seconds() then finds the frame. The way back rounds a frame's start up, never down, to
// a decimal inside the frame. A helper that cannot read its part returns false, and parse_moment()
// then leaves *moment untouched.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits with a point among or after them: "143", "143.", "143.25", ".5".
bool decimal_seconds(std::string_view text, double* seconds) {
    // `digits` counts both sides of the point, so "143." and ".5" pass while "." alone has none
    // and is refused.
    size_t at = 0, digits = 0;
    while (at < text.size() && is_digit(text[at])) ++at, ++digits;
    if (at < text.size() && text[at] == '.')
        for (++at; at < text.size() && is_digit(text[at]);) ++at, ++digits;
    // The scan must have reached the end of the text, which keeps out what strtod would accept by
    // itself: signs, spaces, "1e5", "inf".
    if (digits == 0 || at != text.size() || text.size() > 40) return false;
    *seconds = std::strtod(std::string(text).c_str(), nullptr);
    return std::isfinite(*seconds);
}

bool whole_number(std::string_view text, int64_t* value) {
    // Fifteen digits stay below 10^15, so the sum below cannot overflow an int64_t.
    if (text.empty() || text.size() > 15) return false;
    int64_t n = 0;
    for (char c : text) {
        if (!is_digit(c)) return false;
        n = n * 10 + (c - '0');
    }
    *value = n;
    return true;
}

// "SS" or "SS.s": two digits of seconds, under a minute.
bool two_digit_seconds(std::string_view text, double* seconds) {
    // "2:05.5" passes; "2:5" has one digit, "2:123" no point in third place, and "2:60" is a full
    // minute.
    return text.size() >= 2 && is_digit(text[0]) && is_digit(text[1]) && (text.size() == 2 || text[2] == '.') &&
           decimal_seconds(text, seconds) && *seconds < 60;
}

bool clock_seconds(std::string_view text, double* seconds) {
    const size_t first = text.find(':');
    // Without a colon the seconds may exceed 59, as in "143.25".
    if (first == std::string_view::npos) return decimal_seconds(text, seconds);
    const size_t second = text.find(':', first + 1);
    int64_t hours = 0, minutes = 0;
    double within = 0;
    // With one colon the minutes have no upper limit of their own: "90:00" is 5400 s.
    if (second == std::string_view::npos) {
        if (!whole_number(text.substr(0, first), &minutes) || !two_digit_seconds(text.substr(first + 1), &within)) return false;
    } else {
        const std::string_view mm = text.substr(first + 1, second - first - 1);
        // With hours in front the minutes need two digits below 60: "1:02:03" gives 3600 + 120 + 3
        // = 3723 s. A third colon ends up in the seconds and is refused there.
        if (!whole_number(text.substr(0, first), &hours) || mm.size() != 2 || !whole_number(mm, &minutes) ||
            minutes >= 60 || !two_digit_seconds(text.substr(second + 1), &within))
            return false;
    }
    *seconds = static_cast<double>(hours) * 3600 + static_cast<double>(minutes) * 60 + within;
    return true;
}

}  // namespace

const char* const moment_forms = "a scene (S0 to S19), a show time (143.25, 2:23.25 or 1:02:03) or a frame (f8391)";

bool parse_moment(std::string_view text, Moment* moment) {
    if (!text.empty() && (text[0] == 'S' || text[0] == 's')) {
        int64_t scene = 0;
        const std::string_view digits = text.substr(1);
        // One spelling for each scene: "S8" but not "S08". "S" alone fails in whole_number(),
        // which refuses empty text.
        if (digits.size() > 2 || (digits.size() == 2 && digits[0] == '0') || !whole_number(digits, &scene) ||
            scene >= show_scene_count)
            return false;
        *moment = Moment{true, scene};
        return true;
    }
    // Only a small f: "F8391" goes on to the time forms and is refused there.
    if (!text.empty() && text[0] == 'f') {
        int64_t frame = 0;
        if (!whole_number(text.substr(1), &frame)) return false;
        *moment = Moment{false, frame};
        return true;
    }
    double seconds = 0;
    // A late time is refused here because frame_at_seconds() would quietly cut it to the limit.
    if (!clock_seconds(text, &seconds) || seconds > latest_moment_seconds) return false;
    *moment = Moment{false, frame_at_seconds(seconds)};
    return true;
}

std::string moment_refusal(std::string_view label, std::string_view text) {
    return std::string(label) + ": " + in_quotes(text) + " is not " + moment_forms;
}

int64_t frame_at_seconds(double seconds) {
    // Written as a negation so that NaN, which fails every comparison, gives 0 too.
    if (!(seconds > 0)) return 0;
    if (seconds > latest_moment_seconds) seconds = latest_moment_seconds;
    // Rounds to a whole clock before dividing, so a decimal that falls a hair short of a frame's
    // start still lands in it: clock 19 911.6 becomes 19 912, frame 1, and 19 911.4 stays in frame
    // 0.
    return std::llround(seconds * timer_hz) / frame_clocks;
}

double frame_start_seconds(int64_t frame) { return static_cast<double>(frame * frame_clocks) / timer_hz; }

namespace {

// The first whole hundredth of a second at or after the frame's start: inside
// the frame, which lasts 16.7 ms, and read back to it (rounding to the nearest clock).
int64_t first_hundredth(int64_t frame) {
    const int64_t start = (frame < 0 ? 0 : frame) * frame_clocks;
    // Division rounded up. Frame 1 starts at about 0.0167 s and gives 2 hundredths; rounding down
    // would give 0.01, which lies in frame 0.
    return (start * 100 + timer_hz - 1) / timer_hz;
}

}  // namespace

std::string moment_text(int64_t frame) {
    const int64_t hundredths = first_hundredth(frame);
    // 14 325 hundredths are 143 s, so 0 hours and 2 minutes, with 23 s and 25 hundredths left:
    // "2:23.25".
    const int64_t seconds = hundredths / 100, hours = seconds / 3600, minutes = seconds / 60 % 60;
    char text[48];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%02lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(seconds % 60), static_cast<long long>(hundredths % 100));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60), static_cast<long long>(hundredths % 100));
    return text;
}

std::string moment_seconds_text(int64_t frame) {
    // Thousandths, rounded up into the frame as the hundredths are.
    const int64_t start = (frame < 0 ? 0 : frame) * frame_clocks;
    // Frame 1, at about 16.7 ms, becomes "0.017".
    const int64_t thousandths = (start * 1000 + timer_hz - 1) / timer_hz;
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(thousandths / 1000), static_cast<long long>(thousandths % 1000));
    return text;
}
