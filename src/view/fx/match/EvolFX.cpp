/*
 * Plays the evolution scene with a figure of its own, driven by timers set together in start. The
 * figure is built with the player's current evolution, ghosted while particles appear, then given
 * the maximum evolution before it is shown again, so the change happens out of sight. At the end
 * the completion callback runs first and the fade follows, unless the callback has disposed the
 * scene. stop clears the timers and gives up the figure and the callback.
 */
#include "view/fx/match/EvolFX.h"

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/MemoryTracker.h"
#include "platform/sound/SoundManager.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"
#include "view/fx/match/GeneFX.h"
#include "view/game/PlayerAvatar.h"

namespace zolkavra {

using namespace platform;

EvolFX::EvolFX(Key) {}

EvolFX::~EvolFX() = default;

std::shared_ptr<EvolFX> EvolFX::show(std::function<void()> onComplete) {
    auto fx = std::make_shared<EvolFX>(Key{});
    fx->start(std::move(onComplete));
    return fx;
}

void EvolFX::start(std::function<void()> onComplete) {
    setClip("mcEvolFX");
    onComplete_ = std::move(onComplete);
    MemoryTracker::track(*this, "EvolFX");
    setName("evolFX");
    // Without the "popup" layer the scene is not set up, and no timers are started.
    if (!putOnLayer("popup")) return;
    Screen::attach(this, Screen::TOP_LEFT);
    if (auto bg = clip()->getChildByName("bg")) Screen::fillBest(bg);
    for (const char* name : {"spirale", "container_avatar"})
        if (auto part = clip()->getChildByName(name)) Screen::attach(part, Screen::MIDDLE_CENTER);
    auto title = clip()->getChild<MovieClip>("title");
    if (title) {
        Screen::attach(title, Screen::MIDDLE_CENTER, 0, -TITLE_ABOVE);
        if (auto tf = title->getChild<TextField>("tf"))
            TextUtil::setText(tf, "fx.evol.title", nullptr, {{"verticalCenter", true}});
        title->setVisible(false);
    }

    const auto me = Player::me();
    // A separate Player carries only colour and evolution; comeBack can then raise the evolution
    // on the figure without writing to the local player.
    auto look = std::make_shared<Player>();
    look->setColor(me->color());
    look->setEvol(me->evol());
    figure_ = std::make_shared<PlayerAvatar>(look, FIGURE_SCALE);
    figure_->setX(FIGURE_START_X);
    if (auto holder = clip()->getChild<MovieClip>("container_avatar")) holder->addChild(figure_);
    figure_->hidePseudo();
    // The arrival handler is added before moveTo starts the walk, so the arrival can't be missed.
    figure_->targetReached().add(fn(this, &EvolFX::arrived));
    figure_->moveTo(1, 0, 1.0, false);

    // The delays all count from now, not from one another: title at 1 s, vanishing at 3 s, return
    // at 6.5 s, joy at 7.5 s and end at 9.5 s.
    auto& timer = Updater::timer();
    timer.addEventFromNow(TITLE_MS, fn(this, &EvolFX::showTitle));
    timer.addEventFromNow(VANISH_MS, fn(this, &EvolFX::vanish));
    timer.addEventFromNow(RETURN_MS, fn(this, &EvolFX::comeBack));
    timer.addEventFromNow(JOY_MS, fn(this, &EvolFX::rejoice));
    timer.addEventFromNow(END_MS, fn(this, &EvolFX::end));
}

// The figure has no pseudo to show at its arrival.
void EvolFX::arrived(PlayerAvatar& avatar) { avatar.hidePseudo(); }

void EvolFX::showTitle() {
    if (auto title = clip()->getChildByName("title")) title->setVisible(true);
}

void EvolFX::vanish() {
    SoundManager::play("fx", "ghost_on");
    if (!figure_) return;
    figure_->ghost(true);
    // The particles are placed by the figure's screen position, read once so that all ten share
    // one centre.
    const Point at = figure_->screenPosition();
    for (int i = 0; i < PARTICLES; ++i) GeneFX::show(at.x, at.y, PARTICLE_MIN_RADIUS, PARTICLE_MAX_RADIUS);
}

void EvolFX::comeBack() {
    if (figure_) {
        // The evolution has to be set before update, which redraws the figure, and both come
        // before the ghosting is lifted.
        if (auto look = figure_->player()) look->setEvol(Player::me()->maxEvol());
        figure_->update();
        figure_->hidePseudo();
        figure_->ghost(false);
    }
    SoundManager::play("fx", "ghost_off");
}

void EvolFX::rejoice() {
    if (figure_) figure_->animate("very_happy");
    SoundManager::play("fx", "evol_up", 0.5);
}

void EvolFX::end() {
    // Moving the callback out first means that a stop during the call clears an already empty
    // member, not the function being run.
    auto onComplete = std::move(onComplete_);
    onComplete_ = nullptr;
    if (onComplete) onComplete();
    // The callback may have disposed the scene, and no fade should start on it then.
    if (disposed()) return;
    Tween::to(shared_from_this(), FADE_OUT_SECONDS, {.alpha = 0, .onComplete = fn(this, &EvolFX::dispose)});
}

// Each timer set in start is cleared here, because it would otherwise call into this object later;
// a step added there needs a line here. A scene stopped before 9.5 s ends without running its
// callback.
void EvolFX::stop() {
    auto& timer = Updater::timer();
    timer.clearEvents(fn(this, &EvolFX::showTitle));
    timer.clearEvents(fn(this, &EvolFX::vanish));
    timer.clearEvents(fn(this, &EvolFX::comeBack));
    timer.clearEvents(fn(this, &EvolFX::rejoice));
    timer.clearEvents(fn(this, &EvolFX::end));
    if (figure_) {
        figure_->dispose();
        figure_.reset();
    }
    onComplete_ = nullptr;
}

}  // namespace zolkavra
