#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scenes/tunes.h"
#include "services/program.h"
#include "test_machine.h"

namespace {

constexpr InputClocks period = music_tick_clocks;

struct Started {
    InputClocks at;
    uint8_t kind;
    uint32_t periods;
    uint16_t divisor;
};

// Collects "played" events through the trace.
struct TraceCapture {
    FILE* file = std::tmpfile();
    TraceCapture() { show_log.trace = file; }
    ~TraceCapture() {
        show_log.trace = nullptr;
        std::fclose(file);
    }
    std::vector<Started> played() { return events("played"); }
    std::vector<Started> queued() { return events("queued"); }
    std::vector<Started> events(const char* name) {
        std::fflush(file);
        std::rewind(file);
        std::vector<Started> out;
        char line[256];
        while (std::fgets(line, sizeof line, file)) {
            long long at;
            int kind;
            unsigned divisor, periods;
            char event[16];
            if (std::sscanf(line, "{\"event\":\"%15[a-z]\",\"at\":%lld,\"kind\":%d,\"divisor\":%u,\"periods\":%u", event, &at,
                            &kind, &divisor, &periods) == 5 &&
                std::string(event) == name)
                out.push_back(Started{at, static_cast<uint8_t>(kind), periods, static_cast<uint16_t>(divisor)});
        }
        return out;
    }
};

void run_until_silent() {
    while (sound.player_running) clock_wait_one_tick();
}

}  // namespace

TEST(SoundTone, ForegroundReturnsAtOnceAndTheNextWaitsForTheSilence) {
    fresh_machine();
    InputClocks start = show_now();
    sound_tone(0, 50);
    EXPECT_LT(show_now() - start, period);  // never waits for its own tone
    EXPECT_EQ(sound.periods_left, 1650u);  // and it sounds at once
    EXPECT_EQ(sound.speaker_divisor, silence_divisor);
    InputClocks before = show_now();
    sound_tone(0, 2);
    double waited = static_cast<double>(show_now() - before) / period;
    EXPECT_NEAR(waited, 1650, 2);
    EXPECT_EQ(sound.queue[sound.queue_head].periods, 66u);
}

TEST(SoundTone, DurationsFrequenciesAndRefusals) {
    struct Case {
        int frequency;
        float duration;
        uint32_t periods;  // 0: nothing queued
        uint16_t divisor;
    } cases[] = {
        {0, 50, 1650, 18}, {0, 2, 66, 18}, {440, 1, 33, 2711}, {37, 1, 33, 32248}, {10000, 1, 33, 119},
        {1000, 0.01f, 0, 0},  // 0.22 units round to 0: nothing
        {1000, 0.03f, 1, 1193}, {32767, 65535, 98302, 36},
    };
    for (const Case& c : cases) {
        fresh_machine();
        TraceCapture trace;
        sound.background = true;
        sound_tone(c.frequency, c.duration);
        std::vector<Started> queued = trace.queued();
        if (c.periods == 0) {
            EXPECT_TRUE(queued.empty());
            continue;
        }
        ASSERT_EQ(queued.size(), 1u) << c.frequency;
        EXPECT_EQ(queued[0].periods, c.periods) << c.frequency << " " << c.duration;
        EXPECT_EQ(queued[0].divisor, c.divisor) << c.frequency;
    }
    fresh_machine();
    for (int frequency : {1, 36, -1, 32768}) EXPECT_THROW(sound_tone(frequency, 1), RuntimeError) << frequency;
    EXPECT_THROW(sound_tone(440, -1), RuntimeError);
    EXPECT_THROW(sound_tone(440, 65535.5f), RuntimeError);
}

