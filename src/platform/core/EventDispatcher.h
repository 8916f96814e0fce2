#pragma once
// Listeners per event type, removed and de-duplicated by callback identity.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Alive.h"
#include "platform/core/Event.h"
#include "platform/core/Signal.h"

namespace zolkavra::platform {

using EventListener = Fn<void(Event&)>;

class EventDispatcher : public Alive {
public:
    virtual ~EventDispatcher() = default;

    virtual void addEventListener(const std::string& type, const EventListener& listener);
    virtual void removeEventListener(const std::string& type, const EventListener& listener);
    bool hasEventListener(const std::string& type) const;
    // Runs this object's listeners for the event (no bubbling here; display objects add it).
    virtual bool dispatchEvent(Event& event);

protected:
    // Calls the listeners of this object only, with currentTarget set to it.
    void notifyListeners(Event& event);

private:
    struct Entry {
        std::string type;
        std::unique_ptr<Signal<Event&>> signal;
    };
    Signal<Event&>* find(const std::string& type) const;
    std::vector<Entry> listeners_;
};

}  // namespace zolkavra::platform
