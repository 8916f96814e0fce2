/*
 * Drives one answer zone of the board: its label, frame, shield, appearance and the neon used in
 * blind mode. A call to init stores the label and leaves the zone inactive, shielded and hidden,
 * until show and activate undo that separately. The shield's visibility is itself the lock, with
 * no second flag to keep in step. The neon is created by blindMode and follows the zone through
 * show, hide and dispose.
 */
#include "view/game/AnswerBox.h"

#include <cstddef>

#include "foundation/ui/TextUtil.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/sound/SoundManager.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"

#include "view/fx/match/AnswerNeonFX.h"

namespace zolkavra {

using namespace platform;

namespace {

// Each table holds offsets from the zone's position, indexed by a player's order: 6 slots in mode
// 1, 20 in mode 2 and 10 in mode 3.
const std::vector<Point> MODE1 = {{0, -22}, {-40, 8}, {40, 8}, {0, 50}, {-45, 50}, {45, 50}};
// Slots 16 and 17 stand where 6 and 7 do: the server's rooms of this mode were laid out so.
const std::vector<Point> MODE2 = {{-47, -15}, {5, -15}, {45, -15}, {-40, 20}, {0, 20},  {40, 20}, {-25, 60},
                                  {25, 60},   {-45, 60}, {45, 60}, {-15, 60}, {15, 60}, {-35, 60}, {35, 60},
                                  {-55, 60},  {55, 60},  {-25, 60}, {25, 60}, {-5, 60},  {5, 60}};
const std::vector<Point> MODE3 = {{0, -22},  {-40, 8}, {40, 8},   {0, 50},  {-15, 50},
                                  {15, 50},  {-40, 50}, {40, 50}, {-65, 50}, {65, 50}};

const Value VERTICAL_CENTER = {{"verticalCenter", true}};

}  // namespace

const std::vector<Point>& AnswerBox::avatarPositions(int modeId) {
    switch (modeId) {
        case 2: return MODE2;
        case 3: return MODE3;
        default: return MODE1;
    }
}

AnswerBox::AnswerBox(const ContainerPtr& container, int id) : BoardWidget("mcAnswerBox", container), id_(id) {
    setName("answer" + std::to_string(id));
    setVisible(true);
    setButtonMode(false);
    setMouseChildren(false);
    clip()->gotoAndStop(1);
    if (auto markers = part<MovieClip>("markers")) markers->gotoAndStop(1);
}

void AnswerBox::init(const Value& data) {
    const Value* label = data.is_object() && data.contains("label") ? &data["label"] : nullptr;
    // A missing or null label becomes an empty text; a value that is not a string, such as a
    // number, is converted. It has to be stored before setState, which writes it into the field.
    label_ = !label || label->is_null() ? "" : label->is_string() ? label->get<std::string>() : ValueUtil::text(*label);
    setState(INACTIVE);
    deactivate();
    hide();
}

void AnswerBox::activate() {
    if (auto shield = part("shield")) shield->setVisible(false);
}

void AnswerBox::deactivate() {
    if (auto shield = part("shield")) shield->setVisible(true);
}

bool AnswerBox::locked() const {
    auto shield = part("shield");
    // A zone whose current frame has no shield counts as unlocked.
    return shield && shield->visible();
}

void AnswerBox::setState(const std::string& state) {
    // The frame changes first and the parts are looked up after it, so text, background and
    // markers are set on what the new frame holds.
    clip()->gotoAndStop(state);
    if (auto tf = part<TextField>("txtAnswer")) TextUtil::setText(tf, label_, nullptr, VERTICAL_CENTER);
    if (auto bg = part<MovieClip>("bg")) bg->gotoAndStop(id_);
    if (auto markers = part<MovieClip>("markers")) markers->gotoAndStop(modeId_);
}

std::string AnswerBox::state() const { return clip()->currentFrameLabel(); }

Point AnswerBox::getPosition(const DisplayObject& avatar, int order) const {
    const auto& slots = avatarPositions(modeId_);
    // The server keeps its rooms within the table; a player beyond it shares a slot from
    // the start of the table rather than standing nowhere.
    if (order < 0 || static_cast<std::size_t>(order) >= slots.size()) {
        Log::warning("[AnswerBox::getPosition] no slot", order, "on zone", id_, "in mode", modeId_);
        // With the 6 slots of mode 1, order 7 wraps to slot 1; a negative order takes slot 0.
        order = order < 0 ? 0 : order % static_cast<int>(slots.size());
    }
    Point slot = slots[static_cast<std::size_t>(order)];
    Point origin;
    // The result is relative to the avatar's own container: a zone at x 200 with slot offset -40
    // and a container at 50 gives 110.
    if (auto c = avatar.parent()) origin = {c->x(), c->y()};
    return {slot.x + x() - origin.x, slot.y + y() - origin.y};
}

void AnswerBox::show(bool bSound) {
    setVisible(true);
    attach();
    auto self = shared_from_this();
    Tween::killTweensOf(self);
    Tween::fromTo(self, 0.5, {.alpha = 0}, {.alpha = 1});
    Tween::fromTo(self, 0.3, TweenVars{}.scale(0.6), TweenVars{.ease = Ease::BackOut}.scale(1));
    if (bSound) SoundManager::play("fx", "apparition_" + std::to_string(id_), 0.5);
    // With a neon the written label is blanked, but label_ keeps it, so the next setState writes
    // it again.
    if (neon_) {
        neon_->setVisible(true);
        if (auto tf = part<TextField>("txtAnswer")) TextUtil::setText(tf, "");
    }
}

void AnswerBox::hide() {
    setVisible(false);
    if (neon_) neon_->setVisible(false);
}

void AnswerBox::blindMode(bool on) {
    if (!on) {
        disposeNeon();
        return;
    }
    // A repeated call keeps the neon that is already there.
    if (neon_) return;
    neon_ = AnswerNeonFX::show(id_, x(), y());
    // Made while the zones are still hidden (before every blind question, not only the
    // first, when they already stand in their container), it waits for the zone to show.
    if (neon_) neon_->setVisible(visible());
}

void AnswerBox::disposeNeon() {
    // The member is emptied before the neon is disposed, so a call coming back here meanwhile
    // finds nothing to end twice.
    auto neon = std::move(neon_);
    neon_.reset();
    if (neon) neon->dispose();
}

void AnswerBox::dispose() {
    // Tweens end first, so none goes on changing a zone that has been detached.
    Tween::killTweensOf(static_cast<const void*>(this));
    detach();
    disposeNeon();
    forgetContainer();
}

}  // namespace zolkavra
