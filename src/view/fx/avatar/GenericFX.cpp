/*
 * Shows a given clip once at its natural speed and disposes itself when the frames end; the
 * overload taking an asset name creates the clip and passes it on.
 */
#include "view/fx/avatar/GenericFX.h"

#include "platform/assets/Assets.h"

namespace zolkavra {

std::shared_ptr<GenericFX> GenericFX::create(platform::MovieClipPtr clip, double x, double y, double scale) {
    auto fx = std::make_shared<GenericFX>();
    fx->setClip(std::move(clip));
    fx->putOn(GAME_FX, FX);
    fx->placeAt(x, y);
    fx->setScaleX(scale);
    fx->setScaleY(scale);
    // framesSeconds reads the clip's length, so setClip must come first.
    fx->playFrames(fx->framesSeconds(), platform::Ease::Linear, fn(fx.get(), &GenericFX::dispose));
    return fx;
}

std::shared_ptr<GenericFX> GenericFX::create(const std::string& asset, double x, double y, double scale) {
    return create(platform::Assets::create<platform::MovieClip>(asset), x, y, scale);
}

}  // namespace zolkavra
