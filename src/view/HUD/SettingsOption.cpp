/*
 * Builds a settings row from its designed clip, sets the switch and icon from the row's data and
 * turns taps into onClicked. The on/off state is kept only as the switcher's current frame label,
 * so reading and flipping it both go through the clip. A tap reaches listeners while the switch
 * still shows the old state; onTap never flips it, which is left to toogleSwitch.
 */
#include "view/HUD/SettingsOption.h"

#include <utility>

#include "foundation/ui/Button.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/assets/Assets.h"
#include "platform/sound/SoundManager.h"
#include "platform/text/TextField.h"

namespace zolkavra {

using namespace platform;

// Data that is not an object, null included, becomes an empty object, so the lookups in build()
// find no fields and the defaults apply.
SettingsOption::SettingsOption(std::string id, std::string type, Value data)
    : id_(std::move(id)), type_(std::move(type)), data_(data.is_object() ? std::move(data) : Value::object()) {}

std::shared_ptr<SettingsOption> SettingsOption::create(std::string id, std::string type, Value data) {
    auto row = std::make_shared<SettingsOption>(std::move(id), std::move(type), std::move(data));
    row->build();
    return row;
}

void SettingsOption::build() {
    setName(type_ + "_" + id_);
    clip_ = Assets::create<MovieClip>("mcSettingsOption");
    if (!clip_) clip_ = std::make_shared<MovieClip>();
    addChild(clip_);
    if (auto sw = clip_->getChild<MovieClip>("switcher")) {
        // Only a boolean false starts the switch at "OFF"; a missing state, null or the number 0
        // leaves it "ON".
        const Value& state = ValueUtil::field(data_, "state");
        sw->gotoAndStop(state.is_boolean() && !state.get<bool>() ? "OFF" : "ON");
        sw->setVisible(isOnOff());
    }
    if (auto icon = clip_->getChild<MovieClip>("icon")) {
        const std::string label = ValueUtil::truthy(ValueUtil::field(data_, "admin")) ? "admin" : id_;
        // A label the clip lacks falls back to frame 1.
        icon->gotoAndStop(label);
    }
    TextUtil::setText(clip_->getChild<TextField>("tf"), "settings." + id_ + ".label", nullptr,
                      Value{{"verticalCenter", true}});
    Button::setup(clip_, fn(this, &SettingsOption::onTap));
}

// With no switcher in the clip the row counts as on.
bool SettingsOption::switchedOn() const {
    auto sw = clip_->getChild<MovieClip>("switcher");
    return !sw || sw->currentLabel() != "OFF";
}

void SettingsOption::toogleSwitch() {
    if (!isOnOff()) return;
    if (auto sw = clip_->getChild<MovieClip>("switcher")) sw->gotoAndStop(switchedOn() ? "OFF" : "ON");
}

// Swaps the two x positions, so a second call puts them back.
void SettingsOption::mirror() {
    auto icon = clip_->getChildByName("icon"), sw = clip_->getChildByName("switcher");
    if (!icon || !sw) return;
    const double x = icon->x();
    icon->setX(sw->x());
    sw->setX(x);
}

void SettingsOption::onTap() {
    if (tapIgnored && tapIgnored()) return;
    // A switch showing "ON" asks for false, one showing "OFF" for true; a link always passes true.
    const bool state = isOnOff() ? !switchedOn() : true;
    onClicked.dispatch(*this, state);
    // After the menu's action: switching the sound off is silent, switching it on is heard.
    if (isOnOff()) SoundManager::play("fx", "sound_on");
}

void SettingsOption::dispose() {
    onClicked.removeAll();
    if (clip_) Button::release(clip_);
    if (auto p = parent()) p->removeChild(this);
}

}  // namespace zolkavra
