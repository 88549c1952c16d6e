#include "show/run.h"

#include <cmath>

#include "services/costs.h"
#include "services/keyboard.h"
#include "services/numbers.h"
#include "services/program.h"
#include "services/screen.h"
#include "services/sound.h"
#include "services/speaker.h"
#include "services/trace.h"
#include "show/sequence.h"
#include "show/variables.h"

RunResult run_show(const Constants& set, const RunOptions& options) {
    constants = set;
    vars = ShowVariables{};
    screen_reset();
    sound_reset();
    keyboard_reset();
    keyboard_script(options.keys);
    random_reset();
    show_log_reset();
    speaker_synth_reset();
    costs_set_speed(options.host_pace ? HUGE_VAL : options.speed);  // host: what the host spends
    clock_reset(options.host_pace);
    try {
        run_scenes();
    } catch (const ProgramEnd& end) {
        screen.graphics_mode = false;
        return RunResult{end.status, {}};
    } catch (const RuntimeError& failure) {
        sound_stop_all();
        screen.graphics_mode = false;
        return RunResult{runtime_error_status, "run-time error in " + failure.service + ": " + failure.message};
    }
    return RunResult{0, {}};
}
