#pragma once
// A smoke puff at a screen point and a scale, turned by a random angle, its frames in
// 0.7 s; then it goes.
#include <memory>

#include "view/fx/avatar/AvatarFX.h"

namespace zolkavra {

class SmokeFX : public AvatarFX {
public:
    static constexpr double SECONDS = 0.7;
    static std::shared_ptr<SmokeFX> create(double x, double y, double scale = 1);
    const char* kind() const override { return "SmokeFX"; }
};

}  // namespace zolkavra
