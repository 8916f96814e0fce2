#pragma once
#include "platform/core/Event.h"

namespace zolkavra::platform {

// The stage's focus moved: FOCUS_OUT on the object that lost it, then FOCUS_IN on the
// one that has it now. Both bubble.
class FocusEvent : public Event {
public:
    static constexpr const char* FOCUS_IN = "focusIn";
    static constexpr const char* FOCUS_OUT = "focusOut";

    explicit FocusEvent(std::string type) : Event(std::move(type), true) {}
};

}  // namespace zolkavra::platform
