#pragma once
// The app's named display layers: fixed bands of the display, stacked in the order they
// were made, into which pages, the top bar, popups and effects are put by name, so that
// a popup always lies over a page and an effect over both. A Layer is a wrapper that
// forwards to its container, not a display object itself.
#include <memory>
#include <string>

#include "platform/display/DisplayObjectContainer.h"
#include "platform/core/Value.h"

namespace zolkavra {

class Layer {
public:
    using Ptr = std::shared_ptr<Layer>;

    // The container into which new layers without a parent go (the app root).
    static void setup(const platform::ContainerPtr& root);
    // Registers a layer over container (a new empty one when null) with settings
    // {mouseEnabled, mouseChildren}. A name already registered is left as it was;
    // the registered layer is returned either way.
    static Ptr addLayer(const std::string& name, platform::ContainerPtr container = nullptr,
                        const Value& settings = nullptr);
    // Forgets the layer; its container stays in the display until its owner removes it.
    static void removeLayer(const std::string& name);
    // The layer `name`, else the layer `fallbackName`, else null.
    static Ptr getLayer(const std::string& name, const std::string& fallbackName = "");

    // Forwarded to the container; a removed layer holds none and does nothing.
    platform::DisplayObjectPtr addChild(const platform::DisplayObjectPtr& child);
    platform::DisplayObjectPtr removeChild(const platform::DisplayObjectPtr& child);
    platform::DisplayObjectPtr getChildByName(const std::string& name) const;
    platform::DisplayObjectPtr getChildAt(int index) const;
    int numChildren() const;

    const platform::ContainerPtr& container() const { return container_; }
    const Value& settings() const { return settings_; }
    const std::string& name() const { return name_; }

    Layer(std::string name, platform::ContainerPtr container, Value settings);

private:
    std::string name_;
    platform::ContainerPtr container_;
    Value settings_;
};

}  // namespace zolkavra
