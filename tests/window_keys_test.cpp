// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "presenters/window/window_keys.h"
#include "presenters/window/window_overlay.h"

namespace {

struct KeyCase {
    SDL_Keycode sym;
    SDL_Scancode scancode;
    uint16_t modifiers;
    HostKey expected;
    bool paused = false;
};

}  // namespace

TEST(HostKeys, TheWindowKeepsItsFewKeysAndPassesEveryOtherToTheShow) {
    const KeyCase cases[] = {
        {SDLK_F1, SDL_SCANCODE_F1, 0, HostKey::help},
        {SDLK_F11, SDL_SCANCODE_F11, 0, HostKey::fullscreen},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, HostKey::fullscreen},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT, HostKey::fullscreen},
        {SDLK_PAUSE, SDL_SCANCODE_PAUSE, 0, HostKey::pause},
        {SDLK_p, SDL_SCANCODE_P, KMOD_LCTRL, HostKey::pause},
        {SDLK_F12, SDL_SCANCODE_F12, 0, HostKey::screenshot},
        {SDLK_q, SDL_SCANCODE_Q, KMOD_RCTRL, HostKey::quit},
        {SDLK_q, SDL_SCANCODE_A, KMOD_LCTRL, HostKey::quit},  // AZERTY: the key labelled Q
        {SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LCTRL, HostKey::volume_down},
        {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, KMOD_LCTRL, HostKey::volume_down},
        {SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LCTRL, HostKey::volume_up},
        {SDLK_PLUS, SDL_SCANCODE_EQUALS, KMOD_LCTRL | KMOD_LSHIFT, HostKey::volume_up},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_RCTRL, HostKey::volume_up},
        {0xDF, SDL_SCANCODE_MINUS, KMOD_LCTRL, HostKey::volume_down},  // German layout: ß where the minus key is
        // the show's: plain letters, Enter, Escape, other function keys, other modifiers
        {SDLK_q, SDL_SCANCODE_Q, 0, HostKey::none},
        {SDLK_p, SDL_SCANCODE_P, 0, HostKey::none},
        {SDLK_q, SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_LALT, HostKey::none},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 0, HostKey::none},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL | KMOD_LALT, HostKey::none},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, HostKey::none},
        {SDLK_F5, SDL_SCANCODE_F5, 0, HostKey::none},
        {SDLK_F12, SDL_SCANCODE_F12, KMOD_LCTRL, HostKey::none},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, 0, HostKey::none},
        {SDLK_x, SDL_SCANCODE_X, KMOD_LALT, HostKey::none},
        {SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, HostKey::none},
        // seeking: the arrows and the page keys are the window's, with any modifier
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 0, HostKey::back},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0, HostKey::forward},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LSHIFT, HostKey::back_fine},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_RSHIFT, HostKey::forward_fine},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LCTRL, HostKey::forward},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 0, HostKey::back, true},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0, HostKey::scene_back},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0, HostKey::scene_next},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_LALT, HostKey::scene_next},
        {SDLK_HOME, SDL_SCANCODE_HOME, 0, HostKey::show_start},
        // the frame steps are the window's only while paused; playing, comma and period are the show's
        {SDLK_COMMA, SDL_SCANCODE_COMMA, 0, HostKey::frame_back, true},
        {SDLK_PERIOD, SDL_SCANCODE_PERIOD, 0, HostKey::frame_next, true},
        {SDLK_COMMA, SDL_SCANCODE_COMMA, KMOD_LSHIFT, HostKey::frame_back, true},  // '<' on a US layout: the same key
        {SDLK_COMMA, SDL_SCANCODE_COMMA, 0, HostKey::none},
        {SDLK_PERIOD, SDL_SCANCODE_PERIOD, 0, HostKey::none},
        {SDLK_PERIOD, SDL_SCANCODE_PERIOD, KMOD_LCTRL, HostKey::none, true},
        // the other keys keep their meaning while paused
        {SDLK_PAUSE, SDL_SCANCODE_PAUSE, 0, HostKey::pause, true},
        {SDLK_a, SDL_SCANCODE_A, 0, HostKey::none, true},
        // Up and Down: the volume, as in web players; End and Space stay the show's
        {SDLK_UP, SDL_SCANCODE_UP, 0, HostKey::volume_up},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, 0, HostKey::volume_down},
        {SDLK_END, SDL_SCANCODE_END, 0, HostKey::none},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, 0, HostKey::none},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(host_key(c.sym, c.scancode, c.modifiers, c.paused), c.expected)
            << SDL_GetKeyName(c.sym) << " with modifiers " << c.modifiers << (c.paused ? ", paused" : "");
    for (HostKey seek : {HostKey::back, HostKey::forward, HostKey::back_fine, HostKey::forward_fine, HostKey::scene_back,
                         HostKey::scene_next, HostKey::show_start, HostKey::frame_back, HostKey::frame_next})
        EXPECT_TRUE(is_seek_key(seek)) << static_cast<int>(seek);
    for (HostKey other : {HostKey::none, HostKey::help, HostKey::pause, HostKey::volume_up, HostKey::quit})
        EXPECT_FALSE(is_seek_key(other)) << static_cast<int>(other);
    for (SDL_Keycode modifier : {SDLK_LSHIFT, SDLK_RCTRL, SDLK_LALT, SDLK_RGUI, SDLK_CAPSLOCK, SDLK_NUMLOCKCLEAR})
        EXPECT_TRUE(is_modifier_key(modifier));
    for (SDL_Keycode key : {SDLK_a, SDLK_SPACE, SDLK_RIGHT, SDLK_F5}) EXPECT_FALSE(is_modifier_key(key));
}

