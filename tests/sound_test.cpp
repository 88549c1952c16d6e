// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scenes/tunes.h"
#include "services/program.h"
#include "test_machine.h"

namespace {

// Checks what sound_tone, play_music and end_program put into the machine's sound queue, and how
// the player works through it in show time. A test begins with a fresh machine, or with a show of
// its own, gives its commands, and then reads the queue and player state in machine().sound, the
// speaker, or the logged queued and played events. Waiting is measured by comparing show_time()
// before and after a call. Lengths are counted in player periods, of music_tick_clocks each, and
// pitches are compared as timer divisors.
constexpr InputClocks period = music_tick_clocks;

// Show time has to be moved on from here, since the player empties the queue only as ticks pass.
// Returns at once if the player is already stopped.
void run_until_silent() {
    while (machine().sound.player_running) machine_wait_one_tick(machine());
}

// The report must come from `service`, not from some other check on the way.
bool reported_by(const std::string& report, const std::string& service) {
    // With start position 0, rfind can match only at the very beginning, so this is a prefix test.
    // The colon ends the name, so a longer service name with the same beginning does not pass.
    return report.rfind("run-time error in " + service + ": ", 0) == 0;
}

}  // namespace

TEST(SoundTone, ForegroundReturnsAtOnceAndTheNextWaitsForTheSilence) {
    fresh_machine();
    InputClocks start = show_time();
    sound_tone(0, 50);
    EXPECT_LT(show_time() - start, period);  // never waits for its own tone
    // 50 * 33 = 1650 periods. The full count is still left, so the entry has been taken from the
    // queue but no period of it has run off.
    EXPECT_EQ(machine().sound.left.count, 1650u);  // and it sounds at once
    EXPECT_EQ(machine().speaker.divisor.reload, silence_divisor.reload);
    InputClocks before = show_time();
    sound_tone(0, 2);
    // Divided as a double, so that a part of a period counts in the comparison instead of being
    // cut off.
    double waited = static_cast<double>(show_time() - before) / period;
    EXPECT_NEAR(waited, 1650, 2);
    EXPECT_EQ(machine().sound.queue[machine().sound.queue_head].length.count, 66u);
}

TEST(SoundTone, DurationsFrequenciesAndRefusals) {
    struct Case {
        int frequency;
        float duration;
        uint32_t periods;  // 0: nothing queued
        // The timer rate over the frequency, fraction dropped: 1193182 / 440 = 2711.8 gives 2711.
        // Frequency 0 is a pause and takes divisor 18.
        uint16_t divisor;
    } cases[] = {
        {0, 50, 1650, 18}, {0, 2, 66, 18}, {440, 1, 33, 2711}, {37, 1, 33, 32248}, {10000, 1, 33, 119},
        {1000, 0.01f, 0, 0},  // 0.22 units round to 0: nothing
        {1000, 0.03f, 1, 1193}, {32767, 65535, 98302, 36},
    };
    for (const Case& c : cases) {
        fresh_machine();
        // Sets by hand the flag that an MB command in a tune would set.
        machine().sound.background = true;
        sound_tone(c.frequency, c.duration);
        std::vector<ShowEvent> queued = test_events().of(EventKind::queued);
        if (c.periods == 0) {
            EXPECT_TRUE(queued.empty());
            continue;
        }
        // Must stop the test here on a wrong count, because the next lines index queued[0].
        ASSERT_EQ(queued.size(), 1u) << c.frequency;
        EXPECT_EQ(queued[0].entry.length.count, c.periods) << c.frequency << " " << c.duration;
        EXPECT_EQ(queued[0].entry.divisor.reload, c.divisor) << c.frequency;
    }
    fresh_machine();
    // The neighbours of the accepted range: 37 and 32767 pass in the cases above, and so does 0,
    // while 36, 1, 32768 and negative values are refused.
    for (int frequency : {1, 36, -1, 32768}) {
        std::string report = error_report([&] { sound_tone(frequency, 1); });
        EXPECT_TRUE(reported_by(report, "sound_tone")) << frequency << ": " << report;
    }
    for (float duration : {-1.0f, 65535.5f}) {
        std::string report = error_report([&] { sound_tone(440, duration); });
        EXPECT_TRUE(reported_by(report, "sound_tone")) << duration << ": " << report;
    }
}

