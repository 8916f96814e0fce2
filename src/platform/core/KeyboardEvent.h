/*
 * Carries a key press or release as a bubbling event, with the code of the key and a character
 * code.
 */
#pragma once
#include "platform/core/Event.h"

namespace zolkavra::platform {

class KeyboardEvent : public Event {
public:
    static constexpr const char* KEY_DOWN = "keyDown";
    static constexpr const char* KEY_UP = "keyUp";

    // Key codes the app tests.
    static constexpr unsigned BACK = 16777238;  // the phone's back key
    static constexpr unsigned ESCAPE = 27;
    static constexpr unsigned ENTER = 13;
    static constexpr unsigned BACKSPACE = 8;

    // charCode stays 0 when the caller passes none.
    KeyboardEvent(std::string type, unsigned keyCode, unsigned charCode = 0)
        : Event(std::move(type), true), keyCode(keyCode), charCode(charCode) {}

    unsigned keyCode;
    unsigned charCode;
};

}  // namespace zolkavra::platform
