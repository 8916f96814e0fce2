#include "classes/Popup.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "classes/PopupContract.h"
#include "classes/PopupEvent.h"
#include "foundation/ui/Layer.h"
#include "foundation/ui/Screen.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/MemoryTracker.h"
#include "platform/assets/Assets.h"
#include "platform/display/MovieClip.h"
#include "platform/sound/SoundManager.h"
#include "platform/tween/Tween.h"

namespace zolkavra {

using namespace platform;

namespace {

// One shown popup until it has closed. The popup is held weakly: a popup taken off the
// screen without closing is not kept alive by the registry.
struct Shown {
    std::weak_ptr<DisplayObject> popup;
    std::weak_ptr<DisplayObjectContainer> container;
    Popup::CloseCallback callback;
};

std::vector<std::shared_ptr<Shown>>& registry() {
    static std::vector<std::shared_ptr<Shown>> shown;
    return shown;
}

void prune() {
    auto& r = registry();
    r.erase(std::remove_if(r.begin(), r.end(), [](const auto& s) { return s->popup.expired(); }), r.end());
}

// Keys of the manager's callbacks on a container or a popup, so they can be removed.
const char kCloseListener = 0;
const char kOpened = 0;
const char kClosed = 0;

PopupContract* contractOf(DisplayObject* obj) { return dynamic_cast<PopupContract*>(obj); }

// A hook that throws is ignored: the popup goes on opening or closing.
template <class F>
void hook(DisplayObject& popup, const char* name, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::debug("[Popup::hook]", popup.name(), name, e.what());
    } catch (...) {
        Log::debug("[Popup::hook]", popup.name(), name);
    }
}

bool preventsClose(DisplayObject& obj) {
    auto* c = contractOf(&obj);
    bool prevent = false;
    if (c) hook(obj, "preventClose", [&] { prevent = c->preventClose(); });
    return prevent;
}

bool isVertical(DisplayObject& popup) {
    auto* c = contractOf(&popup);
    std::string direction = PopupContract::VERTICAL;
    if (c) hook(popup, "direction", [&] { direction = c->direction(); });
    return direction != PopupContract::HORIZONTAL;
}

void setInput(DisplayObject& popup, bool on) {
    popup.setMouseEnabled(on);
    if (auto* c = dynamic_cast<DisplayObjectContainer*>(&popup)) c->setMouseChildren(on);
}

bool isClosing(const DisplayObject& obj) { return obj.name().rfind(Popup::CLOSING_PREFIX, 0) == 0; }

std::string describe(const DisplayObjectPtr& obj) { return obj ? obj->name() : std::string("null"); }

// The popup of a container the manager made; null for any other object.
DisplayObjectPtr popupOfContainer(const DisplayObject* obj) {
    for (auto& s : registry())
        if (s->container.lock().get() == obj) return s->popup.lock();
    return nullptr;
}

DisplayObjectPtr find(const std::string& name) {
    auto layer = Layer::getLayer(Popup::LAYER);
    if (!layer || !layer->container()) return nullptr;
    auto& kids = layer->container()->children();
    DisplayObjectPtr found;
    for (auto it = kids.rbegin(); it != kids.rend() && !found; ++it)
        if (name.empty() || (*it)->name() == name) found = *it;
    if (!found) return nullptr;
    if (auto popup = popupOfContainer(found.get())) return popup;
    return found;
}

// What closePopup does to the object it found.
bool requestClose(const DisplayObjectPtr& obj) {
    if (!obj || isClosing(*obj)) return false;
    if (!preventsClose(*obj)) PopupEvent::close(*obj);
    return true;
}

void opened(const std::weak_ptr<DisplayObject>& weak) {
    auto popup = weak.lock();
    if (!popup) return;
    setInput(*popup, true);
    if (auto* c = contractOf(popup.get())) hook(*popup, "onOpened", [&] { c->onOpened(); });
}

void closed(const std::shared_ptr<Shown>& shown, const std::vector<Value>& results) {
    auto popup = shown->popup.lock();
    auto container = shown->container.lock();
    if (popup)
        if (auto* c = contractOf(popup.get())) hook(*popup, "onClosed", [&] { c->onClosed(); });
    if (container)
        if (auto parent = container->parent()) parent->removeChild(container);
    // The entry goes before the callback runs, which may show or close other popups.
    auto callback = std::move(shown->callback);
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), shown), r.end());
    if (callback) callback(results);
}

