/*
 * Builds a popup around its designed clip and gives derived popups their shared helpers. The
 * constructor loads the clip so that derived constructors can fill it at once; the first ADDED
 * event then places it under the popup. Buttons set up here are held weakly until releaseButtons
 * lets them go.
 */
#include "view/popup/BasePopup.h"

#include <cmath>

#include "classes/PopupEvent.h"
#include "foundation/ui/Button.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/assets/Assets.h"
#include "platform/text/TextField.h"

namespace zolkavra {

using namespace platform;

BasePopup::BasePopup(const std::string& assetName) {
    clip_ = Assets::create<MovieClip>(assetName);
    // An empty clip stands in for an asset that could not be created, so part() can still
    // dereference clip_.
    if (!clip_) clip_ = std::make_shared<MovieClip>();
    addEventListener(Event::ADDED, fn(this, &BasePopup::onAdded));
}

void BasePopup::onAdded(Event& e) {
    // ADDED bubbles: only this popup's own arrival counts.
    if (e.target() != this) return;
    removeEventListener(Event::ADDED, fn(this, &BasePopup::onAdded));
    addChildAt(clip_, 0);
}

void BasePopup::setHtml(const std::string& field, std::string_view textId, const Value& params) {
    TextUtil::setHtmlText(part<TextField>(field), textId, params, {{"verticalCenter", true}});
}

void BasePopup::mirrorForRightToLeft(const DisplayObjectPtr& a, const DisplayObjectPtr& b) {
    if (!a || !b || I18N::leftToRight()) return;
    // Only x is exchanged: buttons at 100 and 300 end up at 300 and 100.
    double x = a->x();
    a->setX(b->x());
    b->setX(x);
}

std::string BasePopup::amountText(const Value& amount) {
    std::optional<double> n = ValueUtil::number(amount);
    if (!n || !std::isfinite(*n)) {
        Log::warning("[BasePopup::amountText] not an amount", ValueUtil::text(amount));
        n = 0;
    }
    return "+" + ValueUtil::numberText(*n);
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
