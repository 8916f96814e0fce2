/*
 * Plays a randomly turned clip once in a fixed time, whatever its number of frames, and disposes
 * itself on completion.
 */
#include "view/fx/avatar/SmokeFX.h"

namespace zolkavra {

std::shared_ptr<SmokeFX> SmokeFX::create(double x, double y, double scale) {
    auto fx = std::make_shared<SmokeFX>();
    fx->setClip("mcSmokeFX");
    fx->putOn(GAME_FX, FX);
    fx->placeAt(x, y);
    fx->setScaleX(scale);
    fx->setScaleY(scale);
    fx->setRotation(random() * 360);
    fx->playFrames(SECONDS, platform::Ease::Linear, fn(fx.get(), &SmokeFX::dispose));
    return fx;
}

}  // namespace zolkavra
