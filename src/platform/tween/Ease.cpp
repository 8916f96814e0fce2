/*
 * Turns linear progress into eased progress with closed-form curves, chosen by a switch on the
 * enum. applyEase() settles both ends first, so a formula need not reach 0 or 1 by itself. The
 * in-out curves are made of two halves that meet at 0.5. Nothing is kept between calls.
 */
#include "platform/tween/Ease.h"

#include <cmath>
#include <numbers>

namespace zolkavra::platform {

namespace {
constexpr double BACK = 1.70158;            // about a 10 % overshoot
constexpr double BACK_IN_OUT = BACK * 1.525;
constexpr double ELASTIC = 2 * std::numbers::pi / 3;
constexpr double ELASTIC_IN_OUT = 2 * std::numbers::pi / 4.5;

double expoOut(double t) { return t >= 1 ? 1 : 1 - std::exp2(-10 * t); }
double expoIn(double t) { return t <= 0 ? 0 : std::exp2(10 * t - 10); }
}  // namespace

double applyEase(Ease ease, double t) {
    // Several curves only come near their ends: at 0 the ExpoInOut formula would give exp2(-10) /
    // 2, about 0.0005.
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    switch (ease) {
        case Ease::Default:
        case Ease::Linear: return t;
        case Ease::QuadIn: return t * t;
        case Ease::QuadOut: return 1 - (1 - t) * (1 - t);
        case Ease::QuadInOut: return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
        case Ease::ExpoIn: return expoIn(t);
        case Ease::ExpoOut: return expoOut(t);
        case Ease::ExpoInOut:
            return t < 0.5 ? std::exp2(20 * t - 10) / 2 : (2 - std::exp2(-20 * t + 10)) / 2;
        case Ease::BackIn: return (BACK + 1) * t * t * t - BACK * t * t;
        case Ease::BackOut: {
            // u runs from -1 to 0. At t = 0.5 it is -0.5 and the result is 1 - 0.3377 + 0.4254 =
            // 1.0877, already past the end.
            double u = t - 1;
            return 1 + (BACK + 1) * u * u * u + BACK * u * u;
        }
        case Ease::BackInOut:
            return t < 0.5 ? (std::pow(2 * t, 2) * ((BACK_IN_OUT + 1) * 2 * t - BACK_IN_OUT)) / 2
                           : (std::pow(2 * t - 2, 2) * ((BACK_IN_OUT + 1) * (t * 2 - 2) + BACK_IN_OUT) + 2) / 2;
        case Ease::ElasticIn: return -std::exp2(10 * t - 10) * std::sin((t * 10 - 10.75) * ELASTIC);
        case Ease::ElasticOut: return std::exp2(-10 * t) * std::sin((t * 10 - 0.75) * ELASTIC) + 1;
        case Ease::ElasticInOut:
            return t < 0.5 ? -(std::exp2(20 * t - 10) * std::sin((20 * t - 11.125) * ELASTIC_IN_OUT)) / 2
                           : (std::exp2(-20 * t + 10) * std::sin((20 * t - 11.125) * ELASTIC_IN_OUT)) / 2 + 1;
    }
    // Reached only by a value outside the enumerators, which then moves linearly.
    return t;
}

}  // namespace zolkavra::platform
