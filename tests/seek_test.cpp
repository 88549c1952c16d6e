// SPDX-License-Identifier: MIT
// A seek hands over the whole show's frame: from any moment to any other, one
// after another in one run, the frames (numbers, times, pictures, colours,
// samples) and events from the target on are those of a whole run with the
// same keys; live keys after the target are forgotten.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "show/moment.h"
#include "show/run.h"
#include "units/frame.h"

namespace {

constexpr InputClocks clocks_per_frame = 912 * 262 / 12;  // 19 912: the CGA's frame, 12 of its dots a timer clock

struct Print {
    int64_t number;
    InputClocks start, end, now;
    uint64_t picture;
    uint64_t sound;
    Rgb colours[4];
    uint8_t background, palette;
    bool bright, last;
    int scene;
    bool operator==(const Print& o) const {
        return number == o.number && start == o.start && end == o.end && now == o.now && picture == o.picture &&
               sound == o.sound && std::memcmp(colours, o.colours, sizeof colours) == 0 && background == o.background &&
               palette == o.palette && bright == o.bright && last == o.last && scene == o.scene;
    }
};

Print print_of(const Frame& f) {
    uint64_t sound = 14695981039346656037ull;
    for (int i = 0; i < f.audio_samples; ++i) sound = (sound ^ static_cast<uint16_t>(f.audio[i])) * 1099511628211ull;
    Print p{f.number, f.start, f.end, f.now, picture_digest(f.pixels), sound, {}, f.background, f.palette, f.bright,
            f.last, f.scene};
    std::memcpy(p.colours, f.colours, sizeof p.colours);
    return p;
}

struct Told {
    int64_t frame;  // the frame being built when it was told
    EventKind kind;
    InputClocks at;
    int scene;
    uint64_t digest;
    bool operator==(const Told&) const = default;
};

// What a run hands over and tells, events tagged with the frame they fall in.
struct Watched {
    std::vector<Print> frames;
    std::vector<Told> events;
    int64_t next = 0;  // the frame the events told now belong to
};

void watch_event(void* context, const ShowEvent& e) {
    Watched& w = *static_cast<Watched*>(context);
    if (e.kind == EventKind::seek) {
        w.next = e.to;
        return;
    }
    w.events.push_back(Told{w.next, e.kind, e.at, e.scene, e.digest});
}

void take(Watched& w, const Frame& f) {
    w.frames.push_back(print_of(f));
    w.next = f.number + 1;
}

MachineOptions options_with(const std::vector<InputClocks>& keys) {
    MachineOptions options;
    options.render_audio = true;
    options.keys = keys.data();
    options.key_count = static_cast<int>(keys.size());
    return options;
}

Watched whole_run(const Constants& set, const std::vector<InputClocks>& keys) {
    Watched w;
    Show* show = show_create(set, options_with(keys));
    show_observe(show, Observer{watch_event, &w});
    while (const Frame* f = show_next_frame(show)) {
        take(w, *f);
        if (f->last) break;
    }
    show_destroy(show);
    return w;
}

const Watched& whole_show(const Constants& set) {
    static std::map<const Constants*, Watched> runs;
    auto found = runs.find(&set);
    if (found == runs.end()) found = runs.emplace(&set, whole_run(set, {})).first;
    return found->second;
}

std::vector<Told> events_between(const Watched& w, int64_t from, int64_t to) {
    std::vector<Told> told;
    for (const Told& t : w.events)
        if (t.frame >= from && t.frame < to) told.push_back(t);
    return told;
}

// Seeks `show` to `target` and takes `count` frames; they and their events must be `want`'s.
void expect_seek(Show* show, Watched& got, const Watched& want, int64_t target, int count, const std::string& what) {
    const int64_t last = want.frames.back().number;
    const int64_t lands = std::min(target, last);
    got = Watched{};
    show_seek(show, target);
    EXPECT_EQ(show_next_frame_number(show), lands) << what;
    for (int i = 0; i < count && lands + i <= last; ++i) {
        const Frame* f = show_next_frame(show);
        ASSERT_NE(f, nullptr) << what << ": frame " << lands + i;
        take(got, *f);
        ASSERT_TRUE(got.frames.back() == want.frames[lands + i]) << what << ": frame " << lands + i << " differs";
    }
    const int64_t end = lands + static_cast<int64_t>(got.frames.size());
    EXPECT_TRUE(got.events == events_between(want, lands, end)) << what << ": events of frames " << lands << ".." << end;
}

// Scene starts and ends, a frame inside every scene, the first and last frames
// and past the end, in an order that jumps back and forth.
std::vector<std::pair<int64_t, std::string>> targets_of(const Watched& whole) {
    std::vector<std::pair<int64_t, std::string>> targets;
    std::map<int, int64_t> first, last;
    for (const Print& p : whole.frames) {
        if (!first.count(p.scene)) first[p.scene] = p.number;
        last[p.scene] = p.number;
    }
    for (auto [scene, frame] : first) {
        targets.emplace_back(frame, "S" + std::to_string(scene) + "'s first frame");
        targets.emplace_back(last[scene], "S" + std::to_string(scene) + "'s last frame");
        targets.emplace_back((frame + last[scene]) / 2, "inside S" + std::to_string(scene));
    }
    targets.emplace_back(0, "the first frame");
    targets.emplace_back(whole.frames.back().number + 500, "past the end");
    // Back and forth, the same order every run.
    std::shuffle(targets.begin(), targets.end(), std::mt19937(19));
    return targets;
}

class Seek : public testing::TestWithParam<const Constants*> {};

TEST_P(Seek, EveryTargetGivesTheWholeShowsFramesAndEvents) {
    const Constants& set = *GetParam();
    const Watched& whole = whole_show(set);
    Watched got;
    Show* show = show_create(set, options_with({}));
    show_observe(show, Observer{watch_event, &got});
    for (const auto& [frame, what] : targets_of(whole)) expect_seek(show, got, whole, frame, 3, what);
    // And from a late moment on to the end, every frame and sample.
    const int64_t late = whole.frames.size() * 9 / 10;
    expect_seek(show, got, whole, late, static_cast<int>(whole.frames.size()), "on to the end");
    EXPECT_TRUE(got.frames.back().last);
    show_destroy(show);
}

TEST_P(Seek, WorkingAheadChangesNothingAndMakesEverySeekShort) {
    const Constants& set = *GetParam();
    const Watched& whole = whole_show(set);
    Watched got;
    Show* show = show_create(set, options_with({}));
    show_observe(show, Observer{watch_event, &got});
    for (int i = 0; i < 100; ++i) take(got, *show_next_frame(show));
    while (show_index_ahead(show, 50'000'000)) {
    }
    // The run goes on where it was, and nobody heard the work ahead.
    const Frame* f = show_next_frame(show);
    ASSERT_NE(f, nullptr);
    take(got, *f);
    EXPECT_TRUE(got.frames.back() == whole.frames[100]);
    EXPECT_TRUE(got.events == events_between(whole, 0, 101));
    if (!show_keeps_checkpoints()) {
        show_destroy(show);
        GTEST_SKIP() << "this build keeps no checkpoints (show_keeps_checkpoints): no index to check";
    }
    // The index knows the show's length and covers it within its memory.
    EXPECT_EQ(show->index.frames, static_cast<int64_t>(whole.frames.size()));
    EXPECT_LE(show->index.bytes, size_t{24} << 20);
    for (int i = 0; i + 1 < show->index.count; ++i)
        EXPECT_LE(show->index.points[i + 1].frame - show->index.points[i].frame, show->index.spacing);
    expect_seek(show, got, whole, whole.frames.size() - 2, 2, "the end, once indexed");
    show_destroy(show);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, Seek, testing::Values(&vorlan_constants, &vorlan_alt_constants),
                         [](const auto& info) { return std::string(info.param == &vorlan_constants ? "vorlan" : "vorlan_alt"); });

// Live keys: a seek keeps those before its target and forgets those after it.
TEST(SeekKeys, KeysBeforeTheTargetStayAndLaterOnesAreForgotten) {
    const Constants& set = vorlan_constants;
    Watched got;
    Show* show = show_create(set, options_with({}));
    show_observe(show, Observer{watch_event, &got});
    // A key in S0's first busy pause (it ends the pause early), and one in S4's animation.
    const int64_t first_key_frame = 700, second_key_frame = 4200;
    std::vector<InputClocks> pressed;
    for (int64_t n = 0; n <= second_key_frame + 50; ++n) {
        const Frame* f = show_next_frame(show);
        ASSERT_NE(f, nullptr);
        if (n == first_key_frame || n == second_key_frame) {
            show_press_key(show, f->now);
            pressed.push_back(f->now);
        }
    }
    const InputClocks* keys = nullptr;
    ASSERT_EQ(show_keys(show, &keys), 2);
    EXPECT_EQ(std::vector<InputClocks>(keys, keys + 2), pressed);

    const Watched both = whole_run(set, pressed);
    expect_seek(show, got, both, second_key_frame + 10, 20, "after both keys");
    expect_seek(show, got, both, first_key_frame + 400, 20, "between the keys, the second now forgotten");
    ASSERT_EQ(show_keys(show, &keys), 1);
    const Watched first_only = whole_run(set, {pressed[0]});
    expect_seek(show, got, first_only, second_key_frame + 10, 20, "where the second key was");
    expect_seek(show, got, first_only, first_key_frame + 2, 20, "the frame after the one the first key fell in");
    show_destroy(show);
}

TEST(SeekKeys, AKeyPressedAfterASeekBackIsInTheRunFromThere) {
    const Constants& set = vorlan_alt_constants;
    Watched got;
    Show* show = show_create(set, options_with({}));
    show_observe(show, Observer{watch_event, &got});
    while (show_index_ahead(show, 50'000'000)) {
    }
    show_seek(show, 3000);
    const Frame* f = show_next_frame(show);
    ASSERT_NE(f, nullptr);
    show_press_key(show, f->now);
    const Watched want = whole_run(set, {f->now});
    // The checkpoints past the key were of a run without it.
    expect_seek(show, got, want, want.frames.size() - 3, 3, "the end, with the key");
    expect_seek(show, got, want, 3002, 5, "the frame after the one the key fell in");
    show_destroy(show);
}

TEST(SeekFrames, AFrameIsItsSpanOfTheClock) {
    const Watched& whole = whole_show(vorlan_constants);
    for (int64_t n : {0, 1, 8391}) {
        EXPECT_EQ(whole.frames[n].start, n * clocks_per_frame);
        EXPECT_EQ(whole.frames[n].end, (n + 1) * clocks_per_frame);
    }
}

}  // namespace

