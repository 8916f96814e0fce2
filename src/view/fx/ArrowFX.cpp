/*
 * Keeps at most one tutorial arrow in instance_, which show() replaces and hide() empties.
 * pointReadingWay() shares none of that state and only flips a button's icon.
 */
#include "view/fx/ArrowFX.h"

#include <cmath>

#include "foundation/ui/Layer.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/I18N.h"
#include "platform/assets/Assets.h"
#include "platform/display/DisplayObjectContainer.h"

namespace zolkavra {

using namespace platform;

void ArrowFX::show(double stageX, double stageY, double rotation) {
    hide();
    auto arrow = std::make_shared<ArrowFX>(Key{});
    arrow->setName("arrowFX");
    arrow->clip_ = Assets::create<MovieClip>("mcArrowFX");
    if (!arrow->clip_) arrow->clip_ = std::make_shared<MovieClip>();
    arrow->addChild(arrow->clip_);
    arrow->setMouseEnabled(false);
    arrow->setMouseChildren(false);
    // Stage pixels become layer units: at zoom 2 a stage x of 300 gives 150. A zoom of 0 or less
    // counts as 1, which avoids dividing by zero.
    const double zoom = Screen::zoom() > 0 ? Screen::zoom() : 1;
    arrow->setX(stageX / zoom);
    arrow->setY(stageY / zoom);
    arrow->setRotation(rotation);
    if (auto layer = Layer::getLayer("fx")) layer->addChild(arrow);
    instance_ = arrow;
}

void ArrowFX::pointReadingWay(const DisplayObjectPtr& button) {
    auto c = std::dynamic_pointer_cast<DisplayObjectContainer>(button);
    auto icon = c ? c->getChildByName("icon") : nullptr;
    if (!icon) return;
    // Dropping the old sign makes repeated calls agree: -1.5 and 1.5 both end as 1.5 or both as
    // -1.5.
    const double size = std::abs(icon->scaleX());
    icon->setScaleX(I18N::leftToRight() ? size : -size);
}

// The local pointer keeps the arrow alive until it is off its layer.
void ArrowFX::hide() {
    auto shown = std::move(instance_);
    instance_.reset();
    if (!shown) return;
    if (shown->clip_) shown->clip_->stop();
    if (auto p = shown->parent()) p->removeChild(shown);
}

}  // namespace zolkavra
