#pragma once
// Any one-shot clip (the clap and the shame of an avatar) at a screen point and a scale,
// its frames at 30 frames a second; then it goes.
#include <memory>
#include <string>

#include "view/fx/avatar/AvatarFX.h"

namespace zolkavra {

class GenericFX : public AvatarFX {
public:
    static std::shared_ptr<GenericFX> create(platform::MovieClipPtr clip, double x, double y, double scale = 1);
    static std::shared_ptr<GenericFX> create(const std::string& asset, double x, double y, double scale = 1);
    const char* kind() const override { return "GenericFX"; }
};

}  // namespace zolkavra
