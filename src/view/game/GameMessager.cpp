/*
 * Puts a translated text on a banner and, for left-to-right languages, uncovers it line by line
 * with a mask. Most of the work is in display: it clears the old text and mask, picks the look
 * from the blind flag, sets the text, then calls wipeIn, which needs the new text's layout to
 * measure the lines. Both blind-mode calls run display again with the remembered text and no
 * duration, so the look changes without a wipe.
 */
#include "view/game/GameMessager.h"

#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/I18N.h"
#include "platform/display/Shape.h"
#include "platform/text/TextField.h"
#include "platform/text/TextLayout.h"
#include "platform/tween/Tween.h"

namespace zolkavra {

using namespace platform;

std::shared_ptr<GameMessager> GameMessager::create(const ContainerPtr& container) {
    auto messager = std::make_shared<GameMessager>(container);
    if (container) container->addChild(messager);
    return messager;
}

GameMessager::GameMessager(const ContainerPtr& container) : BoardWidget("mcGameMessager", container) {
    setName("messager");
    clip()->gotoAndStop(NORMAL);
    clip()->setVisible(false);
    if (auto tf = part<TextField>("tf")) TextUtil::setText(tf, "");
}

void GameMessager::updateLayout() { Screen::attach(this, Screen::TOP_CENTER, 0, 90); }

void GameMessager::display(const std::string& textId, const Value& textParams, double duration) {
    auto tf = part<TextField>("tf");
    // Emptied before the look changes, because afterwards "tf" may be another field and this one
    // would keep its old text.
    if (tf) TextUtil::setText(tf, "");
    shownText_.clear();
    clip()->gotoAndStop(blind_ ? BLIND : NORMAL);
    removeMask();
    // The look may bring its own field.
    tf = part<TextField>("tf");
    // An empty banner draws nothing, not even its plate.
    clip()->setVisible(!textId.empty());
    if (textId.empty() || !tf) return;
    TextUtil::setText(tf, textId, textParams, {{"verticalCenter", true}});
    shownText_ = TextUtil::translate(textId, textParams);
    if (I18N::leftToRight() && duration > 0) wipeIn(duration);
}

std::vector<double> GameMessager::wipeTimes(const std::vector<double>& lineWidths, double duration) {
    double sum = 0;
    for (double w : lineWidths) sum += w + 4;
    std::vector<double> times;
    times.reserve(lineWidths.size());
    for (double w : lineWidths) times.push_back(sum > 0 ? (w + 4) / sum * duration : 0);
    return times;
}

void GameMessager::wipeIn(double duration) {
    auto tf = part<TextField>("tf");
    const auto& lines = tf->layout().lines();
    if (lines.empty()) return;
    std::vector<double> widths;
    for (const auto& l : lines) widths.push_back(l.width);
    auto times = wipeTimes(widths, duration);
    double leading = tf->textFormat().leading.value_or(0);

    mask_ = std::make_shared<Sprite>();
    mask_->setName("wipe");
    mask_->setX(tf->x());
    mask_->setY(tf->y());
    double start = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& l = lines[i];
        auto rect = std::make_shared<Shape>();
        rect->graphics().beginFill(0xffffff);
        rect->graphics().drawRect(0, 0, l.width + 4, l.height + 2);
        rect->setX(TextField::GUTTER + l.x);
        rect->setY(1 + static_cast<double>(i) * (l.height + leading));
        rect->setScaleX(0);
        mask_->addChild(rect);
        // Tweens count in seconds, the wipe times in ms. start holds the sum of the earlier lines,
        // so each rectangle waits at scale 0 until the one before is done.
        Tween::to(rect, times[i] / 1000, {.scaleX = 1, .delay = start / 1000, .ease = Ease::Linear});
        start += times[i];
    }
    clip()->addChild(mask_);
    tf->setMask(mask_);
}

void GameMessager::removeMask() {
    if (!mask_) return;
    // The tweens end first, so that none keeps scaling a rectangle of a dropped mask.
    for (const auto& rect : mask_->children()) Tween::killTweensOf(rect);
    if (auto tf = part<TextField>("tf"); tf && tf->mask() == mask_) tf->setMask(nullptr);
    if (auto p = mask_->parent()) p->removeChild(mask_);
    mask_.reset();
}

void GameMessager::startBlindMode() {
    blind_ = true;
    // A copy is passed because display clears shownText_ before it is done with textId; a
    // reference to the member would turn empty on the way.
    display(std::string(shownText_));
}

void GameMessager::endBlindMode() {
    blind_ = false;
    display(std::string(shownText_));
}

void GameMessager::hideText() {
    if (auto tf = part<TextField>("tf")) TextUtil::setText(tf, "");
    shownText_.clear();
    clip()->setVisible(false);
}

void GameMessager::dispose() {
    removeMask();
    forgetContainer();
}

}  // namespace zolkavra
