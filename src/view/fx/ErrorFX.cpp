/*
 * Runs a single toast from fade-in to removal with tweens and two timer events. start() schedules
 * allowHide and fadeOut, and the end of the fade-out calls dispose(). Early removal and
 * replacement use the same dispose(), which cancels the tweens and events that would otherwise
 * call back into the toast.
 */
#include "view/fx/ErrorFX.h"

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Button.h"
#include "foundation/ui/Layer.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/MemoryTracker.h"
#include "platform/assets/Assets.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"

namespace zolkavra {

using namespace platform;

std::shared_ptr<ErrorFX> ErrorFX::show(const std::string& errorId, double duration, const std::string& type,
                                       const Value& textParams) {
    // The copy keeps the old toast alive while its dispose() resets current_.
    if (auto shown = current_) shown->dispose();
    auto fx = std::make_shared<ErrorFX>(Key{});
    current_ = fx;
    fx->start(errorId, duration, type, textParams);
    return fx;
}

void ErrorFX::start(const std::string& errorId, double duration, const std::string& type, const Value& textParams) {
    setName("errorFX");
    MemoryTracker::track(*this, "ErrorFX");
    // A press on a button with a pressed look hides the toast (once it may be hidden).
    Button::onPress().add(fn(&ErrorFX::hide));

    clip_ = Assets::create<MovieClip>("mcErrorFX");
    if (!clip_) clip_ = std::make_shared<MovieClip>();
    clip_->gotoAndStop(type);
    addChild(clip_);
    if (auto layer = Layer::getLayer("fx")) layer->addChild(shared_from_this());

    textId_ = "errors." + errorId;
    if (!I18N::hasTranslation(textId_)) textId_ = GENERIC_KEY;
    if (auto tf = clip_->getChild<TextField>("tf"))
        TextUtil::setText(tf, textId_, textParams, {{"verticalCenter", true}});

    // Docking comes first because the tween reads y() as its resting place: docked at 700, the
    // toast starts at 820 and rises to 700.
    Screen::attach(this, Screen::BOTTOM_CENTER, 0, BOTTOM_OFFSET);
    Tween::from(shared_from_this(), FADE_IN_SECONDS, {.y = y() + RISE, .alpha = 0});
    // Both times count from now, fade-in included. By default hide() works from 3000 ms, the
    // fade-out starts at 8000 and the toast goes at about 9000. With a duration of 1000 it is gone
    // before hide() could ever remove it.
    Updater::timer().addEventFromNow(duration, fn(this, &ErrorFX::fadeOut));
    Updater::timer().addEventFromNow(HIDE_DELAY, fn(this, &ErrorFX::allowHide));
}

void ErrorFX::hide() {
    if (auto shown = current_; shown && shown->canHide_) shown->dispose();
}

// A duration under 500 ms ends during the fade-in, whose tween must stop before another one drives
// alpha.
void ErrorFX::fadeOut() {
    auto self = shared_from_this();
    Tween::killTweensOf(self);
    Tween::to(self, FADE_OUT_SECONDS, {.alpha = 0, .onComplete = fn(this, &ErrorFX::dispose)});
}

void ErrorFX::dispose() {
    auto self = shared_from_this();  // the layer and current_ may hold the last references
    Tween::killTweensOf(this);
    Updater::timer().clearEvents(fn(this, &ErrorFX::fadeOut));
    Updater::timer().clearEvents(fn(this, &ErrorFX::allowHide));
    if (auto p = parent()) p->removeChild(self);
    // Disposing of a toast that has already been replaced must not clear its successor.
    if (current_.get() == this) current_.reset();
}

}  // namespace zolkavra
