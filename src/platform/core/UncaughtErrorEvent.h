#pragma once
#include <string>

#include "platform/core/Event.h"

namespace zolkavra::platform {

// An exception that escaped a callback, caught at the top of the frame or of an input event.
// A listener that handles it calls preventDefault(), else the runtime reports it itself.
class UncaughtErrorEvent : public Event {
public:
    static constexpr const char* UNCAUGHT_ERROR = "uncaughtError";
    explicit UncaughtErrorEvent(std::string message, int errorID = 0, std::string stackTrace = {})
        : Event(UNCAUGHT_ERROR),
          message(std::move(message)),
          errorID(errorID),
          stackTrace(stackTrace.empty() ? this->message : std::move(stackTrace)) {}
    std::string message;
    // The error's own number: a JSON error's id, a system error's code; 0 when it has none.
    int errorID;
    // What is known of where it came from: the exception's type and message.
    std::string stackTrace;
};

}  // namespace zolkavra::platform
