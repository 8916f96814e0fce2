/*
 * Creates a widget's designed clip and puts it in as the bottom child when the widget first gets a
 * parent; attach() and detach() move the widget in and out of its container.
 */
#include "view/game/BoardWidget.h"

#include "platform/assets/Assets.h"
#include "platform/core/Event.h"

namespace zolkavra {

using namespace platform;

BoardWidget::BoardWidget(const std::string& assetName, const ContainerPtr& container) : container_(container) {
    clip_ = Assets::create<MovieClip>(assetName);
    if (!clip_) clip_ = std::make_shared<MovieClip>();
    addEventListener(Event::ADDED, fn(this, &BoardWidget::onAdded));
}

void BoardWidget::onAdded(Event& e) {
    // ADDED bubbles: only the widget's own arrival counts.
    if (e.target() != this) return;
    removeEventListener(Event::ADDED, fn(this, &BoardWidget::onAdded));
    addChildAt(clip_, 0);
}

void BoardWidget::attach() {
    if (parent()) return;
    // Once the container has gone, the widget simply stays without a parent.
    if (auto c = container()) c->addChild(shared_from_this());
}

void BoardWidget::detach() {
    if (auto p = parent()) p->removeChild(this);
}

}  // namespace zolkavra
