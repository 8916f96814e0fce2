#pragma once
// The ripple of a tap on a locked answer zone (mcWaveFX), where the finger touched.
#include <memory>

#include "view/fx/match/MatchFX.h"

namespace zolkavra {

class WaveFX : public MatchFX {
    struct Key {};

public:
    static constexpr double PLAY_SECONDS = 0.3;

    // At a point in device pixels of the screen.
    static std::shared_ptr<WaveFX> show(double x, double y);
    explicit WaveFX(Key);

    const char* kind() const override { return "WaveFX"; }

private:
    void start(double x, double y);
};

}  // namespace zolkavra
