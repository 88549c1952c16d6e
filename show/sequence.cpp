#include "show/sequence.h"

#include "scenes/circle_chain.h"
#include "scenes/line_figures.h"
#include "scenes/orbits.h"
#include "scenes/sweeps.h"
#include "scenes/text_screens.h"
#include "scenes/tunes.h"
#include "services/costs.h"
#include "services/keyboard.h"
#include "services/program.h"
#include "services/screen.h"
#include "services/snapshot.h"
#include "services/sound.h"
#include "services/trace.h"
#include "show/transition.h"
#include "show/variables.h"

ShowVariables vars;

bool scene_done(float value, float limit) {
    bool time_is_up = value > limit;
    bool key_pressed = key_waiting();  // asked even when time is up: that key is used up here
    charge(cost.key_test);
    return time_is_up || key_pressed;
}

namespace {

constexpr int untimed = -1;

// t <- 0, then: advance t, one whole frame, the end test.
int64_t run_timed(const TimedScene& scene, void (*frame)()) {
    vars.t = 0;
    int64_t frames = 0;
    do {
        vars.t = vars.t + scene.time_step;
        frame();
        ++frames;
    } while (!scene_done(vars.t, scene.limit));
    return frames;
}

void transition_then_snapshot(const char* name) {
    transition();
    snapshot_take(name);
}

void s0() {
    scene_begin(0);
    set_screen_mode(1);
    opening_screen();
    scene_body_done(0);
    sound_tone(0, 50);  // the finished screen stands while this silence runs out
    vars.phase = 8.8f;
    transition_then_snapshot("S0-transition");
    clear_screen();
    scene_end(0, untimed);
}

void s1() {
    scene_begin(1);
    art_screen();
    scene_body_done(1);
    play_music(tune_1);
    transition_then_snapshot("S1-transition");  // phase is still 8.8
    clear_screen();
    scene_end(1, untimed);
}

void s2() {
    scene_begin(2);
    set_colors(2, 1);
    move_cursor(10, 10);
    message_screen();
    scene_body_done(2);
    vars.phase = 11.8f;
    busy_pause();
    play_music(tune_2);
    transition_then_snapshot("S2-transition");  // and S3 draws over what it leaves
    scene_end(2, untimed);
}

void timed_scene(int scene, const TimedScene& constants_of_scene, void (*frame)()) {
    int64_t frames = run_timed(constants_of_scene, frame);
    scene_body_done(scene);
    scene_end(scene, frames);
}

void s3() {
    scene_begin(3);
    timed_scene(3, constants.s3, s3_frame);
}

void s4() {
    scene_begin(4);
    set_colors(2, 1);
    clear_screen();
    greeting_rows();
    draw_line(0, 8, 319, 8, 2);
    draw_line(0, 191, 319, 191, 1);
    timed_scene(4, constants.s4, s4_frame);
}

void untimed_scene(int scene, void (*body)()) {
    body();
    scene_body_done(scene);
    scene_end(scene, untimed);
}

void s5() {
    scene_begin(5);
    untimed_scene(5, s5_wipe);
}

void s6() {
    scene_begin(6);
    play_music(tune_3);
    untimed_scene(6, s6_sweep);
}

void s7() {
    scene_begin(7);
    clear_screen();
    vars.pair_counter = 0;
    set_colors(1);
    logo_rows();
    play_music(tune_4);
    int64_t frames = 0;
    do {
        circle_chain_sweep();
        ++frames;
    } while (!scene_done(vars.pair_counter, constants.s7_pair_limit));
    scene_body_done(7);
    scene_end(7, frames);
}

void s8() {
    scene_begin(8);
    clear_screen();
    credit_rows();
    set_viewport(1, 8, 310, 191, not_given, 1);
    set_colors(2, 1);
    timed_scene(8, constants.s8, s8_frame);
}

void s9() {
    scene_begin(9);
    clear_screen();
    timed_scene(9, constants.s9, s9_frame);
}

void s10() {
    scene_begin(10);
    clear_screen();
    timed_scene(10, constants.s10, s10_frame);
}

void s11() {
    scene_begin(11);
    set_colors(3, 0);
    play_music(tune_1);
    timed_scene(11, constants.s11, s11_frame);
}

void s12() {
    scene_begin(12);
    untimed_scene(12, s12_web);
}

void s13() {
    scene_begin(13);
    set_screen_mode(1);  // already selected: changes nothing, the viewport stays
    untimed_scene(13, s13_net);
}

void s14() {
    scene_begin(14);
    play_music(tune_1);
    clear_screen();
    set_colors(1, 2);
    untimed_scene(14, s14_orbits);
}

void s15() {
    scene_begin(15);
    set_colors(1, 1);
    play_music(tune_1);
    clear_screen();
    untimed_scene(15, s15_orbits);
}

void s16() {
    scene_begin(16);
    untimed_scene(16, block_word_screen);
}

void s17() {
    scene_begin(17);
    untimed_scene(17, random_tone_finale);
}

void s18() {
    scene_begin(18);
    if (constants.s18_clears_first) {
        clear_screen();
        set_colors(0, 0);
    }
    untimed_scene(18, closing_letters);
}

void s19() {
    scene_begin(19);
    timed_scene(19, constants.s19, s19_frame);
}

}  // namespace

void run_scenes() {
    s0();
    s1();
    s2();
    s3();
    s4();
    s5();
    s6();
    s7();
    s8();
    s9();
    s10();
    s11();
    s12();
    s13();
    s14();
    s15();
    s16();
    s17();
    s18();
    s19();
    end_program();
}
