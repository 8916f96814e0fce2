#pragma once
// One row of the settings menu: an on/off switch or a plain link, labelled by the key
// "settings." + id + ".label". A tap fires onClicked with the row and the state asked for;
// the menu does what the row stands for, then the row flips its switch.
#include <memory>
#include <string>

#include "platform/core/Fn.h"
#include "platform/core/Signal.h"
#include "platform/core/Value.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"

namespace zolkavra {

class SettingsOption : public platform::Sprite {
public:
    static constexpr const char* TYPE_ON_OFF = "on_off";
    static constexpr const char* TYPE_LINK = "link";

    // data: {state: the switch's state (on/off rows), admin: a tester row}.
    static std::shared_ptr<SettingsOption> create(std::string id, std::string type, Value data = nullptr);
    SettingsOption(std::string id, std::string type, Value data);

    const std::string& id() const { return id_; }
    const std::string& type() const { return type_; }
    const Value& data() const { return data_; }
    bool isOnOff() const { return type_ == TYPE_ON_OFF; }
    const platform::MovieClipPtr& clip() const { return clip_; }
    // Whether the switch shows "ON".
    bool switchedOn() const;
    // Flips an on/off row's switch; a link row has none.
    void toogleSwitch();
    // Puts the icon and the switch on the other sides, for a text read from the right.
    void mirror();
    void dispose();

    Signal<SettingsOption&, bool> onClicked;
    // Asked before a tap counts (a drag of the list that ends on the row does not).
    Fn<bool()> tapIgnored;

private:
    void build();
    void onTap();

    std::string id_, type_;
    Value data_;
    platform::MovieClipPtr clip_;
};

}  // namespace zolkavra