TEST(HostKeys, TheHelpListsEverySeekKey) {
    std::string lines;
    for (const char* line : host_key_lines) lines += std::string(line) + "\n";
    for (const char* key : {"Left", "Right", "Shift", "PgUp", "PgDn", "Home", ", .", "Up", "Down"})
        EXPECT_NE(lines.find(key), std::string::npos) << key;
}

// Frames are 19 912 clocks of 1 193 182 a second (59.92 a second): 5 s is 299.6
// frames, 1 s is 59.92. A seek lands in the frame holding the time 5 s (1 s) away.
TEST(SeekKeys, EachGoesToTheFrameItsRuleNames) {
    // Twenty scenes, one every 100 frames (1.67 s): the second after a start is
    // 59.92 frames, so 60 frames in Page Up goes to this scene's start, 50 to the one before.
    int64_t starts[20];
    for (int scene = 0; scene < 20; ++scene) starts[scene] = scene * 100;
    struct Case {
        HostKey key;
        int64_t from;
        int64_t expected;
        const int64_t* scene_starts;
    };
    const Case cases[] = {
        {HostKey::forward, 1000, 1299, starts},       // 1000 + 299.6
        {HostKey::back, 1000, 700, starts},           // 1000 - 299.6 = 700.4
        {HostKey::forward_fine, 1000, 1059, starts},  // 1000 + 59.92
        {HostKey::back_fine, 1000, 940, starts},      // 1000 - 59.92 = 940.08
        {HostKey::back, 100, 0, starts},              // never before the show's start
        {HostKey::back_fine, 59, 0, starts},
        {HostKey::forward, 0, 299, starts},
        {HostKey::show_start, 1234, 0, starts},
        {HostKey::frame_back, 1000, 999, starts},
        {HostKey::frame_next, 1000, 1001, starts},
        {HostKey::frame_back, 0, 0, starts},
        {HostKey::scene_next, 350, 400, starts},
        {HostKey::scene_next, 400, 500, starts},      // at a start: the next one
        {HostKey::scene_next, 0, 100, starts},
        {HostKey::scene_next, 1950, 1950, starts},    // the last scene: nowhere further
        {HostKey::scene_back, 370, 300, starts},      // 70 frames in: this scene's start
        {HostKey::scene_back, 360, 300, starts},      // 60 frames: just over a second
        {HostKey::scene_back, 350, 200, starts},      // 50 frames: the scene before
        {HostKey::scene_back, 300, 200, starts},
        {HostKey::scene_back, 30, 0, starts},
        {HostKey::scene_next, 350, 350, nullptr},     // no chapters known: the scene keys stay put
        {HostKey::scene_back, 350, 350, nullptr},
        {HostKey::forward, 1000, 1299, nullptr},      // the others need none
    };
    for (const Case& c : cases)
        EXPECT_EQ(seek_target(c.key, c.from, c.scene_starts), c.expected)
            << "key " << static_cast<int>(c.key) << " from frame " << c.from << (c.scene_starts ? "" : " without chapters");
}

