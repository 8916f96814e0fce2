#pragma once
// A message with an optional reward: without one the clip shows its frame "MESSAGE";
// with one, the frame of the reward's currency ("COIN", "TOKEN") and "+" the amount.
// OK closes with no result.
#include <string>

#include "platform/core/Value.h"
#include "view/popup/BasePopup.h"

namespace zolkavra {

class PopupDialog : public BasePopup {
public:
    static constexpr const char* FRAME_MESSAGE = "MESSAGE";

    // The message is a translation key (or a literal text) with its "$i" parameters; the
    // reward a record {currency, amount}, or null for none.
    explicit PopupDialog(const std::string& message, const Value& params = nullptr, const Value& reward = nullptr);

    const char* kind() const override { return "PopupDialog"; }

private:
    void onOk() { close(); }
};

}  // namespace zolkavra