namespace {

// Working ahead in slices far shorter than the checkpoints' spacing still gets
// through the show, and a run of a later scene stays that run.
TEST(SeekAhead, ShortSlicesGetThroughTheShow) {
    if (!show_keeps_checkpoints()) GTEST_SKIP() << "this build keeps no checkpoints (show_keeps_checkpoints): nothing to work ahead";
    Show* show = show_create(vorlan_alt_constants, options_with({}));
    int slices = 0;
    while (show_index_ahead(show, 1'000'000) && slices < 10'000) ++slices;  // 1 ms each: some 6 frames
    EXPECT_TRUE(show->index.complete);
    EXPECT_EQ(show->index.frames, static_cast<int64_t>(whole_show(vorlan_alt_constants).frames.size()));
    show_destroy(show);
}

// Played up to two frames short of a checkpoint's place, then worked ahead
// in the shortest slices (one frame each, less than the way from the last
// checkpoint to the frame played): every slice goes on where the one before
// stopped, so the index grows past the frame played and its checkpoints give
// the whole show's frames.
TEST(SeekAhead, SlicesShorterThanTheWayToTheFramePlayedStillGetPastIt) {
    if (!show_keeps_checkpoints()) GTEST_SKIP() << "this build keeps no checkpoints (show_keeps_checkpoints): nothing to work ahead";
    const Watched& whole = whole_show(vorlan_alt_constants);
    Watched got;
    Show* show = show_create(vorlan_alt_constants, options_with({}));
    show_observe(show, Observer{watch_event, &got});
    show_seek(show, 0);  // a host that seeks: the run keeps checkpoints
    // Then the run stands at frame 50 x 32 + 31, a frame short of a checkpoint
    // every 32 frames, 31 frames after the last one.
    const int64_t played = 50 * 32 + 30;
    for (int64_t n = 0; n <= played; ++n) ASSERT_NE(show_next_frame(show), nullptr);
    ASSERT_EQ(show->index.frontier, played + 1);
    for (int slice = 0; slice < 3 * 32 && show->index.frontier <= played + 1; ++slice) show_index_ahead(show, 0);
    EXPECT_GT(show->index.frontier, played + 1) << "the work ahead stalled";
    // The run is where it was: the frame after the one played comes next.
    const Frame* next = show_next_frame(show);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(print_of(*next) == whole.frames[played + 1]);
    for (const int64_t target : {played - 5, played + 2, int64_t{20}})
        expect_seek(show, got, whole, target, 40, "after short slices, to frame " + std::to_string(target));
    show_destroy(show);
}

TEST(SeekAhead, ARunFromALaterSceneStillBeginsThere) {
    const Watched& whole = whole_show(vorlan_alt_constants);
    MachineOptions options = options_with({});
    options.stretch = ShowStretch{8, 19};
    Show* show = show_create(vorlan_alt_constants, options);
    show_index_ahead(show, 0);
    show_index_ahead(show, 20'000'000);
    const Frame* f = show_next_frame(show);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->scene, 8);
    const auto first_of_s8 = std::find_if(whole.frames.begin(), whole.frames.end(), [](const Print& p) { return p.scene == 8; });
    EXPECT_TRUE(print_of(*f) == *first_of_s8);
    show_destroy(show);
}

}  // namespace