TEST(SeekBar, ShowTimeIsMinutesSecondsAndHundredths) {
    struct Case {
        int64_t frame;
        const char* expected;
    };
    const Case cases[] = {
        {0, "0:00.00"},
        {1, "0:00.01"},        // 19 912 clocks: 16.7 ms
        {60, "0:01.00"},       // 1.00128 s
        {3595, "0:59.99"},     // 59.994 s: cut, not rounded
        {3596, "1:00.01"},     // 60.011 s
        {8581, "2:23.20"},     // 143.201 s
        {36000, "10:00.77"},   // 600.773 s
    };
    for (const Case& c : cases) {
        char text[32];
        format_show_time(c.frame, text, sizeof text);
        EXPECT_STREQ(text, c.expected) << "frame " << c.frame;
    }
}

TEST(HostKeys, VolumeKeysMoveTheOneLevelInTensWithinZeroToAHundred) {
    struct Case {
        int percent, direction, expected;
    };
    const Case cases[] = {
        {70, +1, 80}, {70, -1, 60},    // --volume 70: one step up shows 80 %
        {44, +1, 50}, {44, -1, 40},    // the default: to the tens either side
        {95, +1, 100}, {100, +1, 100}, // no further than full
        {5, -1, 0},   {0, -1, 0},      // nor below silence
        {0, +1, 10},  {100, -1, 90},
    };
    for (const Case& c : cases)
        EXPECT_EQ(volume_after_step(c.percent, c.direction), c.expected) << c.percent << " " << c.direction;
    int percent = 100;  // five steps down from full, two up: 50 then 70
    for (int i = 0; i < 5; ++i) percent = volume_after_step(percent, -1);
    EXPECT_EQ(percent, 50);
    percent = volume_after_step(volume_after_step(percent, +1), +1);
    EXPECT_EQ(percent, 70);
}

TEST(Typematic, AHeldKeyRepeatsAfterHalfASecondElevenTimesASecondInShowTime) {
    Typematic t{};
    InputClocks at[16];
    const InputClocks pressed = 1000;
    typematic_press(t, SDL_SCANCODE_A, pressed);
    EXPECT_EQ(typematic_due(t, pressed + timer_hz / 2 - 1, at, 16), 0);  // not before 500 ms
    std::vector<InputClocks> repeats;
    // Frame by frame, as the window asks, for two seconds of show time.
    for (InputClocks now = pressed; now < pressed + 2 * timer_hz; now += frame_clocks) {
        const int n = typematic_due(t, now, at, 16);
        repeats.insert(repeats.end(), at, at + n);
    }
    ASSERT_EQ(repeats.size(), 17u);  // 1.5 s of repeating at 10.9 per second, the first at 0.5 s
    EXPECT_EQ(repeats.front(), pressed + timer_hz / 2);
    for (size_t i = 1; i < repeats.size(); ++i) {
        const double gap = static_cast<double>(repeats[i] - repeats[i - 1]) / timer_hz;
        EXPECT_NEAR(gap, 1 / typematic_rate_hz, 1e-5);
    }
    // No drift: the 10.9th repeat after the first is one second later, to the clock.
    EXPECT_NEAR(static_cast<double>(repeats[11] - repeats[1]) * 10.9 / 10, timer_hz, 1);

    typematic_release(t, SDL_SCANCODE_B);  // another key up: still repeating
    EXPECT_EQ(typematic_due(t, pressed + 3 * timer_hz, at, 16), 11);
    typematic_release(t, SDL_SCANCODE_A);
    EXPECT_EQ(typematic_due(t, pressed + 9 * timer_hz, at, 16), 0);
}

TEST(Typematic, ALongGapGivesAtMostTheCapAndGoesOnFromNow) {
    Typematic t{};
    InputClocks at[4];
    typematic_press(t, SDL_SCANCODE_A, 0);
    EXPECT_EQ(typematic_due(t, 100 * timer_hz, at, 4), 4);  // a host stall: the rest were dropped, not stored up
    EXPECT_EQ(at[0], timer_hz / 2);
    EXPECT_EQ(typematic_due(t, 100 * timer_hz + frame_clocks, at, 4), 0);
}

