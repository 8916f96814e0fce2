/*
 * Shows a question's points in a badge and carries it into an avatar. The start fills the badge
 * and queues two sounds and the flight on the timer; the end of the flight's tween disposes the
 * effect. The avatar is held weakly, so a waiting badge does not keep it alive.
 */
#include "view/fx/match/ScoreFX.h"

#include <cstdlib>

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/MemoryTracker.h"
#include "platform/sound/SoundManager.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/game/PlayerAvatar.h"

namespace zolkavra {

using namespace platform;

ScoreFX::ScoreFX(Key) {}

std::shared_ptr<ScoreFX> ScoreFX::show(int points, const std::shared_ptr<PlayerAvatar>& target) {
    auto fx = std::make_shared<ScoreFX>(Key{});
    fx->start(points, target);
    return fx;
}

void ScoreFX::start(int points, const std::shared_ptr<PlayerAvatar>& target) {
    setClip("mcScoreFX");
    points_ = points;
    target_ = target;
    setName("scoreFX");
    if (!target || !putOnLayer(GAME_FX, FX)) return;
    MemoryTracker::track(*this, "ScoreFX");
    Screen::attach(this, Screen::MIDDLE_CENTER);
    // Widened before abs because the lowest int has no positive counterpart: -2147483648 shows as
    // 2147483648. The sign is told by the badge's frame instead.
    const std::string shown = std::to_string(std::abs(static_cast<long long>(points)));
    if (auto badge = clip()->getChild<MovieClip>("clipScore")) {
        badge->gotoAndStop(points < 0 ? 2 : 1);
        if (auto tf = badge->getChild<TextField>("txtScore")) tf->setText(shown);
        if (auto tf = badge->getChild<TextField>("txtLabel"))
            TextUtil::setText(tf, "fx.score.label", Value::array({std::abs(static_cast<long long>(points))}));
    }
    setAlpha(0);
    setScaleX(START_SCALE);
    setScaleY(START_SCALE);
    auto self = shared_from_this();
    // Both entrance tweens wait 0.7 s, so the badge is full size at 1.2 s and the first sound, at
    // 800 ms, falls into its growth.
    Tween::to(self, 0.2, {.alpha = 1, .delay = APPEAR_SECONDS, .ease = Ease::Linear});
    Tween::to(self, 0.5, TweenVars{.delay = APPEAR_SECONDS, .ease = Ease::BackOut}.scale(1));
    auto& timer = Updater::timer();
    timer.addEventFromNow(SOUND_MS, fn(this, &ScoreFX::playScore));
    timer.addEventFromNow(WOOSH_MS, fn(this, &ScoreFX::playWoosh));
    timer.addEventFromNow(FLY_MS, fn(this, &ScoreFX::fly));
}

void ScoreFX::playScore() { SoundManager::play("fx", points_ < 0 ? "score_down" : "score_up"); }

void ScoreFX::playWoosh() { SoundManager::play("fx", "score_woosh", WOOSH_VOLUME); }

void ScoreFX::fly() {
    auto self = shared_from_this();
    auto target = target_.lock();
    // An avatar that is gone or disposed leaves nowhere to fly to, so the badge ends at once.
    if (!target || target->disposed()) {
        dispose();
        return;
    }
    // Where the avatar stands now: it may have walked since the badge came.
    const Point screen = target->screenPosition();
    const Point at = toLayer(screen.x, screen.y);
    Tween::killTweensOf(self);
    Tween::to(self, FLY_SECONDS,
              TweenVars{.x = at.x, .y = at.y, .onComplete = fn(this, &ScoreFX::dispose)}.scale(END_SCALE));
}

// After a full flight these events have already fired; clearing them matters when the badge is
// ended early.
void ScoreFX::stop() {
    auto& timer = Updater::timer();
    timer.clearEvents(fn(this, &ScoreFX::playScore));
    timer.clearEvents(fn(this, &ScoreFX::playWoosh));
    timer.clearEvents(fn(this, &ScoreFX::fly));
}

}  // namespace zolkavra
