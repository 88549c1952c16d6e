#include "show/sequence.h"

#include <cstdio>

#include "scenes/circle_chain.h"
#include "scenes/line_figures.h"
#include "scenes/orbits.h"
#include "scenes/sweeps.h"
#include "scenes/text_screens.h"
#include "scenes/tunes.h"
#include "machine/machine.h"
#include "services/keys.h"
#include "services/program.h"
#include "services/screen_services.h"
#include "services/sound_services.h"
#include "show/transition.h"
#include "show/state.h"

bool scene_done(float value, float limit) {
    const bool time_is_up = value > limit;
    const bool key_pressed = key_waiting();  // asked even when time is up: that key is used up here
    charge(machine().cost.key_test);
    return time_is_up || key_pressed;
}

namespace {

constexpr int untimed = -1;

// One scene's entry in the log book: when it began and the picture its body left.
struct SceneRun {
    int scene;
    InputClocks start;
    uint64_t digest;
};

SceneRun begin(int scene) {
    scene_begin(scene);
    return SceneRun{scene, show_time(), 0};
}

void body_done(SceneRun& run) {
    char name[8];
    std::snprintf(name, sizeof name, "S%d", run.scene);
    run.digest = scene_picture(name);
}

void end(const SceneRun& run, int64_t frames) { scene_end(run.scene, run.start, frames, run.digest); }

// t <- 0, then: advance t, one whole frame, the end test.
int64_t run_timed(const TimedScene& scene, void (*frame)()) {
    ShowVariables& vars = show_state().vars;
    vars.t = 0;
    int64_t frames = 0;
    do {
        vars.t = vars.t + scene.time_step;
        frame();
        ++frames;
    } while (!scene_done(vars.t, scene.limit));
    return frames;
}

void transition_then_picture(const char* name) {
    transition();
    scene_picture(name);
}

void s0() {
    ShowVariables& vars = show_state().vars;
    SceneRun run = begin(0);
    set_screen_mode(1);
    opening_screen();
    body_done(run);
    sound_tone(0, 50);  // the finished screen stands while this silence runs out
    vars.phase = 8.8f;
    transition_then_picture("S0-transition");
    clear_screen();
    end(run, untimed);
}

void s1() {
    SceneRun run = begin(1);
    art_screen();
    body_done(run);
    play_music(tune_1);
    transition_then_picture("S1-transition");  // phase is still 8.8
    clear_screen();
    end(run, untimed);
}

void s2() {
    ShowVariables& vars = show_state().vars;
    SceneRun run = begin(2);
    set_colors(2, 1);
    move_cursor(10, 10);
    message_screen();
    body_done(run);
    vars.phase = 11.8f;
    busy_pause();
    play_music(tune_2);
    transition_then_picture("S2-transition");  // and S3 draws over what it leaves
    end(run, untimed);
}

void timed_scene(SceneRun& run, const TimedScene& constants_of_scene, void (*frame)()) {
    const int64_t frames = run_timed(constants_of_scene, frame);
    body_done(run);
    end(run, frames);
}

void s3() {
    const Constants& constants = show_state().constants;
    SceneRun run = begin(3);
    timed_scene(run, constants.s3, s3_frame);
}

void s4() {
    const Constants& constants = show_state().constants;
    SceneRun run = begin(4);
    set_colors(2, 1);
    clear_screen();
    greeting_rows();
    draw_line(0, 8, 319, 8, 2);
    draw_line(0, 191, 319, 191, 1);
    timed_scene(run, constants.s4, s4_frame);
}

void untimed_scene(SceneRun& run, void (*body)()) {
    body();
    body_done(run);
    end(run, untimed);
}

void s5() {
    SceneRun run = begin(5);
    untimed_scene(run, s5_wipe);
}

void s6() {
    SceneRun run = begin(6);
    play_music(tune_3);
    untimed_scene(run, s6_sweep);
}

void s7() {
    ShowVariables& vars = show_state().vars;
    const Constants& constants = show_state().constants;
    SceneRun run = begin(7);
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
    body_done(run);
    end(run, frames);
}

void s8() {
    const Constants& constants = show_state().constants;
    SceneRun run = begin(8);
    clear_screen();
    credit_rows();
    set_viewport(1, 8, 310, 191, not_given, 1);
    set_colors(2, 1);
    timed_scene(run, constants.s8, s8_frame);
}

void s9() {
    const Constants& constants = show_state().constants;
    SceneRun run = begin(9);
    clear_screen();
    timed_scene(run, constants.s9, s9_frame);
}

void s10() {
    const Constants& constants = show_state().constants;
    SceneRun run = begin(10);
    clear_screen();
    timed_scene(run, constants.s10, s10_frame);
}

void s11() {
    const Constants& constants = show_state().constants;
    SceneRun run = begin(11);
    set_colors(3, 0);
    play_music(tune_1);
    timed_scene(run, constants.s11, s11_frame);
}

void s12() {
    SceneRun run = begin(12);
    untimed_scene(run, s12_web);
}

void s13() {
    SceneRun run = begin(13);
    set_screen_mode(1);  // already selected: changes nothing, the viewport stays
    untimed_scene(run, s13_net);
}

void s14() {
    SceneRun run = begin(14);
    play_music(tune_1);
    clear_screen();
    set_colors(1, 2);
    untimed_scene(run, s14_orbits);
}

void s15() {
    SceneRun run = begin(15);
    set_colors(1, 1);
    play_music(tune_1);
    clear_screen();
    untimed_scene(run, s15_orbits);
}

void s16() {
    SceneRun run = begin(16);
    untimed_scene(run, block_word_screen);
}

void s17() {
    SceneRun run = begin(17);
    untimed_scene(run, random_tone_finale);
}

void s18() {
    const Constants& constants = show_state().constants;
    SceneRun run = begin(18);
    if (constants.s18_clears_first) {
        clear_screen();
        set_colors(0, 0);
    }
    untimed_scene(run, closing_letters);
}

void s19() {
    const Constants& constants = show_state().constants;
    SceneRun run = begin(19);
    timed_scene(run, constants.s19, s19_frame);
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
