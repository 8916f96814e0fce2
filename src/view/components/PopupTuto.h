#pragma once
// The tutorial bubble: a light speech bubble with a text (frame "TEXT") or a picture and
// a text (frame "IMAGE", the picture by its frame label), a next button that closes with
// true and a close button that closes with false; the back key closes it with no result.
// It slides in from the right and out to the left; only a modal bubble dims what lies
// below. Read from the right, the bubble's tail and its two buttons change sides.
#include <optional>
#include <string>

#include "platform/core/Value.h"
#include "view/popup/BasePopup.h"

namespace zolkavra {

class PopupTuto : public BasePopup {
public:
    explicit PopupTuto(const std::string& messageId, const Value& messageParams = nullptr, bool bNext = false,
                       bool bClose = true, bool bModal = true, std::optional<std::string> imageLabel = std::nullopt);

    bool bNext() const { return bNext_; }
    bool bClose() const { return bClose_; }
    bool bModal() const { return bModal_; }

    std::string direction() const override { return HORIZONTAL; }
    void onOpening() override;

    const char* kind() const override { return "PopupTuto"; }

private:
    void onNext() { close({true}); }
    void onClose() { close({false}); }

    bool bNext_, bClose_, bModal_;
};

}  // namespace zolkavra
