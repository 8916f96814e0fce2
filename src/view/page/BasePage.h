#pragma once
// What the app's displayed pages share: the designed clip they are drawn from (an asset
// named "mc" + the class name, its children read by name) and the page contract.
//
// A display object can take children only once a shared_ptr owns it, so the clip is
// built (and read, and laid out) in the constructor and becomes the page's child when the
// page is first put into a container: std::make_shared<LoadingPage>() is all it takes.
#include <memory>
#include <string>

#include "classes/Page.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"

namespace zolkavra {

class BasePage : public platform::Sprite, public Page {
public:
    // The designed clip, the page's only child once the page has a parent.
    const platform::MovieClipPtr& clip() const { return clip_; }

    const char* kind() const override { return "BasePage"; }

protected:
    explicit BasePage(const std::string& assetName);

    // A named child of the designed clip, or null.
    template <class T = platform::DisplayObject>
    std::shared_ptr<T> part(const std::string& name) const {
        return clip_->getChild<T>(name);
    }

private:
    void onAdded(platform::Event& e);

    platform::MovieClipPtr clip_;
};

}  // namespace zolkavra
