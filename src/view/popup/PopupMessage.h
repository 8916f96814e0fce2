#pragma once
// A message box: an optional title, the message and OK, which closes with no result (as
// the back key does).
#include <string>

#include "platform/core/Value.h"
#include "view/popup/BasePopup.h"

namespace zolkavra {

class PopupMessage : public BasePopup {
public:
    // The message and the title are translation keys (or literal texts) with their "$i"
    // parameters; a title of "" shows none.
    explicit PopupMessage(const std::string& messageId, const Value& messageParams = nullptr,
                          const std::string& titleId = "", const Value& titleParams = nullptr);

    void onOpened() override {}

    const char* kind() const override { return "PopupMessage"; }

protected:
    // The same box drawn from another designed clip.
    PopupMessage(const char* assetName, const std::string& messageId, const Value& messageParams,
                 const std::string& titleId, const Value& titleParams);

private:
    void onOk() { close(); }
};

}  // namespace zolkavra
