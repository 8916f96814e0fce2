#pragma once
// A glue splash at a screen point: half transparent, turned by a random angle, growing
// from half its scale s to s (0.6 to 1) in 0.4 s, with the sound "glue"; from 6 s on it
// fades out in 1 s, then goes.
#include <memory>

#include "view/fx/avatar/AvatarFX.h"

namespace zolkavra {

class GlueFX : public AvatarFX {
public:
    static constexpr double ALPHA = 0.5;
    static constexpr double GROW_SECONDS = 0.4;
    static constexpr double STAY_MS = 6000;
    static constexpr double FADE_SECONDS = 1;
    static std::shared_ptr<GlueFX> create(double x, double y);
    void dispose() override;
    const char* kind() const override { return "GlueFX"; }

private:
    void fadeOut();
};

}  // namespace zolkavra