void onClose(const std::shared_ptr<Shown>& shown, Event& e) {
    auto popup = shown->popup.lock();
    auto container = shown->container.lock();
    if (!popup || !container) return;
    // A popup closes once: later close events from it are not heard.
    container->removeEventListener(PopupEvent::CLOSE, fnOf<void(Event&)>(container.get(), &kCloseListener, [](Event&) {}));
    std::vector<Value> results;
    if (auto* pe = e.as<PopupEvent>()) results = pe->resultArgs();
    popup->setName(Popup::CLOSING_PREFIX + popup->name());
    SoundManager::play("fx", "popup");
    if (auto* c = contractOf(popup.get())) hook(*popup, "onClosing", [&] { c->onClosing(); });
    if (auto modal = container->getChildByName("modal")) modal->setVisible(false);
    // A close during the opening animation cuts it short; onOpened then never runs.
    Tween::killTweensOf(popup);
    auto done = fnOf<void()>(popup.get(), &kClosed, [shown, results] { closed(shown, results); });
    if (isVertical(*popup)) {
        Tween::to(popup, 0.2, TweenVars{.ease = Ease::BackIn}.scale(0.5));
        Tween::to(popup, 0.2, {.y = 200, .alpha = 0, .ease = Ease::ExpoIn, .onComplete = done});
    } else {
        Tween::to(popup, 0.3, {.x = -480, .onComplete = done});
    }
}

}  // namespace

void Popup::show(const DisplayObjectPtr& popup, CloseCallback closeCallback, const std::string& name) {
    auto layer = Layer::getLayer(LAYER);
    if (!popup || !layer || !layer->container()) {
        Log::error("[Popup::show] no popup or no layer \"popup\"", describe(popup));
        return;
    }
    prune();
    auto container = Assets::create<MovieClip>("mcPopupContainer");
    if (!container) container = std::make_shared<MovieClip>();
    auto shown = std::make_shared<Shown>(Shown{popup, container, std::move(closeCallback)});
    registry().push_back(shown);
    container->addEventListener(PopupEvent::CLOSE, fnOf<void(Event&)>(container.get(), &kCloseListener,
                                                                      [shown](Event& e) { onClose(shown, e); }));

    Screen::attach(container, Screen::MIDDLE_CENTER);
    if (auto modal = container->getChildByName("modal")) {
        Screen::fillWidth(modal, true);
        modal->setAlpha(0.4);
    }

    std::string popupName = name.empty() ? "_popup_" + std::to_string(count_) : name;
    ++count_;
    popup->setName(popupName);
    container->addChild(popup);
    MemoryTracker::track(*popup, popupName);

    layer->addChild(container);
    container->setName(popupName);

    Tween::killTweensOf(popup);
    if (auto* c = contractOf(popup.get())) hook(*popup, "onOpening", [&] { c->onOpening(); });
    setInput(*popup, false);

    auto done = fnOf<void()>(popup.get(), &kOpened, [weak = std::weak_ptr<DisplayObject>(popup)] { opened(weak); });
    if (isVertical(*popup)) {
        Tween::fromTo(popup, 0.3, TweenVars{.y = -200}.scale(0.5),
                      TweenVars{.y = popup->y(), .ease = Ease::BackOut, .onComplete = done}.scale(1));
    } else {
        Tween::fromTo(popup, 0.5, {.x = 480}, {.x = popup->x(), .onComplete = done});
    }
    SoundManager::play("fx", "popup");
}

bool Popup::closePopup(const std::string& name) {
    auto obj = find(name);
    Log::debug("[Popup::closePopup]", name.empty() ? std::string("null") : name, describe(obj));
    return requestClose(obj);
}

void Popup::closeAll() {
    prune();
    // By the popup itself, not by name: a name may be shared, and the container keeps
    // its name while closing, so a look-up by name would find the first one again.
    auto shown = registry();
    for (auto& s : shown) requestClose(s->popup.lock());
}

DisplayObjectPtr Popup::getPopup(const std::string& name) {
    auto obj = find(name);
    Log::debug("[Popup::getPopup]", name.empty() ? std::string("null") : name, describe(obj));
    return obj;
}

int Popup::numPopups() {
    auto layer = Layer::getLayer(LAYER);
    return layer ? layer->numChildren() : 0;
}

}  // namespace zolkavra
