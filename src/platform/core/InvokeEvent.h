#pragma once
#include <string>
#include <vector>

#include "platform/core/Event.h"

namespace zolkavra::platform {

// The app was launched or invoked (a deep link, a notification) with a reason and arguments.
class InvokeEvent : public Event {
public:
    static constexpr const char* INVOKE = "invoke";

    InvokeEvent(std::string reason, std::vector<std::string> arguments)
        : Event(INVOKE), reason(std::move(reason)), arguments(std::move(arguments)) {}

    std::string reason;
    std::vector<std::string> arguments;
};

}  // namespace zolkavra::platform