// The tune makes 38 notes, each a sounding entry and a gap, so 76 entries. When the thirty-eighth
// starts, 38 are still waiting, which is just what the queue holds; that is why play_music can
// return at this point and no sooner.
TEST(PlayMusic, ATuneReturnsWhenItsThirtyEighthEntryStarts) {
    fresh_machine();
    play_music(tune_1);
    InputClocks returned = show_time();
    EXPECT_TRUE(machine().sound.background);
    EXPECT_EQ(machine().sound.queue_count, music_queue_entries);  // notes 20 to 38 still queued
    run_until_silent();
    std::vector<ShowEvent> played = test_events().of(EventKind::played);
    ASSERT_EQ(played.size(), 76u);
    for (size_t i = 0; i < played.size(); ++i) EXPECT_EQ(played[i].entry.length.count, i % 2 == 0 ? 123u : 16u) << i;
    // Entries 0 to 36 come before it: 19 notes of 123 periods and 18 gaps of 16, 2337 + 288 =
    // 2625.
    EXPECT_EQ(played[37].at - played[0].at, 2625 * period);
    EXPECT_GE(returned, played[37].at);
    EXPECT_LT(returned - played[37].at, period);
    // Entries follow each other period for period.
    for (size_t i = 1; i < played.size(); ++i)
        EXPECT_EQ(played[i].at - played[i - 1].at, played[i - 1].entry.length.count * period);
}

// A quarter note lasts u = 24000 / tempo units: 200 at T120, 94 at T255. By default 7/8 of u
// sounds and 1/8 is a gap, each cut to whole units and then multiplied by 1.5 and cut again. At
// T255 that is 82 units, 123 periods, and 11 units, 16 periods. Since both parts are cut
// separately, they can add up to less than the whole note.
TEST(PlayMusic, EachCommandQueuesWhatItShould) {
    struct Entry {
        // 1 for a sounding note, 0 for a pause or the gap after a note.
        uint8_t kind;
        uint32_t periods;
        uint16_t divisor;
    };
    struct Case {
        const char* text;
        std::vector<Entry> entries;
    } cases[] = {
        {"MB T255 O2 A", {{1, 123, 2711}, {0, 16, 18}}},
        {"mb t255 o2 a", {{1, 123, 2711}, {0, 16, 18}}},   // lower case acts as upper case
        {"MB o2 c", {{1, 262, 4554}, {0, 37, 18}}},        // T120: u = 200 units, 175 + 25
        {"MB O1 C D E F G A B", {{1, 262, 9108}, {0, 37, 18}, {1, 262, 8116}, {0, 37, 18}, {1, 262, 7231}, {0, 37, 18},
                                 {1, 262, 6818}, {0, 37, 18}, {1, 262, 6087}, {0, 37, 18}, {1, 262, 5423}, {0, 37, 18},
                                 {1, 262, 4830}, {0, 37, 18}}},
        {"MB O2 A# B- C+", {{1, 262, 2560}, {0, 37, 18}, {1, 262, 2560}, {0, 37, 18}, {1, 262, 4307}, {0, 37, 18}}},
        {"MB O2 A8", {{1, 130, 2711}, {0, 18, 18}}},        // u = 100: 87 + 12 units
        {"MB O2 L8 A", {{1, 130, 2711}, {0, 18, 18}}},
        {"MB O2 A.", {{1, 393, 2711}, {0, 55, 18}}},        // u = 300: 262 + 37 units
        {"MB ML O2 A", {{1, 300, 2711}}},                    // legato: no gap
        {"MB MS O2 A", {{1, 225, 2711}, {0, 75, 18}}},       // staccato: 3/4 sounding
        {"MB MN O2 A", {{1, 262, 2711}, {0, 37, 18}}},
        {"MB P4", {{0, 300, 18}}},
        {"MB N34 N0", {{1, 262, 2711}, {0, 37, 18}, {0, 300, 18}}},
        {"MB O3 < A > > A", {{1, 262, 2711}, {0, 37, 18}, {1, 262, 677}, {0, 37, 18}}},
        {"MB T32 O2 A", {{1, 984, 2711}, {0, 139, 18}}},     // u = 750
    };
    for (const Case& c : cases) {
        fresh_machine();
        play_music(c.text);
        std::vector<ShowEvent> got = test_events().of(EventKind::queued);
        // The counts must agree before the loop below indexes both lists with the same i.
        ASSERT_EQ(got.size(), c.entries.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].entry.kind, c.entries[i].kind) << c.text << " entry " << i;
            EXPECT_EQ(got[i].entry.length.count, c.entries[i].periods) << c.text << " entry " << i;
            EXPECT_EQ(got[i].entry.divisor.reload, c.entries[i].divisor) << c.text << " entry " << i;
        }
    }
}

