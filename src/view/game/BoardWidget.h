#pragma once
// What the match board's widgets share: the designed clip they are drawn from (read by
// its named children and frame labels), and the container of the board they were built
// for, into which they put themselves when they show and which they forget on dispose.
//
// A display object takes children only once a shared_ptr owns it, so the clip is built in
// the constructor and becomes the widget's child when the widget first gets a parent.
#include <memory>
#include <string>

#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"

namespace zolkavra {

class BoardWidget : public platform::Sprite {
public:
    // The designed clip, the widget's only child once the widget has a parent.
    const platform::MovieClipPtr& clip() const { return clip_; }
    // The container it was built for; null once disposed (or when the board has gone).
    platform::ContainerPtr container() const { return container_.lock(); }

    const char* kind() const override { return "BoardWidget"; }

protected:
    BoardWidget(const std::string& assetName, const platform::ContainerPtr& container);

    // A named child of the designed clip, or null.
    template <class T = platform::DisplayObject>
    std::shared_ptr<T> part(const std::string& name) const {
        return clip_->getChild<T>(name);
    }
    // Into its container when it has no parent yet; out of its parent.
    void attach();
    void detach();
    void forgetContainer() { container_.reset(); }

private:
    void onAdded(platform::Event& e);

    platform::MovieClipPtr clip_;
    std::weak_ptr<platform::DisplayObjectContainer> container_;
};

}  // namespace zolkavra