TEST(PlayMusic, ATuneReturnsWhenItsThirtyEighthEntryStarts) {
    fresh_machine();
    TraceCapture trace;
    play_music(tune_1);
    InputClocks returned = show_now();
    EXPECT_TRUE(sound.background);
    EXPECT_EQ(sound.queue_count, music_queue_entries);  // notes 20 to 38 still queued
    run_until_silent();
    std::vector<Started> played = trace.played();
    ASSERT_EQ(played.size(), 76u);
    for (size_t i = 0; i < played.size(); ++i) EXPECT_EQ(played[i].periods, i % 2 == 0 ? 123u : 16u) << i;
    EXPECT_EQ(played[37].at - played[0].at, 2625 * period);
    EXPECT_GE(returned, played[37].at);
    EXPECT_LT(returned - played[37].at, period);
    // Entries follow each other period for period.
    for (size_t i = 1; i < played.size(); ++i) EXPECT_EQ(played[i].at - played[i - 1].at, played[i - 1].periods * period);
}

TEST(PlayMusic, EachCommandQueuesWhatItShould) {
    struct Entry {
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
        TraceCapture trace;
        play_music(c.text);
        std::vector<Started> got = trace.queued();
        ASSERT_EQ(got.size(), c.entries.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.entries[i].kind) << c.text << " entry " << i;
            EXPECT_EQ(got[i].periods, c.entries[i].periods) << c.text << " entry " << i;
            EXPECT_EQ(got[i].divisor, c.entries[i].divisor) << c.text << " entry " << i;
        }
    }
}

TEST(PlayMusic, RefusesWhatIsNotACommand) {
    for (const char* text : {"T31", "T256", "O7", "MB Z", "MB X", "MB L65", "MB L0", "MB O", "MQ", "MB N85", "MB C#8#"}) {
        fresh_machine();
        EXPECT_THROW(play_music(text), RuntimeError) << text;
    }
}

TEST(PlayMusic, ForegroundWaitsUntilTheQueueIsIdle) {
    fresh_machine();
    InputClocks start = show_now();
    play_music("T255 O2 A A");  // no MB: foreground
    EXPECT_FALSE(sound.background);
    // Idle: one note left waiting, the first one's last period sounding.
    EXPECT_EQ(sound.waiting_notes, 1);
    EXPECT_EQ(sound.periods_left, 1u);
    EXPECT_EQ((show_now() - start) / period, 122);
}

TEST(BackgroundMode, TonesBehindATuneWaitForRoomOneAtATime) {
    fresh_machine();
    play_music(tune_1);
    for (int i = 0; i < 30; ++i) {
        int started_before = sound.queue_count;
        EXPECT_EQ(started_before, music_queue_entries);
        InputClocks before = show_now();
        sound_tone(0, 2);
        EXPECT_GT(show_now(), before);  // waited for the player to take an entry
        EXPECT_EQ(sound.queue_count, music_queue_entries);
        EXPECT_EQ(sound.queue[(sound.queue_head + sound.queue_count - 1) % music_queue_entries].periods, 66u);
    }
}

TEST(EndProgram, DiscardsWhatIsQueuedAndSilencesTheSpeaker) {
    fresh_machine();
    play_music(tune_1);
    ASSERT_TRUE(sound.speaker_on);
    EXPECT_THROW(end_program(), ProgramEnd);
    EXPECT_EQ(sound.queue_count, 0);
    EXPECT_FALSE(sound.player_running);
    EXPECT_FALSE(sound.speaker_on);
    InputClocks later = show_now() + 100 * period;
    while (show_now() < later) clock_wait_one_tick();
    EXPECT_FALSE(sound.speaker_on);
}

TEST(Player, StopsWhenTheQueueRunsDryAndStartsAgain) {
    fresh_machine();
    sound_tone(440, 1);
    run_until_silent();
    EXPECT_FALSE(sound.speaker_on);
    sound_tone(0, 1);
    EXPECT_TRUE(sound.player_running);
    clock_wait_one_tick();
    EXPECT_TRUE(sound.speaker_on);
    EXPECT_EQ(sound.speaker_divisor, silence_divisor);  // silence keeps the speaker on
}
