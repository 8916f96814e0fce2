/*
 * Writes the points into a designed clip, places it on its layer and plays its frames once, the
 * end of playback disposing of it.
 */
#include "view/fx/avatar/AddPointFX.h"

#include "platform/text/TextField.h"

namespace zolkavra {

using namespace platform;

// 3 gives "+3", 0 gives "0", and -2 already carries its sign.
std::string AddPointFX::label(int points) { return (points > 0 ? "+" : "") + std::to_string(points); }

std::shared_ptr<AddPointFX> AddPointFX::create(int points, double x, double y) {
    auto fx = std::make_shared<AddPointFX>();
    fx->setClip("mcAddPointFX");
    if (auto text = fx->clip()->getChild<DisplayObjectContainer>("clipText"))
        if (auto tf = text->getChild<TextField>("tf")) tf->setText(label(points));
    fx->putOn(GAME_FX, FX);
    fx->placeAt(x, y);
    fx->playFrames(SECONDS, Ease::QuadOut, fn(fx.get(), &AddPointFX::dispose));
    return fx;
}

}  // namespace zolkavra
