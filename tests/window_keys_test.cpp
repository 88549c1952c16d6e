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
    Action expected;
    bool paused = false;
};

}  // namespace

TEST(WindowKeys, SdlKeysAskForTheControlsActionsAndEveryOtherGoesToTheShow) {
    const KeyCase cases[] = {
        {SDLK_F1, SDL_SCANCODE_F1, 0, Action::help},
        {SDLK_F11, SDL_SCANCODE_F11, 0, Action::fullscreen},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, Action::fullscreen},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT, Action::fullscreen},
        {SDLK_PAUSE, SDL_SCANCODE_PAUSE, 0, Action::pause},
        {SDLK_p, SDL_SCANCODE_P, KMOD_LCTRL, Action::pause},
        {SDLK_F12, SDL_SCANCODE_F12, 0, Action::screenshot},
        {SDLK_q, SDL_SCANCODE_Q, KMOD_RCTRL, Action::quit},
        {SDLK_q, SDL_SCANCODE_A, KMOD_LCTRL, Action::quit},  // AZERTY: the key labelled Q
        {SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LCTRL, Action::volume_down},
        {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, KMOD_LCTRL, Action::volume_down},
        {SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LCTRL, Action::volume_up},
        {SDLK_PLUS, SDL_SCANCODE_EQUALS, KMOD_LCTRL | KMOD_LSHIFT, Action::volume_up},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_RCTRL, Action::volume_up},
        {0xDF, SDL_SCANCODE_MINUS, KMOD_LCTRL, Action::volume_down},  // German layout: ß where the minus key is
        // the show's: plain letters, Enter, Escape, other function keys, other modifiers
        {SDLK_q, SDL_SCANCODE_Q, 0, Action::none},
        {SDLK_p, SDL_SCANCODE_P, 0, Action::none},
        {SDLK_q, SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_LALT, Action::none},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 0, Action::none},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL | KMOD_LALT, Action::none},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0, Action::none},
        {SDLK_F5, SDL_SCANCODE_F5, 0, Action::none},
        {SDLK_F12, SDL_SCANCODE_F12, KMOD_LCTRL, Action::none},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, 0, Action::none},
        {SDLK_x, SDL_SCANCODE_X, KMOD_LALT, Action::none},
        {SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, Action::none},
        // seeking: the arrows and the page keys are the window's, with any modifier
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 0, Action::back},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0, Action::forward},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LSHIFT, Action::back_fine},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_RSHIFT, Action::forward_fine},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LCTRL, Action::forward},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 0, Action::back, true},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0, Action::scene_back},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0, Action::scene_next},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_LALT, Action::scene_next},
        {SDLK_HOME, SDL_SCANCODE_HOME, 0, Action::show_start},
        // the frame steps are the window's only while paused; playing, comma and period are the show's
        {SDLK_COMMA, SDL_SCANCODE_COMMA, 0, Action::frame_back, true},
        {SDLK_PERIOD, SDL_SCANCODE_PERIOD, 0, Action::frame_next, true},
        {SDLK_COMMA, SDL_SCANCODE_COMMA, KMOD_LSHIFT, Action::frame_back, true},  // '<' on a US layout: the same key
        {SDLK_COMMA, SDL_SCANCODE_COMMA, 0, Action::none},
        {SDLK_PERIOD, SDL_SCANCODE_PERIOD, 0, Action::none},
        {SDLK_PERIOD, SDL_SCANCODE_PERIOD, KMOD_LCTRL, Action::none, true},
        // the other keys keep their meaning while paused
        {SDLK_PAUSE, SDL_SCANCODE_PAUSE, 0, Action::pause, true},
        {SDLK_a, SDL_SCANCODE_A, 0, Action::none, true},
        // Up and Down: the volume, as in web players; End the show's last frame; Space stays the show's
        {SDLK_UP, SDL_SCANCODE_UP, 0, Action::volume_up},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, 0, Action::volume_down},
        {SDLK_END, SDL_SCANCODE_END, 0, Action::show_end},
        {SDLK_m, SDL_SCANCODE_M, KMOD_LCTRL, Action::mute},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, 0, Action::none},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(control_action(window_key(c.sym, c.scancode), window_modifiers(c.modifiers), ControlContext{c.paused, false, false}),
                  c.expected)
            << SDL_GetKeyName(c.sym) << " with modifiers " << c.modifiers << (c.paused ? ", paused" : "");
    // Modifier and lock keys alone put nothing in the PC's keyboard buffer: Alt-Tab away must not end a scene.
    for (SDL_Keycode modifier : {SDLK_LSHIFT, SDLK_RCTRL, SDLK_LALT, SDLK_RGUI, SDLK_CAPSLOCK, SDLK_NUMLOCKCLEAR})
        EXPECT_FALSE(is_show_key(window_key(modifier, 0), 0, ControlContext{})) << SDL_GetKeyName(modifier);
    for (SDL_Keycode key : {SDLK_a, SDLK_SPACE, SDLK_F5, SDLK_TAB, SDLK_ESCAPE})
        EXPECT_TRUE(is_show_key(window_key(key, 0), 0, ControlContext{})) << SDL_GetKeyName(key);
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
