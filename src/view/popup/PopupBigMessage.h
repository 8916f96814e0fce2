#pragma once
// The message box in a larger clip, for long texts (a mode's help).
#include <string>

#include "platform/core/Value.h"
#include "view/popup/PopupMessage.h"

namespace zolkavra {

class PopupBigMessage : public PopupMessage {
public:
    explicit PopupBigMessage(const std::string& messageId, const Value& messageParams = nullptr,
                             const std::string& titleId = "", const Value& titleParams = nullptr)
        : PopupMessage("mcPopupBigMessage", messageId, messageParams, titleId, titleParams) {}

    const char* kind() const override { return "PopupBigMessage"; }
};

}  // namespace zolkavra
