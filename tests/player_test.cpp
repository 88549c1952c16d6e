// SPDX-License-Identifier: MIT
// The player's rules, as both hosts use them: which key does what, where each
// seek lands, how a moment is written and read, and the player's one state.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player/controls.h"
#include "player/moment.h"
#include "player/player_state.h"
#include "player/run_actions.h"
#include "player/seek_rules.h"
#include "show/show_length.h"
#include "state/constants.h"

namespace {

constexpr ControlContext playing{false, false, false};
constexpr ControlContext paused{true, false, false};
constexpr ControlContext page{false, true, false};
constexpr ControlContext page_paused{true, true, false};
constexpr ControlContext on_scrubber{false, true, true};

TEST(Controls, EachKeyAsksForItsActionAndEveryOtherGoesToTheShow) {
    struct Case {
        Key key;
        uint8_t modifiers;
        ControlContext context;
        Action expected;
    };
    const Case cases[] = {
        {Key::f1, 0, playing, Action::help},
        {Key::f11, 0, playing, Action::fullscreen},
        {Key::enter, alt, page, Action::fullscreen},
        {Key::enter, 0, playing, Action::none},  // Enter alone is the show's
        {Key::pause, 0, playing, Action::pause},
        {Key::pause, ctrl, playing, Action::pause},  // Ctrl+Pause is Break on a PC: pausing is what it asks for
        {Key::letter_p, ctrl, page, Action::pause},
        {Key::letter_p, 0, playing, Action::none},
        {Key::f12, 0, playing, Action::screenshot},
        {Key::f12, 0, page, Action::none},  // the browser's
        {Key::letter_q, ctrl, playing, Action::quit},
        {Key::letter_q, ctrl, page, Action::none},
        {Key::letter_m, ctrl, page, Action::mute},
        {Key::letter_m, ctrl, playing, Action::mute},
        {Key::minus, ctrl, playing, Action::volume_down},
        {Key::equals, ctrl, playing, Action::volume_up},
        {Key::plus, ctrl, page, Action::volume_up},
        {Key::up, 0, playing, Action::volume_up},
        {Key::down, 0, page, Action::volume_down},
        {Key::up, 0, on_scrubber, Action::forward},  // a slider goes on with Up
        {Key::down, 0, on_scrubber, Action::back},
        {Key::left, 0, playing, Action::back},
        {Key::right, 0, page, Action::forward},
        {Key::left, shift, playing, Action::back_fine},
        {Key::right, shift, page, Action::forward_fine},
        {Key::right, ctrl, playing, Action::forward},  // a seek key seeks whatever else is held
        {Key::left, shift | ctrl, playing, Action::back_fine},
        {Key::page_up, 0, page, Action::scene_back},
        {Key::page_down, alt, playing, Action::scene_next},
        {Key::home, 0, playing, Action::show_start},
        {Key::end, 0, page, Action::show_end},
        {Key::end, 0, playing, Action::show_end},
        // the frame steps only while paused; playing, comma and period are the show's
        {Key::comma, 0, paused, Action::frame_back},
        {Key::period, 0, page_paused, Action::frame_next},
        {Key::comma, 0, playing, Action::none},
        {Key::period, ctrl, paused, Action::none},
        {Key::other, 0, playing, Action::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(control_action(c.key, c.modifiers, c.context), c.expected)
            << "key " << int(c.key) << " modifiers " << int(c.modifiers) << (c.context.paused ? " paused" : "")
            << (c.context.in_page ? " in the page" : " in the window");
}

TEST(Controls, TheShowGetsEveryKeyButControlsModifiersAndThePagesFocusKeys) {
    EXPECT_TRUE(is_show_key(Key::other, 0, playing));
    EXPECT_TRUE(is_show_key(Key::other, 0, page));
    EXPECT_TRUE(is_show_key(Key::enter, 0, page));
    EXPECT_TRUE(is_show_key(Key::comma, 0, playing));  // playing: the show's
    EXPECT_TRUE(is_show_key(Key::tab, 0, playing));    // the window has no focus to move
    EXPECT_TRUE(is_show_key(Key::other, ctrl, playing));
    EXPECT_FALSE(is_show_key(Key::tab, 0, page));      // Tab moves the page's focus
    EXPECT_FALSE(is_show_key(Key::other, ctrl, page)); // the browser's shortcuts
    EXPECT_FALSE(is_show_key(Key::modifier, 0, playing));
    EXPECT_FALSE(is_show_key(Key::left, 0, playing));
    EXPECT_FALSE(is_show_key(Key::end, 0, page));
    for (Action seek : {Action::back, Action::forward, Action::back_fine, Action::forward_fine, Action::scene_back,
                        Action::scene_next, Action::show_start, Action::show_end, Action::frame_back, Action::frame_next}) {
        EXPECT_TRUE(is_seek_action(seek)) << int(seek);
        EXPECT_TRUE(action_repeats(seek)) << int(seek);
    }
    for (Action other : {Action::none, Action::help, Action::pause, Action::mute, Action::quit})
        EXPECT_FALSE(is_seek_action(other)) << int(other);
}

TEST(Controls, BrowserKeysAreNamedAsTheTableNamesThem) {
    struct Case {
        const char* key;
        const char* code;
        Key expected;
    };
    const Case cases[] = {
        {"ArrowLeft", "ArrowLeft", Key::left}, {"PageDown", "PageDown", Key::page_down}, {"End", "End", Key::end},
        {"-", "Minus", Key::minus}, {"ß", "Minus", Key::minus},  // German: the key right of 0, by where it is
        {"´", "Equal", Key::equals}, {"+", "NumpadAdd", Key::plus}, {"-", "NumpadSubtract", Key::minus},
        {"P", "KeyP", Key::letter_p}, {"q", "KeyA", Key::letter_q},  // AZERTY: the key labelled Q
        {"Shift", "ShiftLeft", Key::modifier}, {"CapsLock", "CapsLock", Key::modifier},
        {"Tab", "Tab", Key::tab}, {"a", "KeyA", Key::other}, {" ", "Space", Key::other}, {"F5", "F5", Key::other},
    };
    for (const Case& c : cases) EXPECT_EQ(key_from_browser(c.key, c.code), c.expected) << c.key << " " << c.code;
}

TEST(Controls, EveryRowHasKeysAHelpLineAndASentence) {
    ASSERT_GE(control_count, 12);
    std::string all;
    for (int i = 0; i < control_count; ++i) {
        char line[80];
        const int length = control_line(controls[i], line, sizeof line);
        EXPECT_GT(length, 14) << controls[i].keys;
        EXPECT_LE(length, 40) << line;  // the F1 card's width: 40 columns of the show's font
        EXPECT_NE(controls[i].about[0], '\0') << controls[i].keys;
        all += line;
        all += '\n';
    }
    for (const char* key : {"Left", "Shift", "PgUp", "PgDn", "Home", "End", ", .", "Up", "Down", "Ctrl+M", "F12"})
        EXPECT_NE(all.find(key), std::string::npos) << key;
}

// Frames are 19 912 clocks of 1 193 182 a second (59.92 a second): 5 s is 299.6
// frames, 1 s is 59.92. A seek lands in the frame holding the time 5 s (1 s) away.
TEST(SeekRules, EachActionGoesToTheFrameItsRuleNames) {
    // Twenty scenes, one every 100 frames (1.67 s): a second after a start is
    // 59.92 frames, so 60 frames in, Page Up goes to this scene's start, 50 to the one before.
    RunScenes scenes{};
    for (int scene = 0; scene < 20; ++scene) scenes.first_frame[scene] = scene * 100;
    scenes.last_frame = 2050;
    struct Case {
        Action action;
        int64_t from;
        int64_t expected;
    };
    const Case cases[] = {
        {Action::forward, 1000, 1299},       // 1000 + 299.6
        {Action::back, 1000, 700},           // 1000 - 299.6 = 700.4
        {Action::forward_fine, 1000, 1059},  // 1000 + 59.92
        {Action::back_fine, 1000, 940},      // 1000 - 59.92 = 940.08
        {Action::back, 100, 0},              // never before the show's start
        {Action::back_fine, 59, 0},
        {Action::forward, 0, 299},
        {Action::forward, 1900, 2050},       // never after its last frame
        {Action::show_start, 1234, 0},
        {Action::show_end, 1234, 2050},
        {Action::frame_back, 1000, 999},
        {Action::frame_next, 1000, 1001},
        {Action::frame_back, 0, 0},
        {Action::frame_next, 2050, 2050},
        {Action::scene_next, 350, 400},
        {Action::scene_next, 400, 500},      // at a start: the next one
        {Action::scene_next, 0, 100},
        {Action::scene_next, 1950, 2050},    // the last scene: its last frame
        {Action::scene_back, 370, 300},      // 70 frames in: this scene's start
        {Action::scene_back, 360, 300},      // 60 frames: just over a second
        {Action::scene_back, 359, 200},      // 59 frames: just under, the scene before
        {Action::scene_back, 300, 200},
        {Action::scene_back, 130, 0},
        {Action::scene_back, 30, 0},
    };
    for (const Case& c : cases) {
        const SeekTarget target = seek_target(c.action, c.from, scenes);
        EXPECT_EQ(target.frame, c.expected) << "action " << int(c.action) << " from frame " << c.from;
        EXPECT_EQ(target.scene, -1);
    }
}

TEST(SeekRules, ANextSceneThisRunHasNotReachedIsAScenesStartToFind) {
    RunScenes scenes{};
    for (int scene = 0; scene < 20; ++scene) scenes.first_frame[scene] = scene <= 3 ? scene * 100 : -1;
    scenes.last_frame = 5000;
    const SeekTarget next = seek_target(Action::scene_next, 350, scenes);
    EXPECT_EQ(next.frame, -1);
    EXPECT_EQ(next.scene, 4);
    EXPECT_EQ(seek_target(Action::scene_next, 250, scenes).frame, 300);
    EXPECT_EQ(scene_of_frame(scenes, 399), 3);
}

// The scenes of a run with keys: a key during S2 ends S3 after its first frame,
// so S4 begins where the run with the key puts it, not where a run without keys does.
TEST(SeekRules, TheScenesAreThisRunsKeysIncluded) {
    MachineOptions options;
    const InputClocks key = 30 * timer_hz;  // in S2 (its message screen), S3's first test takes it
    options.keys = &key;
    options.key_count = 1;
    Show* with_key = show_create(vorlan_alt_constants, options);
    Show* without = show_create(vorlan_alt_constants, MachineOptions{});
    ASSERT_TRUE(with_key && without);
    int64_t s4_with = -1, s4_without = -1;
    while (const Frame* f = show_next_frame(with_key)) if (f->scene == 4 || f->last) break;
    while (const Frame* f = show_next_frame(without)) if (f->scene == 4 || f->last) break;
    s4_with = run_scenes_of(with_key).first_frame[4];
    s4_without = run_scenes_of(without).first_frame[4];
    EXPECT_GT(s4_with, 0);
    EXPECT_LT(s4_with, s4_without);  // S3 ran one frame of its hundred
    EXPECT_EQ(s4_without, run_scenes_of(without).first_frame[4]);
    EXPECT_EQ(run_scenes_of(with_key).first_frame[5], -1);  // not reached yet
    show_destroy(with_key);
    show_destroy(without);
}

// A seek to a scene this run has not reached lands on that scene's first frame
// in this run, and the frames from there are the whole run's.
TEST(SeekRules, ASceneSeekLandsOnTheScenesFirstFrameInThisRun) {
    MachineOptions options;
    const InputClocks key = 30 * timer_hz;
    options.keys = &key;
    options.key_count = 1;
    Show* whole = show_create(vorlan_alt_constants, options);
    Show* sought = show_create(vorlan_alt_constants, options);
    ASSERT_TRUE(whole && sought);
    int64_t first_s4 = -1;
    uint64_t digest = 0;
    while (const Frame* f = show_next_frame(whole)) {
        if (f->scene == 4) {
            first_s4 = f->number;
            digest = picture_digest(f->pixels);
            break;
        }
    }
    const Frame* early = show_next_frame(sought);
    ASSERT_TRUE(early);
    show_seek_scene(sought, 4, early->number);
    const Frame* landed = show_next_frame(sought);
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->number, first_s4);
    EXPECT_EQ(landed->scene, 4);
    EXPECT_EQ(picture_digest(landed->pixels), digest);
    EXPECT_EQ(run_scenes_of(sought).first_frame[4], first_s4);
    show_destroy(whole);
    show_destroy(sought);
}

Action action_named(const std::string& name) {
    for (int a = 0; a < action_count; ++a)
        if (name == action_name(static_cast<Action>(a))) return static_cast<Action>(a);
    return Action::none;
}

// The table the window's and the page's checks also run (tests/data/seek_cases.tsv,
// worked out from the rules apart from this code): from each frame of a run, each
// action lands where the table says, scene starts this run has not reached included.
TEST(SeekRules, TheSharedTableOfCasesLandsWhereTheRulesSay) {
    std::ifstream file(VORLAN_SOURCE_DIR "/tests/data/seek_cases.tsv");
    ASSERT_TRUE(file) << "tests/data/seek_cases.tsv";
    Show* shows[2] = {show_create(vorlan_constants, MachineOptions{}), show_create(vorlan_alt_constants, MachineOptions{})};
    ASSERT_TRUE(shows[0] && shows[1]);
    int count = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string program, action;
        int64_t frame = 0, expected = 0;
        fields >> program >> frame >> action >> expected;
        Show* show = shows[program == "vorlan-alt" ? 1 : 0];
        show_seek(show, frame);
        const Frame* shown = show_next_frame(show);
        ASSERT_TRUE(shown) << line;
        ASSERT_EQ(shown->number, frame) << line;
        run_seek(show, seek_target(action_named(action), frame, run_scenes_of(show)), frame);
        const Frame* landed = show_next_frame(show);
        ASSERT_TRUE(landed) << line;
        EXPECT_EQ(landed->number, expected) << line;
        ++count;
    }
    EXPECT_GE(count, 50);
    show_destroy(shows[0]);
    show_destroy(shows[1]);
}

TEST(Moments, OneGrammarForScenesTimesAndFrames) {
    struct Case {
        const char* text;
        bool valid;
        bool scene;
        int64_t number;
    };
    // A time is the frame holding its clock: 143.25 s is 170 923 321.5 clocks, frame 8583.9.
    const Case cases[] = {
        {"S8", true, true, 8}, {"s19", true, true, 19}, {"S0", true, true, 0},
        {"S20", false, false, 0}, {"S08", false, false, 0}, {"S", false, false, 0}, {"S-1", false, false, 0},
        {"f8391", true, false, 8391}, {"f0", true, false, 0}, {"f", false, false, 0}, {"f-3", false, false, 0},
        {"143.25", true, false, 8583}, {"143", true, false, 8568}, {"143.", true, false, 8568},  // 170 843 026 clocks: 8568.0
        {"2:23.25", true, false, 8583}, {"2:23", true, false, 8568}, {"0:00", true, false, 0},
        {"1:02:03", true, false, 223092},      // 3723 s: 4 442 216 586 clocks, frame 223 092.8
        {"200", true, false, 11984},           // 238 636 400 clocks / 19 912 = 11 984.6
        {"0", true, false, 0},
        {"2:3", false, false, 0}, {"2:60", false, false, 0}, {"1:60:00", false, false, 0}, {"1:2:03", false, false, 0},
        {".5", true, false, 29}, {".", false, false, 0}, {"1e2", false, false, 0},  // 596 591 clocks: frame 29.96 {"-1", false, false, 0}, {"", false, false, 0},
        {"soon", false, false, 0}, {" 12", false, false, 0}, {"2000000", false, false, 0},  // after any show
    };
    for (const Case& c : cases) {
        Moment moment{};
        EXPECT_EQ(parse_moment(c.text, &moment), c.valid) << '"' << c.text << '"';
        if (!c.valid) continue;
        EXPECT_EQ(moment.scene, c.scene) << c.text;
        EXPECT_EQ(moment.number, c.number) << c.text;
    }
}

TEST(Moments, ATimeTextReadsBackToItsFrame) {
    struct Case {
        int64_t frame;
        const char* expected;
    };
    const Case cases[] = {
        {0, "0:00.00"},
        {1, "0:00.02"},        // starts at 16.688 ms: the first hundredth inside it is 0.02
        {60, "0:01.01"},       // starts at 1.00128 s
        {8583, "2:23.24"},     // starts at 143.2344 s
        {3596, "1:00.02"},     // 60.0106 s
        {215700, "59:59.64"},  // 3599.634 s
        {216000, "1:00:04.65"},  // 3604.640 s: hours from an hour on
    };
    for (const Case& c : cases) EXPECT_EQ(moment_text(c.frame), c.expected) << "frame " << c.frame;
    // Every frame of a long show, typed back, is the same frame.
    for (int64_t frame = 0; frame < 40000; ++frame) {
        Moment back{};
        ASSERT_TRUE(parse_moment(moment_text(frame), &back)) << frame;
        ASSERT_EQ(back.number, frame) << moment_text(frame);
        ASSERT_TRUE(parse_moment(moment_seconds_text(frame), &back)) << frame;
        ASSERT_EQ(back.number, frame) << moment_seconds_text(frame);
    }
}

TEST(Moments, ABadValueIsNamedShortAndPrintable) {
    const std::string long_value(10000, '9');
    const std::string message = moment_refusal("?t", long_value + "x");
    EXPECT_LT(message.size(), 300u);
    EXPECT_EQ(message.rfind("?t: \"", 0), 0u) << message;
    EXPECT_NE(message.find("is not a scene (S0 to S19)"), std::string::npos) << message;
    EXPECT_EQ(moment_refusal("--start", "a\x1b[2Jb").find('\x1b'), std::string::npos);
}

std::string told(Player& p) {
    PlayerEvent events[player_event_room];
    const int n = player_take_events(p, events, player_event_room);
    std::string names;
    for (int i = 0; i < n; ++i) {
        if (!names.empty()) names += ' ';
        names += player_event_name(events[i].kind);
        if (events[i].kind == PlayerEventKind::scene) names += std::to_string(events[i].scene);
        if (events[i].kind == PlayerEventKind::seek) names += ":" + std::to_string(events[i].from) + ">" + std::to_string(events[i].to);
    }
    return names;
}

TEST(PlayerState, TheEventsFollowTheState) {
    Player p = player_new();
    EXPECT_EQ(player_status_text(p), "Loading\u2026");
    EXPECT_FALSE(player_play(p));  // nothing to play yet
    player_loaded(p);
    EXPECT_EQ(p.state, PlayerState::ready);
    EXPECT_TRUE(player_play(p));
    EXPECT_EQ(told(p), "play");  // the first start too
    player_frame_shown(p, 0, 0, false);
    player_frame_shown(p, 1, 0, false);
    EXPECT_EQ(told(p), "scene0");  // once per scene entered
    EXPECT_EQ(player_status_text(p), "S0, playing");
    player_toggle_pause(p);
    EXPECT_EQ(p.state, PlayerState::paused);
    EXPECT_EQ(player_card(p), PlayerCard::paused);
    EXPECT_EQ(player_status_text(p), "S0, paused");
    // Paused, three scene seeks: the status names where it goes, then where it is.
    player_seek_begins(p, SeekTarget{300, -1});
    EXPECT_EQ(player_card(p), PlayerCard::going);  // one card at a time
    EXPECT_EQ(player_status_text(p), "Going to " + moment_text(300) + "\u2026");
    EXPECT_EQ(player_position(p), 300);
    player_frame_shown(p, 300, 3, false);
    EXPECT_EQ(told(p), "pause seek:1>300 scene3");
    EXPECT_EQ(p.state, PlayerState::paused);  // a seek keeps the pause
    EXPECT_EQ(player_status_text(p), "S3, paused");
    EXPECT_EQ(told(p), "");
    player_seek_begins(p, SeekTarget{-1, 5});
    EXPECT_EQ(player_status_text(p), "Going to S5\u2026");
    player_play(p);  // asked to play while on the way: it plays from there
    player_frame_shown(p, 480, 5, false);
    EXPECT_EQ(told(p), "play seek:300>480 scene5");
    EXPECT_EQ(p.state, PlayerState::playing);
    player_frame_shown(p, 2000, 19, true);
    EXPECT_EQ(told(p), "scene19 ended");
    EXPECT_EQ(player_status_text(p), "The end.");
    EXPECT_FALSE(player_pause(p));  // nothing to pause at the end
    EXPECT_TRUE(player_play(p));    // from the end: starts again
    EXPECT_EQ(told(p), "play");
}

TEST(PlayerState, AHiddenPageSaysWhyItPaused) {
    Player p = player_new();
    player_loaded(p);
    player_play(p);
    player_frame_shown(p, 10, 0, false);
    EXPECT_TRUE(player_pause(p, true));
    EXPECT_EQ(player_status_text(p), "S0, paused (page hidden)");
    player_play(p);
    EXPECT_EQ(player_status_text(p), "S0, playing");
}

}  // namespace

