#pragma once
#include <string>

#include "platform/core/Event.h"

namespace zolkavra::platform {

// An exception that escaped a callback, caught at the top of the frame or of an input event.
class UncaughtErrorEvent : public Event {
public:
    static constexpr const char* UNCAUGHT_ERROR = "uncaughtError";
    explicit UncaughtErrorEvent(std::string message) : Event(UNCAUGHT_ERROR), message(std::move(message)) {}
    std::string message;
};

}  // namespace zolkavra::platform
