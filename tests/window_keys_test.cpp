// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include <cstring>
#include <vector>

#include "presenters/window/window_keys.h"
#include "presenters/window/window_overlay.h"

namespace {

struct KeyCase {
    SDL_Keycode sym;
    SDL_Scancode scancode;
    uint16_t modifiers;
    HostKey expected;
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
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(host_key(c.sym, c.scancode, c.modifiers), c.expected)
            << SDL_GetKeyName(c.sym) << " with modifiers " << c.modifiers;
    for (SDL_Keycode modifier : {SDLK_LSHIFT, SDLK_RCTRL, SDLK_LALT, SDLK_RGUI, SDLK_CAPSLOCK, SDLK_NUMLOCKCLEAR})
        EXPECT_TRUE(is_modifier_key(modifier));
    for (SDL_Keycode key : {SDLK_a, SDLK_SPACE, SDLK_RIGHT, SDLK_F5}) EXPECT_FALSE(is_modifier_key(key));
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
