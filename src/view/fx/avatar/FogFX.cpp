/*
 * Keeps a looping clip over a target by copying its position on each Updater call. The target is
 * held weakly: its events or its disappearance end the fog, but the fog doesn't prolong its life.
 * A "nofog" event leads through a fade to dispose, while the other endings call dispose directly.
 */
#include "view/fx/avatar/FogFX.h"

#include "foundation/timer/Updater.h"
#include "foundation/utils/MemoryTracker.h"
#include "platform/tween/Tween.h"

namespace zolkavra {

using namespace platform;

std::shared_ptr<FogFX> FogFX::create(const DisplayObjectPtr& target) {
    auto fx = std::make_shared<FogFX>();
    MemoryTracker::track(*fx, "fx_fog");
    fx->setClip("mcFogFX");
    fx->clip()->play();  // its frames loop by themselves
    fx->target_ = target;
    fx->putOn(GAME_FX, FX);
    fx->follow();
    if (target) {
        target->addEventListener(NOFOG, fn(fx.get(), &FogFX::onNoFog));
        target->addEventListener(TARGET_GONE, fn(fx.get(), &FogFX::onTargetGone));
    }
    Updater::addListener(fn(fx.get(), &FogFX::follow));
    Tween::from(fx, FADE_SECONDS, {.alpha = 0, .ease = Ease::Linear});
    return fx;
}

void FogFX::follow() {
    auto target = target_.lock();
    if (!target) {
        dispose();
        return;
    }
    const Point p = unitsOf(*target);
    setX(p.x);
    setY(p.y);
}

void FogFX::onNoFog(Event&) {
    // Listening stops first, so a second "nofog" can't restart the fade. follow stays registered,
    // so the fog still moves with the target while fading.
    stopListening();
    auto self = shared_from_this();
    // The fade-in may still be running and would pull alpha the other way.
    Tween::killTweensOf(self);
    Tween::to(self, FADE_SECONDS, {.alpha = 0, .ease = Ease::Linear, .onComplete = fn(this, &FogFX::dispose)});
}

void FogFX::onTargetGone(Event&) { dispose(); }

void FogFX::stopListening() {
    if (auto target = target_.lock()) {
        target->removeEventListener(NOFOG, fn(this, &FogFX::onNoFog));
        target->removeEventListener(TARGET_GONE, fn(this, &FogFX::onTargetGone));
    }
}

void FogFX::dispose() {
    if (disposed()) return;
    Updater::removeListener(fn(this, &FogFX::follow));
    stopListening();
    target_.reset();
    AvatarFX::dispose();
}

}  // namespace zolkavra
