/*
 * Builds the page's designed clip at construction and makes it the bottom child when the page
 * itself is first added to a container.
 */
#include "view/page/BasePage.h"

#include "platform/assets/Assets.h"

namespace zolkavra {

using namespace platform;

BasePage::BasePage(const std::string& assetName) {
    clip_ = Assets::create<MovieClip>(assetName);
    // An asset that cannot be created leaves an empty clip, so part() has something to search.
    if (!clip_) clip_ = std::make_shared<MovieClip>();
    addEventListener(Event::ADDED, fn(this, &BasePage::onAdded));
}

void BasePage::onAdded(Event& e) {
    // ADDED bubbles: only this page's own arrival counts.
    if (e.target() != this) return;
    removeEventListener(Event::ADDED, fn(this, &BasePage::onAdded));
    addChildAt(clip_, 0);
}

}  // namespace zolkavra