namespace {

// A checkpoint carried out of a run holds only where it was made: another run's
// state stands elsewhere. Carried back into its own run it is passed over
// until tried, then holds and gives the whole show's frames; a key of the run
// before its moment refuses it.
TEST(SeekCarried, ACheckpointHoldsOnlyInARunWhoseStateStandsWhereItWasMade) {
    if (!show_keeps_checkpoints()) GTEST_SKIP() << "this build keeps no checkpoints (show_keeps_checkpoints)";
    const Constants& set = vorlan_alt_constants;
    const Watched& whole = whole_show(set);
    Watched got;
    Show* show = show_create(set, options_with({}));
    show_observe(show, Observer{watch_event, &got});
    show_seek(show, 0);
    constexpr int64_t at = 20 * 32;  // a checkpoint every 32 frames
    for (int64_t n = 0; n <= at + 40; ++n) ASSERT_NE(show_next_frame(show), nullptr);
    size_t size = 0;
    unsigned char* carried = show_carry_checkpoint(show, at, &size);
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(show_carry_checkpoint(show, at + 1, &size), nullptr) << "no checkpoint there";
    size = 0;
    std::free(show_carry_checkpoint(show, at, &size));

    Show* other = show_create(set, options_with({}));
    EXPECT_FALSE(show_take_checkpoint(other, carried, size)) << "another run's state stands elsewhere";
    show_destroy(other);
    EXPECT_FALSE(show_take_checkpoint(show, carried, size - 1)) << "cut short";
    EXPECT_FALSE(show_take_checkpoint(show, carried, size)) << "its index holds that checkpoint already";

    const auto drop_at = [&](int64_t frame) {
        const int i = seek_index_before(show->index, frame);
        ASSERT_TRUE(i >= 0 && show->index.points[i].frame == frame);
        seek_index_drop(show->index, i);
    };
    drop_at(at);
    ASSERT_TRUE(show_take_checkpoint(show, carried, size));
    const auto untried = [&] { return show->index.points[seek_index_before(show->index, at)].untried; };
    EXPECT_NE(untried(), 0u) << "not tried yet";
    expect_seek(show, got, whole, at + 3, 40, "passing over the checkpoint not tried");
    show_try_checkpoint(show, at + 3);
    EXPECT_EQ(untried(), 0u) << "tried, and it holds";
    expect_seek(show, got, whole, at + 3, 40, "from the checkpoint carried back");

    // Bytes whose frame is not the one their fingerprint names: tried, they
    // go, and the seek computes its way.
    drop_at(at);
    std::vector<unsigned char> wrong(carried, carried + size);
    CarriedHead head;
    std::memcpy(&head, wrong.data(), sizeof head);
    head.next_print ^= 1;
    std::memcpy(wrong.data(), &head, sizeof head);
    ASSERT_TRUE(show_take_checkpoint(show, wrong.data(), wrong.size()));
    show_try_checkpoint(show, at + 3);
    const int after_try = seek_index_before(show->index, at);
    EXPECT_TRUE(after_try < 0 || show->index.points[after_try].frame != at) << "the checkpoint that does not hold is gone";
    expect_seek(show, got, whole, at + 3, 40, "without the checkpoint that does not hold");

    // A key before its moment: the run from there is another one.
    show_seek(show, at - 100);
    ASSERT_NE(show_next_frame(show), nullptr);
    show_press_key(show, (at - 100) * clocks_per_frame);
    EXPECT_FALSE(show_take_checkpoint(show, carried, size)) << "a key before its moment";
    std::free(carried);
    show_destroy(show);
}

}  // namespace

