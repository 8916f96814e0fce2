#pragma once
// Easing curves: progress 0..1 in, eased progress out (0 at 0 and 1 at 1; back and
// elastic overshoot in between).
#include <cstdint>

namespace zolkavra::platform {

enum class Ease : std::uint8_t {
    Default,  // the engine's default ease (Tween::setDefaultEase)
    Linear,
    QuadIn, QuadOut, QuadInOut,
    ExpoIn, ExpoOut, ExpoInOut,
    BackIn, BackOut, BackInOut,
    ElasticIn, ElasticOut, ElasticInOut,
};

// `ease` must not be Default; it is read as Linear if it is.
double applyEase(Ease ease, double t);

}  // namespace zolkavra::platform
