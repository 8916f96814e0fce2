#pragma once
// A floating points label at a screen point: "+3" for a gain, "-2" for a loss, its frames in
// 1.5 s with a quadratic ease-out; then it goes.
#include <memory>
#include <string>

#include "view/fx/avatar/AvatarFX.h"

namespace zolkavra {

class AddPointFX : public AvatarFX {
public:
    static constexpr double SECONDS = 1.5;
    static std::shared_ptr<AddPointFX> create(int points, double x, double y);
    // "+" and the points for a gain, the points with their sign otherwise.
    static std::string label(int points);
    const char* kind() const override { return "AddPointFX"; }
};

}  // namespace zolkavra
