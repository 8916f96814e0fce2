/*
 * Carries an event's type, targets and flags from the dispatching code to the listeners and back.
 * A listener does not halt or cancel anything itself: it sets a flag, which the code running the
 * dispatch has to read. No method clears the flags, so an event dispatched a second time still
 * bears those set the first time.
 */
#pragma once
// A display or runtime event. Targets are plain pointers valid during the dispatch.
#include <exception>
#include <string>

namespace zolkavra::platform {

class EventDispatcher;

class Event {
public:
    // Types are matched by their text, not by pointer, so a string of equal content reaches the
    // same listeners.
    static constexpr const char* ADDED = "added";
    static constexpr const char* REMOVED = "removed";
    static constexpr const char* ADDED_TO_STAGE = "addedToStage";
    static constexpr const char* REMOVED_FROM_STAGE = "removedFromStage";
    static constexpr const char* ENTER_FRAME = "enterFrame";
    static constexpr const char* ACTIVATE = "activate";
    static constexpr const char* DEACTIVATE = "deactivate";
    static constexpr const char* SUSPEND = "suspend";
    static constexpr const char* EXITING = "exiting";
    static constexpr const char* CHANGE = "change";
    static constexpr const char* COMPLETE = "complete";
    static constexpr const char* SELECT = "select";

    explicit Event(std::string type, bool bubbles = false) : type_(std::move(type)), bubbles_(bubbles) {}
    virtual ~Event() = default;

    const std::string& type() const { return type_; }
    bool bubbles() const { return bubbles_; }
    EventDispatcher* target() const { return target_; }
    EventDispatcher* currentTarget() const { return currentTarget_; }

    void stopPropagation() { stopped_ = true; }
    // Sets both flags, so code that tests just propagationStopped() sees this stop too.
    void stopImmediatePropagation() { stopped_ = stoppedNow_ = true; }
    bool propagationStopped() const { return stopped_; }
    bool immediateStopped() const { return stoppedNow_; }
    // Makes EventDispatcher::dispatchEvent return false to its caller; the remaining listeners are
    // not stopped by this flag.
    void preventDefault() { defaultPrevented_ = true; }
    bool isDefaultPrevented() const { return defaultPrevented_; }

    // Null when the event is not a T, so the result needs a check before use.
    template <class T>
    T* as() { return dynamic_cast<T*>(this); }

    // Set by the runtime's own dispatches (frames, input): a listener that throws hands
    // its exception to this handler, and the other listeners still run.
    using ThrowHandler = void (*)(std::exception_ptr);
    // Null, the default, makes notifyListeners use the plain dispatch instead of the guarded one.
    void setThrowHandler(ThrowHandler h) { throwHandler_ = h; }
    ThrowHandler throwHandler() const { return throwHandler_; }

    // Set by the dispatcher.
    void setTarget(EventDispatcher* t) { target_ = t; }
    // Changes with each object whose listeners run, while target stays the object the event was
    // dispatched on.
    void setCurrentTarget(EventDispatcher* t) { currentTarget_ = t; }

private:
    std::string type_;
    bool bubbles_;
    EventDispatcher* target_ = nullptr;
    EventDispatcher* currentTarget_ = nullptr;
    bool stopped_ = false, stoppedNow_ = false, defaultPrevented_ = false;
    ThrowHandler throwHandler_ = nullptr;
};

}  // namespace zolkavra::platform
