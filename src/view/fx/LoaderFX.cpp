/*
 * Keeps one busy overlay in current_, built by the first start() and dropped by stop(). The layout
 * is done once in build(), while the text is set separately, so later starts change it without
 * rebuilding. Starts are not counted: after three of them a single stop() still removes the
 * overlay.
 */
#include "view/fx/LoaderFX.h"

#include "foundation/ui/Layer.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/MemoryTracker.h"
#include "platform/assets/Assets.h"
#include "platform/text/TextField.h"

namespace zolkavra {

using namespace platform;

void LoaderFX::start(const std::string& textId) {
    // An overlay already shown is not added to its layer again, so it keeps its place in the
    // stacking order.
    if (!current_) {
        current_ = std::make_shared<LoaderFX>(Key{});
        current_->build();
    }
    current_->setText(textId);
}

// current_ is emptied before the removal, and the local pointer keeps the overlay alive through
// it.
void LoaderFX::stop() {
    auto shown = std::move(current_);
    current_.reset();
    if (!shown) return;
    if (auto p = shown->parent()) p->removeChild(shown);
}

void LoaderFX::build() {
    setName("loaderFX");
    MemoryTracker::track(*this, "LoaderFX");
    clip_ = Assets::create<MovieClip>("mcLoaderFX");
    if (!clip_) clip_ = std::make_shared<MovieClip>();
    addChild(clip_);
    if (auto layer = Layer::getLayer("popup")) layer->addChild(shared_from_this());

    Screen::attach(this, Screen::TOP_LEFT, 0, 0);
    if (auto bg = clip_->getChildByName("bg")) {
        Screen::attach(bg, Screen::TOP_LEFT, 0, 0);
        Screen::fillBest(bg, true);
    }
    if (auto bg2 = clip_->getChildByName("bg2")) {
        Screen::attach(bg2, Screen::BOTTOM_LEFT, 0, 0);
        Screen::fillWidth(bg2, true);
    }
    if (auto tf = clip_->getChildByName("tf")) Screen::attach(tf, Screen::TOP_CENTER, -200, 100);
    // 100 units above the centre of the screen.
    if (auto anim = clip_->getChildByName("anim")) Screen::attach(anim, Screen::MIDDLE_CENTER, 0, -100);
}

// The clip is tested because this public method can run on an overlay that was never built; the id
// is stored even then.
void LoaderFX::setText(const std::string& textId) {
    textId_ = textId;
    if (auto tf = clip_ ? clip_->getChild<TextField>("tf") : nullptr)
        TextUtil::setText(tf, textId, nullptr, {{"verticalCenter", true}});
}

}  // namespace zolkavra