namespace {

// S3 of vorlan-alt is timed: a key shown during it ends it after the frame it falls in.
// Frames made ahead of the one shown are made again with the key, and the run is the
// one a --keys script with that key gives, frame for frame.
TEST(ShowKeys, AKeyCountsFromThePictureShownHoweverFarAheadTheRunIs) {
    const int64_t s3 = scene_starts_at_1.vorlan_alt.at[3] / frame_clocks;
    const int64_t shown = s3 + 20, made_ahead = 15;
    for (int presses : {1, 2}) {
        Show* live = show_create(vorlan_alt_constants, MachineOptions{});
        ASSERT_TRUE(live);
        show_seek(live, shown + made_ahead);
        ASSERT_TRUE(show_next_frame(live));
        // Each press finds frames made ahead of the picture (the host went on making
        // them after the first): the second's way back keeps the first.
        for (int i = 0; i < presses; ++i) {
            EXPECT_TRUE(run_press_show_key(live, shown)) << "press " << i;
            if (i + 1 < presses)
                for (int n = 0; n < made_ahead; ++n) ASSERT_TRUE(show_next_frame(live));
        }

        std::vector<InputClocks> keys(static_cast<size_t>(presses), (shown + 1) * frame_clocks);
        MachineOptions scripted;
        scripted.keys = keys.data();
        scripted.key_count = presses;
        Show* whole = show_create(vorlan_alt_constants, scripted);
        ASSERT_TRUE(whole);
        show_seek(whole, shown + 1);
        for (int n = 0; n < 400; ++n) {
            const Frame* a = show_next_frame(live);
            const Frame* b = show_next_frame(whole);
            ASSERT_TRUE(a && b);
            ASSERT_EQ(a->number, b->number);
            ASSERT_EQ(a->scene, b->scene) << "frame " << a->number;
            ASSERT_EQ(picture_digest(a->pixels), picture_digest(b->pixels)) << "frame " << a->number;
            ASSERT_EQ(a->keys_waiting, b->keys_waiting) << "frame " << a->number;
            if (a->last) break;
        }
        // The key ended S3 in the frame after the one shown, not 100 frames on.
        EXPECT_LT(run_scenes_of(live).first_frame[4], s3 + 100) << presses;
        const InputClocks* held = nullptr;
        EXPECT_EQ(show_keys(live, &held), presses);
        show_destroy(live);
        show_destroy(whole);
    }
}

}  // namespace
