/*
 * Runs a speech bubble through growing, staying and shrinking while an Updater listener keeps it
 * at its target. Three things can end it: the timed hide, the target's TARGET_GONE event, or
 * follow finding the weak target expired. A static list of weak pointers records the live bubbles,
 * so that hideAll can reach them without keeping them alive. Whatever create registers, dispose
 * must take back.
 */
#include "view/fx/avatar/ChatBubbleFX.h"

#include <algorithm>

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/MemoryTracker.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"

namespace zolkavra {

using namespace platform;

namespace {
std::vector<std::weak_ptr<ChatBubbleFX>>& shownList() {
    static std::vector<std::weak_ptr<ChatBubbleFX>> list;
    return list;
}
}  // namespace

std::shared_ptr<ChatBubbleFX> ChatBubbleFX::create(const DisplayObjectPtr& target, const std::string& textKey,
                                                   Point offset, bool bRanking) {
    auto fx = std::make_shared<ChatBubbleFX>();
    MemoryTracker::track(*fx, "chat_bubble");
    fx->setClip("mcChatBubbleFX");
    fx->target_ = target;
    fx->offset_ = offset;
    fx->textKey_ = textKey;
    fx->putOn(bRanking ? FX : GAME_FX);
    if (!fx->parent()) {  // outside a match there is nowhere to show it
        fx->dispose();
        return fx;
    }
    if (auto tf = fx->clip()->getChild<TextField>("tf")) TextUtil::setText(tf, textKey, nullptr, {{"verticalCenter", true}});
    fx->setScaleX(START_SCALE);
    fx->setScaleY(START_SCALE);
    fx->follow();
    // follow disposes the bubble when the target is null; leaving here keeps listeners, timer and
    // list entry from being added to a dead bubble.
    if (fx->disposed()) return fx;
    if (target) target->addEventListener(TARGET_GONE, fn(fx.get(), &ChatBubbleFX::onTargetGone));
    Updater::addListener(fn(fx.get(), &ChatBubbleFX::follow));
    Tween::to(fx, GROW_SECONDS, TweenVars{.ease = Ease::BackOut}.scale(SHOWN_SCALE));
    Updater::timer().addEventFromNow(SHOW_MS, fn(fx.get(), &ChatBubbleFX::hide));
    shownList().push_back(fx);
    return fx;
}

// Returns strong references in a separate vector, so hideAll can walk it even if bubbles leave the
// static list meanwhile.
std::vector<std::shared_ptr<ChatBubbleFX>> ChatBubbleFX::shown() {
    std::vector<std::shared_ptr<ChatBubbleFX>> out;
    for (auto& w : shownList())
        if (auto b = w.lock()) out.push_back(b);
    return out;
}

void ChatBubbleFX::hideAll() {
    for (auto& b : shown()) b->hide();
}

void ChatBubbleFX::hide() {
    if (hiding_ || disposed()) return;
    hiding_ = true;
    // An early hide makes the timed one needless. The grow tween is killed next, since it would go
    // on changing the same scale as the shrink.
    Updater::timer().clearEvents(fn(this, &ChatBubbleFX::hide));
    auto self = shared_from_this();
    Tween::killTweensOf(self);
    Tween::to(self, SHRINK_SECONDS, TweenVars{.onComplete = fn(this, &ChatBubbleFX::dispose)}.scale(0));
}

void ChatBubbleFX::follow() {
    auto target = target_.lock();
    if (!target) {
        dispose();
        return;
    }
    const Point p = target->localToGlobal({0, 0});
    // The offset is in screen pixels, so it is added before the division: a target at 300 with
    // offset 20 and zoom 2 gives 160.
    setX((p.x + offset_.x) / Screen::zoom());
    setY((p.y + offset_.y) / Screen::zoom());
}

void ChatBubbleFX::onTargetGone(Event&) { dispose(); }

void ChatBubbleFX::dispose() {
    if (disposed()) return;
    Updater::removeListener(fn(this, &ChatBubbleFX::follow));
    Updater::timer().clearEvents(fn(this, &ChatBubbleFX::hide));
    if (auto target = target_.lock()) target->removeEventListener(TARGET_GONE, fn(this, &ChatBubbleFX::onTargetGone));
    target_.reset();
    auto& list = shownList();
    // Drops this bubble and, in the same pass, entries whose bubbles have already been destroyed.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const std::weak_ptr<ChatBubbleFX>& w) {
                                  auto b = w.lock();
                                  return !b || b.get() == this;
                              }),
               list.end());
    AvatarFX::dispose();
}

}  // namespace zolkavra
