#pragma once
// The event by which a popup ends itself: dispatched on the popup or on anything inside
// it, it bubbles up to the popup's container, and its values reach the close callback.
// The back key sends one without values, so every close callback copes with none.
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Value.h"
#include "platform/display/DisplayObject.h"

namespace zolkavra {

class PopupEvent : public platform::Event {
public:
    static constexpr const char* CLOSE = "POPUP_CLOSE";

    explicit PopupEvent(std::string type, std::vector<Value> resultArgs = {})
        : Event(std::move(type), true), resultArgs_(std::move(resultArgs)) {}

    // The values given when the event was made, in order; empty for none.
    const std::vector<Value>& resultArgs() const { return resultArgs_; }

    // Dispatches a close event with these values on `from`.
    static void close(platform::DisplayObject& from, std::vector<Value> resultArgs = {});

private:
    std::vector<Value> resultArgs_;
};

}  // namespace zolkavra