TEST(Overlay, CardsAndNotesCoverOnlyTheirPanels) {
    static uint8_t solid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    GlyphSource glyph = [](uint8_t) -> const uint8_t* { return solid; };
    static uint32_t image[overlay_width * overlay_height];
    auto alpha = [](int x, int y) { return image[y * overlay_width + x] >> 24; };

    OverlayContent content{};
    EXPECT_TRUE(overlay_content_empty(content));
    std::memset(image, 0xAB, sizeof image);
    overlay_compose(image, content, glyph);
    for (uint32_t pixel : image) ASSERT_EQ(pixel, 0u);  // nothing: the picture alone

    std::strcpy(content.note, "volume 60 %");
    EXPECT_FALSE(overlay_content_empty(content));
    overlay_compose(image, content, glyph);
    EXPECT_EQ(alpha(overlay_width / 2, 10), 0u);                   // the top stays clear
    EXPECT_EQ(alpha(overlay_width / 2, overlay_height / 2), 0u);   // and the middle
    const uint32_t a = alpha(overlay_width / 2, overlay_height - 16);
    EXPECT_GT(a, 0u);  // the note's strip, or its text

    content.paused = true;
    OverlayContent other = content;
    EXPECT_TRUE(overlay_content_same(content, other));
    other.note[0] = '\0';
    EXPECT_FALSE(overlay_content_same(content, other));
    overlay_compose(image, content, glyph);
    const uint32_t middle = alpha(overlay_width / 2, overlay_height / 2);
    EXPECT_GT(middle, 0u);
    EXPECT_EQ(alpha(2, 2), 0u);  // the corners show the picture
}

// The seek bar lies along the bottom: a strip as wide as the show, its scenes
// in blocks as long as they last, the scene on the window lit, a white tick at
// the position.
TEST(SeekBar, TheStripMarksThePositionAndLightsItsScene) {
    static uint8_t solid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    GlyphSource glyph = [](uint8_t) -> const uint8_t* { return solid; };
    static uint32_t image[overlay_width * overlay_height];
    constexpr uint32_t white = 0xFFFFFFFFu, lit = 0xFF55FFFFu;  // the CGA's white and light cyan
    int64_t starts[20];
    for (int scene = 0; scene < 20; ++scene) starts[scene] = scene * 100;  // the show 2000 frames long

    OverlayContent content{};
    content.seek = SeekBar{true, 550, 5, 2000, starts};
    EXPECT_FALSE(overlay_content_empty(content));
    overlay_compose(image, content, glyph);
    auto pixel = [](int x, int y) { return image[y * overlay_width + x]; };
    for (int x = 0; x < overlay_width; ++x) {
        ASSERT_EQ(pixel(x, 10) >> 24, 0u) << x;                   // the top stays clear
        ASSERT_EQ(pixel(x, overlay_height / 2) >> 24, 0u) << x;   // and the middle
    }
    // The strip's row: the one with lit pixels, in the bottom quarter.
    int row = -1;
    for (int y = overlay_height * 3 / 4; y < overlay_height && row < 0; ++y)
        for (int x = 0; x < overlay_width; ++x)
            if (pixel(x, y) == lit) row = y;
    ASSERT_GE(row, 0) << "no lit scene in the strip";
    row += 2;  // inside the strip, clear of its top edge
    auto extent = [&](uint32_t colour, int* first, int* last) {
        *first = -1;
        for (int x = 0; x < overlay_width; ++x)
            if (pixel(x, row) == colour) (*first < 0 ? *first = x : 0), *last = x;
        return *first >= 0;
    };
    int strip_first = overlay_width, strip_last = -1;
    for (int x = 0; x < overlay_width; ++x)
        if (pixel(x, row) >> 24 == 0xFF) strip_first = std::min(strip_first, x), strip_last = std::max(strip_last, x);
    const double width = strip_last - strip_first + 1;
    ASSERT_GT(width, overlay_width / 2);
    int first = 0, last = 0;
    ASSERT_TRUE(extent(lit, &first, &last));
    EXPECT_NEAR((first - strip_first) / width, 500.0 / 2000, 0.01);  // S5: frames 500 to 600
    EXPECT_NEAR((last + 1 - strip_first) / width, 600.0 / 2000, 0.01);
    ASSERT_TRUE(extent(white, &first, &last));
    EXPECT_LE(last - first, 4);  // a tick, not a block
    EXPECT_NEAR(((first + last) / 2.0 - strip_first) / width, 550.0 / 2000, 0.01);

    // Another frame is another bar; a bar gone leaves nothing behind.
    OverlayContent later = content;
    later.seek.frame = 1500;
    later.seek.scene = 15;
    EXPECT_FALSE(overlay_content_same(content, later));
    overlay_compose(image, later, glyph);
    ASSERT_TRUE(extent(white, &first, &last));
    EXPECT_NEAR(((first + last) / 2.0 - strip_first) / width, 1500.0 / 2000, 0.01);
    later.seek.shown = false;
    EXPECT_TRUE(overlay_content_empty(later));
    overlay_compose(image, later, glyph);
    for (uint32_t p : image) ASSERT_EQ(p, 0u);
}
