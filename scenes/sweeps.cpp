#include "scenes/sweeps.h"

#include "scenes/text_screens.h"
#include "services/numbers.h"
#include "services/screen_services.h"
#include "show/state.h"

// The seven sweeps are one family: for every x of a frame, a point of the curve
// at the current time is drawn, then the point of the same x at a time lagging
// behind is plotted in colour 0, wiping the trail's tail. What differs is the
// curve (the table below), the loops and lags (in `constants`) and the drawing colour.
//
// Every formula is written as it reads, left to right, in extended precision:
// `time` is the scene's time (or S6's phase) or the lagged time, which is never
// rounded to single precision. Results are rounded only by the float store X
// or by plot's float parameters.

namespace {

using Formula = Ext (*)(Ext x, Ext time);

constexpr int banded = -1;  // S3 and S19: drawn in vars.band_colour, x kept in the store X

struct Curve {
    Formula x_of;       // x + t and u + x are one sum: the same formula serves both points
    Formula y_of;       // ignores time where the erased point's y is the drawn one's
    int colour;         // pixel value of the drawn point, or banded
    bool reprints_row;  // S6: its text row is printed again after every step
};

Ext s3_x(Ext x, Ext t) { return sine(x + t) * 100 + 160; }
Ext s3_y(Ext x, Ext t) { return tangent(sine(x) * x) * sine(t) * x + 100; }
Ext s6_y(Ext x, Ext) { return sine(x) * cosine(x) * x + 80; }
Ext swinging_x(Ext x, Ext t) { return sine(x + t) * x + 160; }  // S6, S8 to S11
Ext s8_y(Ext x, Ext) { return sine(x) * cosine(x) * x + 100; }
Ext s9_y(Ext x, Ext) { return sine(x) * tangent(x) * 200 + 100; }
Ext s10_y(Ext x, Ext) { return tangent(x) * cosine(x) * 200 + 100; }
Ext s11_y(Ext x, Ext t) { return sine(x) * cosine(x + t) * 200 + 100; }
Ext s19_x(Ext x, Ext t) { return sine(x * 2 + t) * 100 + 160; }
Ext s19_y(Ext x, Ext) { return sine(power(x, 2)) * x * 5 + 100; }

constexpr Curve s3_curve{s3_x, s3_y, banded, false};
constexpr Curve s6_curve{swinging_x, s6_y, 3, true};
constexpr Curve s8_curve{swinging_x, s8_y, 3, false};
constexpr Curve s9_curve{swinging_x, s9_y, 3, false};
constexpr Curve s10_curve{swinging_x, s10_y, 3, false};
constexpr Curve s11_curve{swinging_x, s11_y, 2, false};
constexpr Curve s19_curve{s19_x, s19_y, banded, false};

// One pair step at the current x. The arguments of each plot are evaluated in
// the order written, x before y before the colour, as the show computes them.
inline void pair_step(const Curve& curve, float time, float lag) {
    ShowVariables& vars = show_state().vars;
    const Ext x = vars.x;
    const Ext now = time;
    const Ext lagged = Ext(time) + lag;  // lag is negative; u is never stored
    if (curve.colour == banded) {
        vars.X = to_single(curve.x_of(x, now));
        Ext y = curve.y_of(x, now);
        plot(vars.X, to_single(y), round_int(vars.band_colour));
        vars.X = to_single(curve.x_of(x, lagged));
        y = curve.y_of(x, lagged);
        plot(vars.X, to_single(y), 0);
        // The band: the next drawn point is bright when this erased one lies in 90 < X < 130.
        vars.band_colour = vars.X > 90 && vars.X < 130 ? 15 : 1;
    } else {
        Ext drawn_x = curve.x_of(x, now);
        Ext drawn_y = curve.y_of(x, now);
        plot(to_single(drawn_x), to_single(drawn_y), curve.colour);
        Ext erased_x = curve.x_of(x, lagged);
        Ext erased_y = curve.y_of(x, lagged);
        plot(to_single(erased_x), to_single(erased_y), 0);
    }
    if (curve.reprints_row) reprinted_row();
}

// One sweep of x: the inner loop of a frame (of a pass of v in S6).
inline void sweep(const Curve& curve, const Loop& range, float time, float lag) {
    ShowVariables& vars = show_state().vars;
    for (vars.x = range.from; vars.x <= range.to; vars.x = vars.x + range.step) {
        loop_pass();
        pair_step(curve, time, lag);
    }
}

inline void timed_frame(const Curve& curve, const TimedScene& scene) { sweep(curve, scene.sweep, show_state().vars.t, scene.lag); }

}  // namespace

void s3_frame() { timed_frame(s3_curve, show_state().constants.s3); }
void s8_frame() { timed_frame(s8_curve, show_state().constants.s8); }
void s9_frame() { timed_frame(s9_curve, show_state().constants.s9); }
void s10_frame() { timed_frame(s10_curve, show_state().constants.s10); }
void s11_frame() { timed_frame(s11_curve, show_state().constants.s11); }
void s19_frame() { timed_frame(s19_curve, show_state().constants.s19); }

// S6 has no time and no end test: its phase v takes the place of t.
void s6_sweep() {
    ShowVariables& vars = show_state().vars;
    const Constants& constants = show_state().constants;
    const Loop& phase = constants.s6_phase;
    for (vars.v = phase.from; vars.v <= phase.to; vars.v = vars.v + phase.step) {
        loop_pass();
        sweep(s6_curve, constants.s6_sweep, vars.v, constants.s6_lag);
    }
}
