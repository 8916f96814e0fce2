/*
 * Builds an explosion whose frames run once at their natural length; playFrames gets no completion
 * handler, so nothing here takes it off afterwards.
 */
#include "view/fx/avatar/BoumFX.h"

#include "classes/SoundLoader.h"
#include "platform/sound/SoundManager.h"

namespace zolkavra {

std::string BoumFX::clipName(double draw, int evol) {
    // A draw of 0.65 gives mcBoum0FX at any evolution; 0.7 gives mcBoum2FX at evolution 5.
    if (draw < FIRST_CHANCE) return "mcBoum0FX";
    return evol >= BIG_EVOL ? "mcBoum2FX" : "mcBoum1FX";
}

std::shared_ptr<BoumFX> BoumFX::create(double x, double y, double scale, int evol) {
    auto fx = std::make_shared<BoumFX>();
    fx->setClip(clipName(random(), evol));
    fx->putOn(GAME_FX, FX);
    fx->placeAt(x, y);
    fx->setScaleX(scale * SCALE);
    fx->setScaleY(scale * SCALE);
    fx->playFrames(fx->framesSeconds(), platform::Ease::Linear, nullptr);
    platform::SoundManager::playRandom(std::string(SoundLoader::FX) + "/bomb", 0.3);
    return fx;
}

}  // namespace zolkavra