// Covers values just outside a range (T31, T256, O7, L0, L65, N85), a command without its number,
// unknown letters, and a second sharp after the note's length.
TEST(PlayMusic, RefusesWhatIsNotACommand) {
    for (const char* text : {"T31", "T256", "O7", "MB Z", "MB X", "MB L65", "MB L0", "MB O", "MQ", "MB N85", "MB C#8#"}) {
        fresh_machine();
        std::string report = error_report([&] { play_music(text); });
        EXPECT_TRUE(reported_by(report, "play_music")) << text << ": " << report;
    }
}

TEST(PlayMusic, ForegroundWaitsUntilTheQueueIsIdle) {
    fresh_machine();
    InputClocks start = show_time();
    play_music("T255 O2 A A");  // no MB: foreground
    EXPECT_FALSE(machine().sound.background);
    // Idle: one note left waiting, the first one's last period sounding.
    EXPECT_EQ(machine().sound.waiting_notes, 1);
    EXPECT_EQ(machine().sound.left.count, 1u);
    // The first note is 123 periods long and 1 is left, so 122 have passed.
    EXPECT_EQ((show_time() - start) / period, 122);
}

// tune_1 leaves the machine in background mode with a full queue, so each tone has to wait until
// the player frees one slot, and then fills it again.
TEST(BackgroundMode, TonesBehindATuneWaitForRoomOneAtATime) {
    fresh_machine();
    play_music(tune_1);
    const Sound& sound = machine().sound;
    for (int i = 0; i < 30; ++i) {
        int started_before = sound.queue_count;
        EXPECT_EQ(started_before, music_queue_entries);
        InputClocks before = show_time();
        sound_tone(0, 2);
        EXPECT_GT(show_time(), before);  // waited for the player to take an entry
        EXPECT_EQ(sound.queue_count, music_queue_entries);
        // The queue is a ring: the newest entry lies count - 1 places after the head, wrapped at
        // the array's end. It must be the tone just added, 2 * 33 = 66 periods.
        EXPECT_EQ(sound.queue[(sound.queue_head + sound.queue_count - 1) % music_queue_entries].length.count, 66u);
    }
}

TEST(EndProgram, DiscardsWhatIsQueuedAndSilencesTheSpeaker) {
    // end_program leaves the show's thread of control for good, so it runs as a show's body.
    bool sounding_before_end = false;
    // Stays false only if end_program does not return to the body.
    bool ran_past_end = false;
    std::function<void()> body = [&] {
        play_music(tune_1);
        sounding_before_end = machine().speaker.on;
        end_program();
        ran_past_end = true;
    };
    // A lambda without captures converts to a plain function pointer, so the body travels as the
    // void* argument. The show keeps using that pointer, so body has to outlive the run.
    auto run = [](void* f) { (*static_cast<std::function<void()>*>(f))(); };
    Show* show = show_create_with_body(vorlan_constants, MachineOptions{}, run, &body);
    ASSERT_NE(show, nullptr);
    EventLog log;
    show_observe(show, event_log_observer(&log));
    bool last_frame = false;
    while (const Frame* frame = show_next_frame(show))
        if ((last_frame = frame->last)) break;
    EXPECT_TRUE(sounding_before_end);
    EXPECT_FALSE(ran_past_end);
    EXPECT_TRUE(last_frame);
    ShowOutcome outcome = show_outcome(show);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_STREQ(outcome.report, "");
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().kind, EventKind::show_end);

    Machine& m = show->machine;
    EXPECT_EQ(m.sound.queue_count, 0);
    EXPECT_FALSE(m.sound.player_running);
    EXPECT_FALSE(m.speaker.on);
    // Time going on after the end starts nothing again.
    show_enter(show);
    // Taken before time moves on, so an entry started during the next 100 periods would show as a
    // larger count.
    const size_t played_at_end = log.of(EventKind::played).size();
    InputClocks later = show_time() + 100 * period;
    while (show_time() < later) machine_wait_one_tick(m);
    EXPECT_FALSE(m.speaker.on);
    EXPECT_EQ(log.of(EventKind::played).size(), played_at_end);
    show_destroy(show);
}

// An empty queue stops the player and turns the speaker off, whereas a queued silence is an entry
// like another: it restarts the player and leaves the speaker on, at the silence divisor.
TEST(Player, StopsWhenTheQueueRunsDryAndStartsAgain) {
    fresh_machine();
    sound_tone(440, 1);
    run_until_silent();
    EXPECT_FALSE(machine().speaker.on);
    sound_tone(0, 1);
    EXPECT_TRUE(machine().sound.player_running);
    machine_wait_one_tick(machine());
    EXPECT_TRUE(machine().speaker.on);
    EXPECT_EQ(machine().speaker.divisor.reload, silence_divisor.reload);  // silence keeps the speaker on
}
