#pragma once
// Turns a designed clip or any container into a button: a handler that runs on the
// frame after a click, a cooldown that swallows further clicks for a while, a pressed
// look for clips with "UP" and "DOWN" frames, a translated label in the child "tf", and
// optionally a pulse. release undoes it; pages and popups release their buttons when
// they close. disable and enable give any display object the greyed or normal look.
//
// Settings of setup (a record; an absent or null field takes its default):
//   clickCooldown  ms after a click during which clicks are ignored; default
//                  defaultClickCooldown(), 0 for none
//   noDelay        the handler runs at once instead of on the next frame
//   params         list of values passed to the handler
//   addMouseEvent  the click event is passed after the params
//   textId, textParams  the label's translation key and parameters
//   animation      "bounce": the button pulses
//
// The registry holds its buttons weakly: an entry never keeps a button alive.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/timer/EventTimer.h"
#include "platform/display/DisplayObject.h"
#include "platform/core/MouseEvent.h"
#include "platform/display/MovieClip.h"
#include "platform/core/Signal.h"
#include "platform/core/Value.h"

namespace zolkavra {

// What a click hands to the listeners of a button.
struct ButtonClick {
    Value params = Value::array();  // the settings' params values, in order
    // With addMouseEvent: a copy of the click event. Its positions stay good; its target
    // pointers name the button, so they are good only while the button lives.
    std::optional<platform::MouseEvent> event;
};

class Button {
public:
    static constexpr const char* ANIMATION_BOUNCE = "bounce";
    static constexpr const char* LABEL = "tf";
    static constexpr const char* UP = "UP";
    static constexpr const char* DOWN = "DOWN";

    using Handler = Fn<void(const ButtonClick&)>;

    struct Entry {
        Signal<const ButtonClick&> onClick;  // the handler given to setup is its first listener
        Value settings;                      // with the default cooldown filled in
        std::vector<EventTimer::Id> timeouts;  // pending ends of a cooldown
        bool clickDisabled = false;            // while the cooldown runs
    };

    // Makes btn a button. The default cooldown is written into an lvalue settings record.
    static void setup(const platform::DisplayObjectPtr& btn, const Handler& onClick, Value& settings);
    static void setup(const platform::DisplayObjectPtr& btn, const Handler& onClick, const Value& settings = nullptr);
    // A handler that takes no values.
    static void setup(const platform::DisplayObjectPtr& btn, const Fn<void()>& onClick, Value& settings);
    static void setup(const platform::DisplayObjectPtr& btn, const Fn<void()>& onClick,
                      const Value& settings = nullptr);
    // Registered without a handler: clicks do nothing, the label is shown.
    static void setup(const platform::DisplayObjectPtr& btn, std::nullptr_t, Value& settings);
    static void setup(const platform::DisplayObjectPtr& btn, std::nullptr_t = nullptr, const Value& settings = nullptr);

    // Removes everything setup added: listeners, pending cooldown, the entry.
    static void release(const platform::DisplayObjectPtr& btn);
    // A new label for a registered button; ignored for any other.
    static void setText(const platform::DisplayObjectPtr& btn, const std::string& textId,
                        const Value& textParams = nullptr);
    // The registry entry, or null.
    static std::shared_ptr<Entry> getButton(const platform::DisplayObject* btn);
    static std::shared_ptr<Entry> getButton(const platform::DisplayObjectPtr& btn) { return getButton(btn.get()); }

    // The greyed look: a tween of 0.1 s to alpha 0.5 with a colour matrix of brightness 1.5
    // and saturation 0 (lighter, without colour); unless keepActive the object stops
    // taking taps at once.
    static void disable(const platform::DisplayObjectPtr& obj, bool keepActive = false);
    // The normal look: 0.1 s back to alpha 1, brightness 1 and saturation 1; the object
    // takes taps again at once.
    static void enable(const platform::DisplayObjectPtr& obj);
    // Starts an animation by name; only ANIMATION_BOUNCE exists.
    static void animate(const platform::DisplayObjectPtr& btn, const std::string& animation);
    // The designed clip has a frame label of that name.
    static bool hasLabel(const platform::DisplayObjectPtr& clip, const std::string& name);

    static double defaultClickCooldown();
    static void setDefaultClickCooldown(double ms);

    // Each press on a button with a pressed look; the error service hides its toast here.
    static Signal<>& onPress();

private:
    static void setupWith(const platform::DisplayObjectPtr& btn, const Handler& onClick, Value& settings);
    static void showLabel(const platform::DisplayObjectPtr& btn);
    static void onClickEvent(platform::Event& e);
    static void onPressEvent(platform::Event& e);
    static void onRelease(platform::Event& e);
};

}  // namespace zolkavra
