#pragma once
// One particle of the evolution ceremony (mcGeneFX, its drawing `clip` tinted at random):
// it flies out from a screen point to a random spot on a ring, turning, and comes back
// fading out, then goes with a soft pop.
#include <memory>

#include "view/fx/match/MatchFX.h"

namespace zolkavra {

class GeneFX : public MatchFX {
    struct Key {};

public:
    static constexpr double OUT_SECONDS = 2.5;
    static constexpr double BACK_SECONDS = 0.5;
    static constexpr double FADE_IN_SECONDS = 0.5;
    static constexpr double TURN_SECONDS = 3;
    static constexpr double MAX_DELAY_SECONDS = 0.5;
    static constexpr double POP_VOLUME = 0.2;

    static std::shared_ptr<GeneFX> show(double x, double y, double minRadius = 100, double maxRadius = 200);
    explicit GeneFX(Key);

    // Where it flies to, in layer units, and its delay in seconds.
    platform::Point target() const { return target_; }
    double delay() const { return delay_; }
    // Its whole life in ms.
    double lifetime() const { return (delay_ + OUT_SECONDS + BACK_SECONDS) * 1000; }

    const char* kind() const override { return "GeneFX"; }

protected:
    void stop() override;

private:
    void start(double x, double y, double minRadius, double maxRadius);
    void flyBack();
    void end();

    platform::Point origin_{}, target_{};
    double delay_ = 0;
};

}  // namespace zolkavra
