#pragma once
// The explosion over an avatar: mcBoum0FX seven times in ten, else mcBoum2FX from
// evolution 5 on and mcBoum1FX below, at scale x 0.8, its frames at 30 frames a second,
// held on the last until its owner disposes it; a random "bomb" sound.
#include <memory>
#include <string>

#include "view/fx/avatar/AvatarFX.h"

namespace zolkavra {

class BoumFX : public AvatarFX {
public:
    static constexpr double SCALE = 0.8;
    static constexpr double FIRST_CHANCE = 0.7;
    static constexpr int BIG_EVOL = 5;
    static std::shared_ptr<BoumFX> create(double x, double y, double scale = 1, int evol = 0);
    // The clip for a draw of the random source in [0, 1) at an evolution.
    static std::string clipName(double draw, int evol);
    const char* kind() const override { return "BoumFX"; }
};

}  // namespace zolkavra
