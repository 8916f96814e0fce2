/*
 * Plays a randomly turned and enlarged clip once in a fixed time, then disposes itself.
 */
#include "view/fx/avatar/StarsFX.h"

namespace zolkavra {

std::shared_ptr<StarsFX> StarsFX::create(double x, double y) {
    auto fx = std::make_shared<StarsFX>();
    fx->setClip("mcStarsFX");
    fx->putOn(GAME_FX, FX);
    fx->placeAt(x, y);
    fx->setRotation(random() * 360);
    // A draw of 0.25 gives scale 1.25 on both axes.
    const double s = 1 + random();
    fx->setScaleX(s);
    fx->setScaleY(s);
    fx->playFrames(SECONDS, platform::Ease::Linear, fn(fx.get(), &StarsFX::dispose));
    return fx;
}

}  // namespace zolkavra
