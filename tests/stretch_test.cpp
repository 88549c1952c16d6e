// SPDX-License-Identifier: MIT
// A stretch of the show is the whole show's stretch: the same frames (numbers,
// times, pictures, colours, samples) and the same events, whatever the run
// before it left uncomputed, with scripted keys before and inside it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "show/run.h"
#include "units/frame.h"

namespace {

struct SeenFrame {
    int64_t number;
    InputClocks start, end, now;
    uint64_t digest;
    Rgb colours[4];
    uint8_t background, palette;
    bool bright;
    int scene;
    bool last;
    std::vector<int16_t> audio;

    bool operator==(const SeenFrame& o) const {
        return number == o.number && start == o.start && end == o.end && now == o.now && digest == o.digest &&
               std::memcmp(colours, o.colours, sizeof colours) == 0 && background == o.background &&
               palette == o.palette && bright == o.bright && scene == o.scene && last == o.last && audio == o.audio;
    }
};

struct SeenEvent {
    EventKind kind;
    InputClocks at, start;
    int scene;
    int64_t frames;
    uint64_t digest;
    uint32_t entry_periods;
    bool operator==(const SeenEvent&) const = default;
};

void see_event(void* events, const ShowEvent& e) {
    static_cast<std::vector<SeenEvent>*>(events)->push_back(
        SeenEvent{e.kind, e.at, e.start, e.scene, e.frames, e.digest, e.entry.length.count});
}

struct Seen {
    std::vector<SeenFrame> frames;
    std::vector<SeenEvent> events;
    int status = -1;
};

// The run of `stretch`, its first `most` frames at most.
Seen run(const Constants& set, ShowStretch stretch, const std::vector<InputClocks>& keys, size_t most = SIZE_MAX) {
    MachineOptions options;
    options.render_audio = true;
    options.keys = keys.data();
    options.key_count = static_cast<int>(keys.size());
    options.stretch = stretch;
    Seen result;
    Show* show = show_create(set, options);
    if (!show) return result;
    show_observe(show, Observer{see_event, &result.events});
    while (result.frames.size() < most) {
        const Frame* f = show_next_frame(show);
        if (!f) break;
        SeenFrame seen{f->number, f->start, f->end, f->now, picture_digest(f->pixels), {}, f->background, f->palette,
                       f->bright, f->scene, f->last, std::vector<int16_t>(f->audio, f->audio + f->audio_samples)};
        std::memcpy(seen.colours, f->colours, sizeof seen.colours);
        result.frames.push_back(std::move(seen));
        if (f->last) break;
    }
    const ShowOutcome outcome = show_outcome(show);
    result.status = outcome.ended ? outcome.status : -1;
    show_destroy(show);
    return result;
}

// The whole show with these keys, run once for all the tests that compare with it.
const Seen& whole_run(const Constants& set, const std::vector<InputClocks>& keys) {
    static std::map<std::pair<const Constants*, std::vector<InputClocks>>, Seen> runs;
    auto [at, fresh] = runs.try_emplace({&set, keys});
    if (fresh) at->second = run(set, whole_show, keys);
    return at->second;
}

// The whole show's scene spans, from its scene_end events.
struct Span {
    InputClocks start, end;
};
std::vector<Span> spans(const Seen& whole) {
    std::vector<Span> out(show_scene_count);
    for (const SeenEvent& e : whole.events)
        if (e.kind == EventKind::scene_end) out[static_cast<size_t>(e.scene)] = Span{e.start, e.at};
    return out;
}

// What the whole show hands over for `stretch`: the frames whose span overlaps
// [start of first, end of last), the last of them marked; the events from the
// first scene's beginning to the last one's end (and the show's end with S19).
Seen expected_stretch(const Seen& whole, ShowStretch stretch) {
    const std::vector<Span> scene = spans(whole);
    const InputClocks from = scene[static_cast<size_t>(stretch.first)].start;
    const InputClocks to = scene[static_cast<size_t>(stretch.last)].end;
    Seen out;
    for (const SeenFrame& f : whole.frames)
        if (f.end > from && f.start < to) out.frames.push_back(f);
    if (!out.frames.empty()) out.frames.back().last = true;
    bool inside = false;
    for (const SeenEvent& e : whole.events) {
        if (e.kind == EventKind::scene_begin && e.scene == stretch.first) inside = true;
        if (inside) out.events.push_back(e);
        if (e.kind == EventKind::scene_end && e.scene == stretch.last && stretch.last < show_scene_count - 1) break;
    }
    out.status = 0;
    return out;
}

void expect_same_frames(const std::vector<SeenFrame>& got, const std::vector<SeenFrame>& want, const std::string& what) {
    ASSERT_FALSE(want.empty()) << what;
    for (size_t i = 0; i < got.size() && i < want.size(); ++i)
        ASSERT_TRUE(got[i] == want[i]) << what << ": frame " << want[i].number << " (" << i << " of the stretch) differs";
    EXPECT_EQ(got.size(), want.size()) << what;
}

struct Case {
    const char* name;
    bool alt;
    ShowStretch stretch;
    std::vector<double> key_seconds;  // before the stretch, inside it, or both
};

InputClocks clocks(double seconds) { return static_cast<InputClocks>(seconds * timer_hz); }

class Stretch : public ::testing::TestWithParam<Case> {};

TEST_P(Stretch, IsTheWholeShowsStretchFrameForFrameAndEventForEvent) {
    const Case& c = GetParam();
    const Constants& set = c.alt ? vorlan_alt_constants : vorlan_constants;
    std::vector<InputClocks> keys;
    for (double s : c.key_seconds) keys.push_back(clocks(s));
    const Seen& whole = whole_run(set, keys);
    ASSERT_EQ(whole.status, 0);
    const Seen want = expected_stretch(whole, c.stretch);
    const Seen got = run(set, c.stretch, keys);
    EXPECT_EQ(got.status, 0);
    expect_same_frames(got.frames, want.frames, c.name);
    EXPECT_TRUE(got.events == want.events) << c.name << ": " << got.events.size() << " events, expected " << want.events.size();
}

// vorlan: S3 runs 50.0 to 57.6 s, S8 140.0 to 146.1 s, S9 to 152.1 s, S19 from 284.6 s; vorlan-alt's
// keys at 0.5 and 0.6 s end S3 and S4 after one frame (S3 then leaves S19 its band colour).
INSTANTIATE_TEST_SUITE_P(
    BothPrograms, Stretch,
    ::testing::Values(Case{"vorlan_S8_S9", false, {8, 9}, {}},
                      Case{"vorlan_alt_S8_S9", true, {8, 9}, {}},
                      Case{"vorlan_first_scene", false, {0, 0}, {}},
                      Case{"vorlan_alt_last_scene", true, {19, 19}, {}},
                      Case{"vorlan_S8_S9_keys_before_and_inside", false, {8, 9}, {53.3, 100, 141.5, 148}},
                      Case{"vorlan_alt_last_scene_keys_before", true, {19, 19}, {0.5, 0.6}},
                      Case{"vorlan_alt_S3_to_S19_keys_inside", true, {3, 19}, {40, 41}},
                      Case{"vorlan_S16_to_S19_key_inside_S19", false, {16, 19}, {300}}),
    [](const auto& info) { return std::string(info.param.name); });

// What the whole show hands over for a stretch narrowed to frames: those of its
// scenes whose numbers lie in [first_frame, last_frame], the last of them marked.
std::vector<SeenFrame> expected_frames(const Seen& whole, ShowStretch stretch) {
    std::vector<SeenFrame> out;
    for (const SeenFrame& f : expected_stretch(whole, ShowStretch{stretch.first, stretch.last}).frames)
        if (f.number >= stretch.first_frame && f.number <= stretch.last_frame) out.push_back(f);
    for (SeenFrame& f : out) f.last = false;
    if (!out.empty()) out.back().last = true;
    return out;
}

class FrameStretch : public ::testing::TestWithParam<Case> {};

TEST_P(FrameStretch, IsTheWholeShowsFramesBetweenItsNumbers) {
    const Case& c = GetParam();
    const Constants& set = c.alt ? vorlan_alt_constants : vorlan_constants;
    std::vector<InputClocks> keys;
    for (double s : c.key_seconds) keys.push_back(clocks(s));
    const Seen& whole = whole_run(set, keys);
    ASSERT_EQ(whole.status, 0);
    const Seen got = run(set, c.stretch, keys);
    EXPECT_EQ(got.status, 0);
    expect_same_frames(got.frames, expected_frames(whole, c.stretch), c.name);
}

// Frame n covers show time [n x 19 912, (n + 1) x 19 912) clocks: 143.25 s is in
// frame 8583, 150 s in 8988. vorlan's S8 holds frames 8391 to 8753 and its show
// ends with frame 18 657; with keys at 0.5 and 0.6 s vorlan-alt's S14 runs from
// 86.7 to 105.7 s, frames 5198 to 6334.
INSTANTIATE_TEST_SUITE_P(
    BothPrograms, FrameStretch,
    ::testing::Values(Case{"vorlan_f8391_to_f8400", false, {0, 19, 8391, 8400}, {}},
                      Case{"vorlan_143_25_to_150_s_across_S8_S9", false, {0, 19, 8583, 8988}, {}},
                      Case{"vorlan_S8_to_a_frame_in_S9", false, {8, 19, 0, 8800}, {}},
                      Case{"vorlan_a_frame_in_S8_to_the_end_of_S8", false, {8, 8, 8700, INT64_MAX}, {}},
                      Case{"vorlan_the_last_frames", false, {0, 19, 18650, INT64_MAX}, {}},
                      Case{"vorlan_frames_with_keys_before_and_inside", false, {0, 19, 8500, 8600}, {53.3, 100, 143}},
                      Case{"vorlan_alt_first_frames_keys_inside", true, {0, 19, 0, 60}, {0.5, 0.6}},
                      Case{"vorlan_alt_inside_S14_keys_before", true, {14, 14, 5500, 5600}, {0.5, 0.6}}),
    [](const auto& info) { return std::string(info.param.name); });

// The frames a stretch begins with, from every scene on, as the whole show has them:
// whatever the run before it left uncomputed, the picture, colours, sound and times come out the same.
TEST(StretchStart, EveryScenesFirstFramesAreTheWholeShows) {
    for (const Constants* set : {&vorlan_constants, &vorlan_alt_constants}) {
        const std::vector<InputClocks> keys{clocks(52)};  // S3 ended by a key: S19's band colour from S3's last frame
        const Seen& whole = whole_run(*set, keys);
        ASSERT_EQ(whole.status, 0);
        for (int scene = 0; scene < show_scene_count; ++scene) {
            const ShowStretch stretch{scene, show_scene_count - 1};
            std::vector<SeenFrame> want = expected_stretch(whole, stretch).frames;
            want.resize(std::min<size_t>(want.size(), 3));
            const Seen got = run(*set, stretch, keys, want.size());
            expect_same_frames(got.frames, want, std::string(set->program) + " from S" + std::to_string(scene));
        }
    }
}

TEST(StretchStart, ScenesAreNamedByNameOrNumber) {
    struct Named {
        const char* name;
        int scene;
    };
    for (const Named& n : {Named{"S8", 8}, Named{"s8", 8}, Named{"8", 8}, Named{"S0", 0}, Named{"19", 19},
                           Named{"S20", -1}, Named{"08", -1}, Named{"", -1}, Named{"S", -1}, Named{"-1", -1},
                           Named{"S8x", -1}, Named{"x", -1}})
        EXPECT_EQ(show_scene_named(n.name), n.scene) << '"' << n.name << '"';
    MachineOptions backwards;
    backwards.stretch = ShowStretch{9, 8};
    EXPECT_EQ(show_create(vorlan_constants, backwards), nullptr);
}

}  // namespace