namespace {

// Checkpoints made by worker processes, each from a scene's start, hold in the
// run that takes them; a live key stops the workers and forgets what they made after it.
TEST(SeekWorkers, CheckpointsMadeOnOtherCoresGiveTheWholeShowsFrames) {
    if (!show_keeps_checkpoints()) GTEST_SKIP() << "this build keeps no checkpoints (show_keeps_checkpoints)";
    const Constants& set = vorlan_alt_constants;
    const Watched& whole = whole_show(set);
    Watched got;
    Show* show = show_create(set, options_with({}));
    show_observe(show, Observer{watch_event, &got});
    if (show_index_in_parallel(show, 3) == 0) {
        show_destroy(show);
        GTEST_SKIP() << "no worker processes on this system";
    }
    while (show_index_in_parallel(show, 0) > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The run itself computed nothing: every checkpoint is a worker's, the latest in S19.
    EXPECT_EQ(show->index.frontier, 0);
    ASSERT_GT(show->index.count, 0);
    const auto s19 = std::find_if(whole.frames.begin(), whole.frames.end(), [](const Print& p) { return p.scene == 19; });
    EXPECT_GT(show->index.points[show->index.count - 1].frame, s19->number);
    for (const auto& [frame, what] : targets_of(whole)) expect_seek(show, got, whole, frame, 3, what);
    expect_seek(show, got, whole, s19->number + 40, static_cast<int>(whole.frames.size()), "S19 on to the end");

    // A key: the workers' later checkpoints are of a run without it.
    Show* keyed = show_create(set, options_with({}));
    Watched keyed_got;
    show_observe(keyed, Observer{watch_event, &keyed_got});
    show_index_in_parallel(keyed, 3);
    const Frame* f = show_next_frame(keyed);
    ASSERT_NE(f, nullptr);
    const InputClocks key = f->now;
    show_press_key(keyed, key);
    EXPECT_EQ(show_index_in_parallel(keyed, 0), 0);
    for (int i = 0; i < keyed->index.count; ++i) EXPECT_LE(keyed->index.points[i].now, key);
    const Watched with_key = whole_run(set, {key});  // the key makes the show shorter
    const auto keyed_s19 =
        std::find_if(with_key.frames.begin(), with_key.frames.end(), [](const Print& p) { return p.scene == 19; });
    expect_seek(keyed, keyed_got, with_key, keyed_s19->number + 40, 5, "S19, with the key");
    show_destroy(keyed);
    show_destroy(show);
}

// The words a text screen shows are part of the run's moment: a seek past the
// place they were told still knows them.
TEST(SeekCaption, ASeekKnowsTheWordsShowing) {
    const Watched& whole = whole_show(vorlan_constants);
    for (int scene : {0, 7, 18}) {
        const auto first = std::find_if(whole.frames.begin(), whole.frames.end(), [&](const Print& p) { return p.scene == scene; });
        const int64_t target = first->number + 20;
        Show* played = show_create(vorlan_constants, options_with({}));
        for (int64_t n = 0; n <= target; ++n) show_next_frame(played);
        Show* sought = show_create(vorlan_constants, options_with({}));
        show_seek(sought, target);
        show_next_frame(sought);
        EXPECT_STRNE(show_caption(played), "") << "S" << scene;
        EXPECT_STREQ(show_caption(sought), show_caption(played)) << "S" << scene;
        show_destroy(played);
        show_destroy(sought);
    }
}

}  // namespace
