/*
 * The constructor registers listener_ and the destructor removes that same one, so collection
 * lasts for one scope: declare the object before the code that may throw, then read messages.
 */
#pragma once
// Collects the messages of the runtime's uncaught-error event while it lives.
#include <string>
#include <vector>

#include "platform/core/EventDispatcher.h"
#include "platform/runtime/Runtime.h"
#include "platform/core/UncaughtErrorEvent.h"

namespace zolkavra::test {

class UncaughtErrors {
public:
    UncaughtErrors()
        : listener_([this](platform::Event& e) {
              messages.push_back(static_cast<platform::UncaughtErrorEvent&>(e).message);
          }) {
        platform::Runtime::get().addEventListener(platform::UncaughtErrorEvent::UNCAUGHT_ERROR, listener_);
    }
    ~UncaughtErrors() {
        platform::Runtime::get().removeEventListener(platform::UncaughtErrorEvent::UNCAUGHT_ERROR, listener_);
    }
    // The registered lambda captures this, so a copied listener would still push into the first
    // object's messages.
    UncaughtErrors(const UncaughtErrors&) = delete;
    UncaughtErrors& operator=(const UncaughtErrors&) = delete;

    std::vector<std::string> messages;

private:
    platform::EventListener listener_;
};

}  // namespace zolkavra::test
