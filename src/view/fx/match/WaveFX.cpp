/*
 * Plays a ripple clip through its frames at an even pace at a given point, then disposes it;
 * without a layer it stops before placing anything.
 */
#include "view/fx/match/WaveFX.h"

#include "platform/tween/Ease.h"

namespace zolkavra {

using namespace platform;

WaveFX::WaveFX(Key) {}

std::shared_ptr<WaveFX> WaveFX::show(double x, double y) {
    auto fx = std::make_shared<WaveFX>(Key{});
    fx->start(x, y);
    return fx;
}

void WaveFX::start(double x, double y) {
    setClip("mcWaveFX");
    setName("waveFX");
    if (!putOnLayer(FX)) return;
    placeAt(x, y);
    playFrames(PLAY_SECONDS, Ease::Linear, fn(this, &WaveFX::dispose));
}

}  // namespace zolkavra
