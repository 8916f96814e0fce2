/*
 * Keeps one Signal per event type and runs it when an event of that type is dispatched.
 * dispatchEvent sets the target, then notifyListeners sets the current target and calls the
 * listeners.
 */
#include "platform/core/EventDispatcher.h"

namespace zolkavra::platform {

Signal<Event&>* EventDispatcher::find(const std::string& type) const {
    for (auto& e : listeners_)
        if (e.type == type) return e.signal.get();
    return nullptr;
}

void EventDispatcher::addEventListener(const std::string& type, const EventListener& listener) {
    auto* s = find(type);
    if (!s) {
        // The Signal sits behind a unique_ptr, so its address holds when a listener adds a new
        // type mid-dispatch and the vector grows.
        listeners_.push_back({type, std::make_unique<Signal<Event&>>()});
        s = listeners_.back().signal.get();
    }
    s->add(listener);
}

void EventDispatcher::removeEventListener(const std::string& type, const EventListener& listener) {
    if (auto* s = find(type)) s->remove(listener);
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
    auto* s = find(type);
    // An entry outlives its last listener, so finding one is not enough.
    return s && s->numListeners() > 0;
}

void EventDispatcher::notifyListeners(Event& event) {
    auto* s = find(event.type());
    if (!s || s->numListeners() == 0) return;
    event.setCurrentTarget(this);
    if (auto onThrow = event.throwHandler()) s->dispatchGuarded(onThrow, event);
    else s->dispatch(event);
}

bool EventDispatcher::dispatchEvent(Event& event) {
    event.setTarget(this);
    notifyListeners(event);
    return !event.isDefaultPrevented();
}

}  // namespace zolkavra::platform
