/*
 * Makes display objects into buttons with a click handler, an up and a down look, a label, a
 * cooldown between clicks and an optional pulse. setupWith stores an Entry in a registry keyed by
 * the object, and the static event handlers find it again through the event's currentTarget. Keys
 * are weak, so the registry keeps no button alive. Setting a button up again releases it first,
 * which drops the old handlers and pending timeouts.
 */
#include "Button.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "TextUtil.h"
#include "foundation/timer/Updater.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Stage.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"

namespace zolkavra {

using platform::DisplayObject;
using platform::DisplayObjectContainer;
using platform::DisplayObjectPtr;
using platform::Event;
using platform::MouseEvent;
using platform::MovieClip;

namespace {

constexpr std::size_t FIRST_SWEEP = 64;
// The greyed and the normal look: alpha, and a colour matrix that lightens and greys.
constexpr double LOOK_SECONDS = 0.1;
// Keys the per-frame pulse of each button (with the button itself).
const char BOUNCE_KEY = 0;

// Ordered by ownership and not by address, so a key keeps its place after its object has died, and
// a new object at the same address is not mistaken for the old one.
template <class V>
using WeakMap = std::map<std::weak_ptr<const DisplayObject>, V, std::owner_less<>>;

struct State {
    WeakMap<std::shared_ptr<Button::Entry>> registry;
    std::size_t sweepAt = FIRST_SWEEP;
    std::weak_ptr<DisplayObject> stage;  // where the mouse-up listener is
    std::weak_ptr<MovieClip> pressed;
    double defaultClickCooldown = 500;
    Signal<> onPress;
    // mouseChildren of a container before disable took it, for enable to give back.
    WeakMap<bool> mouseChildrenBefore;
};

State& state() {
    static State s;
    return s;
}

// Returns shared ownership, so an entry in use by a caller survives a handler that releases the
// button.
std::shared_ptr<Button::Entry> find(const DisplayObject* btn) {
    if (!btn) return nullptr;
    auto& registry = state().registry;
    auto it = registry.find(btn->weak_from_this());
    if (it == registry.end()) return nullptr;
    if (it->first.expired()) {
        registry.erase(it);
        return nullptr;
    }
    return it->second;
}

double number(const Value& settings, const char* name, double otherwise) {
    return ValueUtil::number(ValueUtil::field(settings, name)).value_or(otherwise);
}

bool flag(const Value& settings, const char* name) { return ValueUtil::truthy(ValueUtil::field(settings, name)); }

// Both labels are needed. A clip with just one of them gets no press listeners and stays on the
// frame where setupWith stopped it.
bool hasPressedLook(const DisplayObject* btn) {
    auto* clip = dynamic_cast<const MovieClip*>(btn);
    return clip && clip->hasLabel(Button::UP) && clip->hasLabel(Button::DOWN);
}

// Each call builds a new callback, but with the same key for the same button; release relies on
// this to remove a pulse that animate added. The weak pointer keeps the listener from holding the
// button alive.
Fn<void()> bounceOf(const DisplayObjectPtr& btn) {
    std::weak_ptr<DisplayObject> weak = btn;
    return fnOf<void()>(btn.get(), &BOUNCE_KEY, [weak] {
        auto b = weak.lock();
        if (!b) return;
        DisplayObjectPtr target = b;
        if (auto* c = dynamic_cast<DisplayObjectContainer*>(b.get()))
            if (auto bg = c->getChildByName("bg")) target = bg;
        if (b->mouseEnabled()) {
            // One round takes 2 * pi * 300, about 1885 ms. Width and height swing between 0.96 and
            // 1.04 a quarter round apart: at t = 0 the width is 1.04 and the height 1.
            const double t = Updater::totalTime() / 300;
            target->setScaleX(1 + 0.04 * std::cos(t));
            target->setScaleY(1 + 0.04 * std::sin(t));
        } else {
            // A button that takes no mouse input rests at its normal size instead of stopping in
            // the middle of a pulse.
            target->setScaleX(1);
            target->setScaleY(1);
        }
    });
}

}  // namespace

double Button::defaultClickCooldown() { return state().defaultClickCooldown; }
void Button::setDefaultClickCooldown(double ms) { state().defaultClickCooldown = ms; }
Signal<>& Button::onPress() { return state().onPress; }

void Button::setup(const DisplayObjectPtr& btn, const Handler& onClick, Value& settings) {
    setupWith(btn, onClick, settings);
}

// setupWith may replace settings that are not an object and may add the default cooldown. The
// const overloads give it a copy to change, while the others let the caller see the result.
void Button::setup(const DisplayObjectPtr& btn, const Handler& onClick, const Value& settings) {
    Value own = settings;
    setupWith(btn, onClick, own);
}

namespace {
Button::Handler wrap(const Fn<void()>& f) {
    // An empty callback stays empty, so setupWith adds no click listener for it.
    if (!f) return nullptr;
    // Keeps the handler's key, so listeners compare as the handler does.
    return Button::Handler::make(f.key(), [f](const ButtonClick&) { f(); }, {}, false);
}
}  // namespace

void Button::setup(const DisplayObjectPtr& btn, const Fn<void()>& onClick, Value& settings) {
    setupWith(btn, wrap(onClick), settings);
}

void Button::setup(const DisplayObjectPtr& btn, const Fn<void()>& onClick, const Value& settings) {
    Value own = settings;
    setupWith(btn, wrap(onClick), own);
}

void Button::setup(const DisplayObjectPtr& btn, std::nullptr_t, Value& settings) { setupWith(btn, nullptr, settings); }

void Button::setup(const DisplayObjectPtr& btn, std::nullptr_t, const Value& settings) {
    Value own = settings;
    setupWith(btn, nullptr, own);
}

void Button::setupWith(const DisplayObjectPtr& btn, const Handler& onClick, Value& settings) {
    if (!settings.is_object()) settings = Value::object();
    State& s = state();
    // One listener for mouse-up anywhere, on whichever stage the app runs.
    platform::Stage* stage = Updater::stage();
    if (!stage) stage = platform::Stage::current();
    // The listener moves when the app's stage changes; on the same stage no second one is added.
    if (stage && s.stage.lock().get() != stage) {
        if (auto old = s.stage.lock()) old->removeEventListener(MouseEvent::MOUSE_UP, fn(&Button::onRelease));
        stage->addEventListener(MouseEvent::MOUSE_UP, fn(&Button::onRelease));
        s.stage = stage->weak_from_this();
    }
    // A null button still gets the stage listener set up, but nothing else.
    if (!btn) return;
    // Must come before the new listeners are added: release removes them by function and would
    // take the new ones too.
    release(btn);

    // Every click on the button has the button itself as its target.
    if (auto* c = dynamic_cast<DisplayObjectContainer*>(btn.get())) c->setMouseChildren(false);

    const Value& cooldown = ValueUtil::field(settings, "clickCooldown");
    // Only a null clickCooldown takes the default, so an explicit 0 switches the cooldown off for
    // this button.
    if (s.defaultClickCooldown > 0 && cooldown.is_null()) settings["clickCooldown"] = s.defaultClickCooldown;

    if (onClick) btn->addEventListener(MouseEvent::CLICK, fn(&Button::onClickEvent));

    auto entry = std::make_shared<Entry>();
    if (onClick) entry->onClick.add(onClick);
    entry->settings = settings;
    s.registry[btn->weak_from_this()] = entry;
    // The threshold follows the number of survivors, so sweeps stay rare as the registry grows: 54
    // left out of 64 put the next one at 108, while 20 left put it back at 64.
    if (s.registry.size() >= s.sweepAt) {
        std::erase_if(s.registry, [](const auto& e) { return e.first.expired(); });
        s.sweepAt = std::max(FIRST_SWEEP, s.registry.size() * 2);
    }

    if (auto clip = std::dynamic_pointer_cast<MovieClip>(btn)) {
        clip->stop();
        if (hasPressedLook(clip.get())) {
            clip->addEventListener(MouseEvent::MOUSE_DOWN, fn(&Button::onPressEvent));
            clip->addEventListener(MouseEvent::ROLL_OUT, fn(&Button::onRelease));
            clip->gotoAndStop(UP);
        }
        showLabel(btn);
    }

    const Value& animation = ValueUtil::field(settings, "animation");
    if (animation.is_string()) animate(btn, animation.get<std::string>());
}

void Button::release(const DisplayObjectPtr& btn) {
    if (!btn) return;
    btn->removeEventListener(MouseEvent::CLICK, fn(&Button::onClickEvent));
    btn->removeEventListener(MouseEvent::MOUSE_DOWN, fn(&Button::onPressEvent));
    btn->removeEventListener(MouseEvent::ROLL_OUT, fn(&Button::onRelease));
    Updater::removeListener(bounceOf(btn));
    if (auto entry = find(btn.get())) {
        // A click may still wait for the next frame, and the entry may have other holders. Without
        // handlers that late dispatch reaches nobody.
        entry->onClick.removeAll();
        for (EventTimer::Id id : entry->timeouts) Updater::timer().clearEvent(id);
        entry->timeouts.clear();
    }
    state().registry.erase(btn->weak_from_this());
}

std::shared_ptr<Button::Entry> Button::getButton(const DisplayObject* btn) { return find(btn); }

void Button::setText(const DisplayObjectPtr& btn, const std::string& textId, const Value& textParams) {
    auto entry = find(btn.get());
    if (!entry) return;
    // Stored in the entry and not just shown, because presses and releases draw the label again
    // from these settings.
    entry->settings["textId"] = textId;
    entry->settings["textParams"] = textParams;
    showLabel(btn);
}

// Looks the text field up on every call, since the frames of a clip can hold different ones. That
// is why a call follows each gotoAndStop here.
void Button::showLabel(const DisplayObjectPtr& btn) {
    auto entry = find(btn.get());
    auto* container = dynamic_cast<DisplayObjectContainer*>(btn.get());
    if (!entry || !container) return;
    auto tf = container->getChild<platform::TextField>(LABEL);
    const Value& textId = ValueUtil::field(entry->settings, "textId");
    if (!tf || !textId.is_string()) return;
    TextUtil::setText(tf, textId.get<std::string>(), ValueUtil::field(entry->settings, "textParams"),
                      Value{{"verticalCenter", true}, {"upperCase", false}});
}

void Button::onClickEvent(Event& e) {
    auto* btn = dynamic_cast<DisplayObject*>(e.currentTarget());
    auto entry = find(btn);
    if (!entry || entry->clickDisabled) return;
    const Value& settings = entry->settings;

    ButtonClick click;
    const Value& params = ValueUtil::field(settings, "params");
    // An array is passed on as it is, and a single value is appended as one element, so 7 arrives
    // as [7].
    if (params.is_array()) click.params = params;
    else if (!params.is_null()) click.params.push_back(params);
    // The event is copied, because a handler run in the next frame can no longer refer to e.
    if (flag(settings, "addMouseEvent"))
        if (auto* m = e.as<MouseEvent>()) click.event = *m;

    if (flag(settings, "noDelay")) {
        // The handler may release this button or set it up again. The local entry keeps settings
        // valid, and the cooldown below then touches only the old entry.
        entry->onClick.dispatch(click);
    } else {
        std::weak_ptr<Entry> weak = entry;
        Updater::timer().addEventNextFrame([weak, click] {
            if (auto en = weak.lock()) en->onClick.dispatch(click);
        });
    }

    // Starts at the click, even when the handler waits for the next frame. With 500, a click 300
    // ms after an accepted one is dropped. Zero or a negative value means no cooldown.
    const double cooldown = number(settings, "clickCooldown", 0);
    if (cooldown > 0) {
        entry->clickDisabled = true;
        std::weak_ptr<Entry> weak = entry;
        // Clicks are swallowed meanwhile, so this is the only pending end of a cooldown.
        EventTimer::Id id = Updater::timer().addEventFromNow(cooldown, [weak] {
            if (auto en = weak.lock()) {
                en->clickDisabled = false;
                en->timeouts.clear();
            }
        });
        // Kept so that release can cancel a running cooldown; the callback empties the list once
        // the id is spent.
        entry->timeouts.push_back(id);
    }
}

void Button::onPressEvent(Event& e) {
    auto* clip = dynamic_cast<MovieClip*>(e.currentTarget());
    if (!clip || !find(clip)) return;
    State& s = state();
    // Fires before the clip changes its frame, and only for clips with both labels, since no
    // others get this listener.
    s.onPress.dispatch();
    auto self = std::static_pointer_cast<MovieClip>(clip->shared_from_this());
    // One clip is down at a time: a second finger lets the first one up.
    if (auto before = s.pressed.lock(); before && before != self) {
        before->gotoAndStop(UP);
        showLabel(before);
    }
    s.pressed = self;
    self->gotoAndStop(DOWN);
    showLabel(self);
}

// Serves both the stage's mouse-up and a clip's roll-out, and acts on the pressed clip whatever
// the event's target. When both arrive for one press, the second finds nothing pressed and
// returns.
void Button::onRelease(Event&) {
    State& s = state();
    auto clip = s.pressed.lock();
    if (!clip) return;
    s.pressed.reset();
    clip->gotoAndStop(UP);
    showLabel(clip);
}

void Button::animate(const DisplayObjectPtr& btn, const std::string& animation) {
    if (!btn) return;
    // Other names have no effect. Asking twice for the pulse adds it once, as the two callbacks
    // compare equal.
    if (animation == ANIMATION_BOUNCE) Updater::addListener(bounceOf(btn));
}

bool Button::hasLabel(const DisplayObjectPtr& clip, const std::string& name) {
    auto* mc = dynamic_cast<MovieClip*>(clip.get());
    return mc && mc->hasLabel(name);
}

void Button::disable(const DisplayObjectPtr& obj, bool keepActive) {
    if (!obj) return;
    platform::Tween::to(obj, LOOK_SECONDS, {.alpha = 0.5, .brightness = 1.5, .saturation = 0});
    // Greyed, but still taking clicks.
    if (keepActive) return;
    obj->setMouseEnabled(false);
    if (auto* c = dynamic_cast<DisplayObjectContainer*>(obj.get())) {
        // Children would take the taps a container no longer takes.
        auto& before = state().mouseChildrenBefore;
        // Only the first disable records the value. A second one would read the false set by the
        // first, and enable would then give back false to a container that had true.
        if (!before.contains(obj->weak_from_this())) before[obj->weak_from_this()] = c->mouseChildren();
        c->setMouseChildren(false);
    }
}

void Button::enable(const DisplayObjectPtr& obj) {
    if (!obj) return;
    platform::Tween::to(obj, LOOK_SECONDS, {.alpha = 1, .brightness = 1, .saturation = 1});
    obj->setMouseEnabled(true);
    auto& before = state().mouseChildrenBefore;
    if (auto it = before.find(obj->weak_from_this()); it != before.end()) {
        // A container set up as a button had false recorded, so its children still take no clicks
        // afterwards. Without a record, as after a disable with keepActive, mouseChildren is left
        // alone.
        if (auto* c = dynamic_cast<DisplayObjectContainer*>(obj.get())) c->setMouseChildren(it->second);
        before.erase(it);
    }
}

}  // namespace zolkavra
