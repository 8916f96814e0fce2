/*
 * Stages the result banner as a series of timed calls, all counted from start. The sound comes
 * first, then the title at 1 s, the figure's reaction with the subtitle at 2 s, and at 5 s the
 * callback and the fade that leads to dispose. The state string picks the clip's frame, the
 * sounds, the reaction and the text keys, so it must match them. stop cancels whatever part of the
 * series is still to come.
 */
#include "view/fx/match/EndGameFX.h"

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/MemoryTracker.h"
#include "platform/sound/SoundManager.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/game/PlayerAvatar.h"

namespace zolkavra {

using namespace platform;

EndGameFX::EndGameFX(Key) {}

EndGameFX::~EndGameFX() = default;

std::shared_ptr<EndGameFX> EndGameFX::show(const std::string& state, int rank, std::function<void()> callback) {
    auto fx = std::make_shared<EndGameFX>(Key{});
    fx->start(state, rank, std::move(callback));
    return fx;
}

std::string EndGameFX::titleKey(const std::string& state, int rank) {
    // Rank 2 looks for "fx.endgame.rank2.title"; if that has no translation, or an empty one,
    // state "lose" gives "fx.endgame.lose.title".
    const std::string own = "fx.endgame.rank" + std::to_string(rank) + ".title";
    if (I18N::hasTranslation(own) && !I18N::translate(own).empty()) return own;
    return "fx.endgame." + state + ".title";
}

void EndGameFX::start(const std::string& state, int rank, std::function<void()> callback) {
    setClip("mcEndGameFX");
    state_ = state;
    rank_ = rank;
    callback_ = std::move(callback);
    MemoryTracker::track(*this, "EndGameFX");
    setName("endGameFX");
    // Without the layer, no figure is built and no timer is set.
    if (!putOnLayer(FX)) return;
    Screen::attach(this, Screen::MIDDLE_CENTER);
    clip()->gotoAndStop(state_);
    // Both texts stay hidden until showTitle and react fill them in.
    for (const char* name : {"tfTitle", "tf"})
        if (auto tf = clip()->getChild<TextField>(name)) tf->setVisible(false);

    // The local player's look, without an eliminated player's paleness.
    const auto me = Player::me();
    // The figure gets its own Player, so the status can be left out without touching the real one.
    auto look = std::make_shared<Player>();
    look->setEvol(me->evol());
    look->setColor(me->color());
    look->setItem(me->item());
    look->setIsMe(true);
    if (const auto& status = me->status();
        status && (*status == Player::STATUS_FIRST || *status == Player::STATUS_LAST))
        look->setStatus(status);
    figure_ = std::make_shared<PlayerAvatar>(look, FIGURE_SCALE);
    figure_->hidePseudo();
    figure_->setY(FIGURE_Y);
    clip()->addChild(figure_);
    figure_->animate("wait");

    auto self = shared_from_this();
    // The tween runs from START_Y to the current position, so the banner has to be attached to the
    // screen before this.
    Tween::from(self, 1, {.y = START_Y, .ease = Ease::ElasticOut});
    Tween::from(self, 0.5, {.alpha = 0});
    auto& timer = Updater::timer();
    // Every state but "win", "neutral" included, gets the lost sound, half a second later.
    if (state_ == WIN)
        SoundManager::play("fx", "win_game");
    else
        timer.addEventFromNow(LOST_SOUND_MS, fn(this, &EndGameFX::playLost));
    timer.addEventFromNow(TITLE_MS, fn(this, &EndGameFX::showTitle));
    timer.addEventFromNow(REACTION_MS, fn(this, &EndGameFX::react));
    timer.addEventFromNow(END_MS, fn(this, &EndGameFX::end));
}

void EndGameFX::playLost() { SoundManager::play("fx", "lost_game"); }

void EndGameFX::showTitle() {
    if (auto tf = clip()->getChild<TextField>("tfTitle")) {
        TextUtil::setText(tf, titleKey(state_, rank_), Value::array({rank_}), {{"verticalCenter", true}});
        tf->setVisible(true);
    }
}

void EndGameFX::react() {
    if (figure_) {
        if (state_ == WIN) {
            figure_->animate("very_happy");
            SoundManager::playRandom("fx/ypee_1");
        } else {
            figure_->say(state_ == NEUTRAL ? "[happy]" : "[angry]");
        }
    }
    if (auto tf = clip()->getChild<TextField>("tf")) {
        TextUtil::setText(tf, "fx.endgame." + state_ + ".subtitle", Value::array({rank_}), {{"verticalCenter", true}});
        tf->setVisible(true);
    }
}

void EndGameFX::end() {
    // The callback may start what follows the match; the banner fades out either way.
    auto callback = std::move(callback_);
    callback_ = nullptr;
    auto self = shared_from_this();
    Tween::to(self, FADE_OUT_SECONDS, {.alpha = 0, .onComplete = fn(this, &EndGameFX::dispose)});
    if (callback) callback();
}

// The timed calls are bound to this object, so each one set in start has its clearing here; a new
// one needs the same. Stopping before 5 s drops the callback without running it. Resetting figure_
// makes a repeated call harmless.
void EndGameFX::stop() {
    auto& timer = Updater::timer();
    timer.clearEvents(fn(this, &EndGameFX::playLost));
    timer.clearEvents(fn(this, &EndGameFX::showTitle));
    timer.clearEvents(fn(this, &EndGameFX::react));
    timer.clearEvents(fn(this, &EndGameFX::end));
    SoundManager::stop("fx", "win_game");
    SoundManager::stop("fx", "lost_game");
    if (figure_) {
        figure_->dispose();
        figure_.reset();
    }
    callback_ = nullptr;
}

}  // namespace zolkavra
