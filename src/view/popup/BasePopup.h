#pragma once
// What the app's popups share: the designed clip they are drawn from (an asset named
// "mc" + the class name, its children read by name), the close with results, and the
// buttons that are released when the popup has closed.
//
// A display object can take children only once a shared_ptr owns it, so the clip is
// built (and read, and set up) in the constructor and becomes the popup's child when the
// popup is first put into a container: std::make_shared<PopupYesNo>(...) is all it takes.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classes/PopupContract.h"
#include "platform/core/Fn.h"
#include "platform/core/Value.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"

namespace zolkavra {

class BasePopup : public platform::Sprite, public PopupContract {
public:
    // The designed clip, the popup's only child once the popup has a parent.
    const platform::MovieClipPtr& clip() const { return clip_; }

    // Releases the buttons set up through setupButton.
    void onClosed() override { releaseButtons(); }

    const char* kind() const override { return "BasePopup"; }

protected:
    explicit BasePopup(const std::string& assetName);

    // A named child of the designed clip, or null.
    template <class T = platform::DisplayObject>
    std::shared_ptr<T> part(const std::string& name) const {
        return clip_->getChild<T>(name);
    }
    // A title or message field: the translation of textId (or the literal text) as HTML,
    // centred vertically. A clip without the field shows nothing.
    void setHtml(const std::string& field, std::string_view textId, const Value& params = nullptr);
    // Read from the right, a pair of answers changes sides too.
    static void mirrorForRightToLeft(const platform::DisplayObjectPtr& a, const platform::DisplayObjectPtr& b);
    // "+" and an amount of coins or tokens; what is not a finite number shows as 0.
    static std::string amountText(const Value& amount);
    // Ends the popup: the values reach the close callback.
    void close(std::vector<Value> results = {});
    // Button::setup, remembered for releaseButtons.
    void setupButton(const platform::DisplayObjectPtr& btn, const Fn<void()>& onClick, const Value& settings = nullptr);
    void releaseButtons();

private:
    void onAdded(platform::Event& e);

    platform::MovieClipPtr clip_;
    std::vector<std::weak_ptr<platform::DisplayObject>> buttons_;
};

}  // namespace zolkavra
