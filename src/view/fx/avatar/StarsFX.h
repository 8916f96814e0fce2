#pragma once
// A star burst at a screen point, turned by a random angle and scaled by a random factor
// from 1 to 2, its frames in 0.4 s; then it goes.
#include <memory>

#include "view/fx/avatar/AvatarFX.h"

namespace zolkavra {

class StarsFX : public AvatarFX {
public:
    static constexpr double SECONDS = 0.4;
    static std::shared_ptr<StarsFX> create(double x, double y);
    const char* kind() const override { return "StarsFX"; }
};

}  // namespace zolkavra
