/*
 * Places a randomly turned and sized splash, lets a timer start its fade, and disposes it when the
 * fade completes.
 */
#include "view/fx/avatar/GlueFX.h"

#include "classes/SoundLoader.h"
#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "platform/sound/SoundManager.h"
#include "platform/tween/Tween.h"

namespace zolkavra {

using namespace platform;

std::shared_ptr<GlueFX> GlueFX::create(double x, double y) {
    auto fx = std::make_shared<GlueFX>();
    fx->setClip("mcGlueFX");
    fx->putOn(GAME_FX, FX);
    fx->placeAt(x, y);
    fx->setAlpha(ALPHA);
    fx->setRotation(random() * 360);
    // A draw of 0.5 gives s = 0.8, so the splash grows from 0.4 to 0.8.
    const double s = 0.6 + random() * 0.4;
    Tween::fromTo(fx, GROW_SECONDS, TweenVars{}.scale(s / 2), TweenVars{.ease = Ease::QuadOut}.scale(s));
    SoundManager::play(SoundLoader::FX, "glue", 0.6);
    Updater::timer().addEventFromNow(STAY_MS, fn(fx.get(), &GlueFX::fadeOut));
    return fx;
}

void GlueFX::fadeOut() {
    Tween::to(shared_from_this(), FADE_SECONDS, {.alpha = 0, .ease = Ease::Linear, .onComplete = fn(this, &GlueFX::dispose)});
}

void GlueFX::dispose() {
    // The pending fadeOut is bound to this object, so it must be cleared when the splash is
    // disposed early.
    Updater::timer().clearEvents(fn(this, &GlueFX::fadeOut));
    AvatarFX::dispose();
}

}  // namespace zolkavra
