#include "view/popup/BasePopup.h"

#include "classes/PopupEvent.h"
#include "foundation/ui/Button.h"
#include "platform/assets/Assets.h"

namespace zolkavra {

using namespace platform;

BasePopup::BasePopup(const std::string& assetName) {
    clip_ = Assets::create<MovieClip>(assetName);
    if (!clip_) clip_ = std::make_shared<MovieClip>();
    addEventListener(Event::ADDED, fn(this, &BasePopup::onAdded));
}

void BasePopup::onAdded(Event& e) {
    // ADDED bubbles: only this popup's own arrival counts.
    if (e.target() != this) return;
    removeEventListener(Event::ADDED, fn(this, &BasePopup::onAdded));
    addChildAt(clip_, 0);
}

void BasePopup::close(std::vector<Value> results) { PopupEvent::close(*this, std::move(results)); }

void BasePopup::setupButton(const DisplayObjectPtr& btn, const Fn<void()>& onClick, const Value& settings) {
    if (!btn) return;
    Button::setup(btn, onClick, settings);
    buttons_.push_back(btn);
}

void BasePopup::releaseButtons() {
    for (auto& weak : buttons_)
        if (auto btn = weak.lock()) Button::release(btn);
    buttons_.clear();
}

}  // namespace zolkavra
