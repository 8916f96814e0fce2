/*
 * Throws one tinted particle from a start point to a random spot on a ring and calls it back. The
 * tweens begun in start share one random delay, except the turn, which begins at once. A timer
 * event then starts the return, and the end of that tween plays the sound and disposes the effect.
 */
#include "view/fx/match/GeneFX.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "platform/display/ColorTransform.h"
#include "platform/sound/SoundManager.h"
#include "platform/tween/Tween.h"

namespace zolkavra {

using namespace platform;

GeneFX::GeneFX(Key) {}

std::shared_ptr<GeneFX> GeneFX::show(double x, double y, double minRadius, double maxRadius) {
    auto fx = std::make_shared<GeneFX>(Key{});
    fx->start(x, y, minRadius, maxRadius);
    return fx;
}

void GeneFX::start(double x, double y, double minRadius, double maxRadius) {
    setClip("mcGeneFX");
    setName("geneFX");
    if (!putOnLayer(FX)) return;
    origin_ = toLayer(x, y);
    setX(origin_.x);
    setY(origin_.y);
    // Sorting the two radii lets a caller give them in either order.
    const double r = random(std::min(minRadius, maxRadius), std::max(minRadius, maxRadius));
    const double angle = random(0, 2 * std::numbers::pi);
    target_ = {origin_.x + r * std::cos(angle), origin_.y - r * std::sin(angle)};
    // The farther it flies, the bigger it is: r = 100 gives scale 1 and r = 200 gives 1.5.
    const double s = 0.5 + r / 200;
    setScaleX(s);
    setScaleY(s);
    setRotation(random(0, 360));
    delay_ = random(0, MAX_DELAY_SECONDS);
    if (auto drawing = clip()->getChildByName("clip")) {
        ColorTransform tint;
        tint.setColor(static_cast<std::uint32_t>(random() * 0xFFFFFF));
        drawing->setColorTransform(tint);
    }
    setAlpha(0);

    auto self = shared_from_this();
    Tween::to(self, TURN_SECONDS, {.rotation = rotation() + random(300, 900), .ease = Ease::Linear});
    Tween::to(self, FADE_IN_SECONDS, {.alpha = 1, .delay = delay_});
    Tween::to(self, OUT_SECONDS, {.x = target_.x, .y = target_.y, .delay = delay_, .ease = Ease::QuadOut});
    // The timer counts in ms, tweens in seconds: a delay of 0.3 fires this at 2800 ms, just when
    // the outward tween is due to finish.
    Updater::timer().addEventFromNow((OUT_SECONDS + delay_) * 1000, fn(this, &GeneFX::flyBack));
}

void GeneFX::flyBack() {
    Tween::to(shared_from_this(), BACK_SECONDS,
              {.x = origin_.x, .y = origin_.y, .alpha = 0, .ease = Ease::BackIn, .onComplete = fn(this, &GeneFX::end)});
}

void GeneFX::end() {
    SoundManager::play("fx", "popup", POP_VOLUME);
    dispose();
}

void GeneFX::stop() { Updater::timer().clearEvents(fn(this, &GeneFX::flyBack)); }

}  // namespace zolkavra
