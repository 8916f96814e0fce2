/*
 * Keeps one table of layers by name for the whole program and hands out shared wrappers over their
 * containers. The root has to be set before layers are added, because a new container is attached
 * to it at that moment and not later. After that, callers look a layer up by name and work on its
 * children through the wrapper. Removal empties the wrapper as well as the table entry, so code
 * that still holds the pointer gets null or 0 back.
 */
#include "Layer.h"

#include <map>

#include "foundation/utils/ValueUtil.h"

namespace zolkavra {

namespace {

struct Registry {
    std::map<std::string, Layer::Ptr> layers;
    // Weak, so the table does not keep the app root alive; once the root is gone, new containers
    // are registered without a parent.
    std::weak_ptr<platform::DisplayObjectContainer> root;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

Layer::Layer(std::string name, platform::ContainerPtr container, Value settings)
    : name_(std::move(name)), container_(std::move(container)), settings_(std::move(settings)) {}

void Layer::setup(const platform::ContainerPtr& root) { registry().root = root; }

Layer::Ptr Layer::addLayer(const std::string& name, platform::ContainerPtr container, const Value& settings) {
    auto& r = registry();
    if (auto it = r.layers.find(name); it != r.layers.end()) return it->second;
    if (!container) container = std::make_shared<platform::DisplayObjectContainer>();
    Value s = settings.is_object() ? settings : Value::object();
    container->setName(name);
    auto root = r.root.lock();
    // A container that already has a parent keeps its place in the display and is merely wrapped.
    if (!container->parent() && root) root->addChild(container);
    // An absent or null flag leaves the container's own value as it is.
    if (s.contains("mouseEnabled") && !s["mouseEnabled"].is_null())
        container->setMouseEnabled(ValueUtil::truthy(s["mouseEnabled"]));
    if (s.contains("mouseChildren") && !s["mouseChildren"].is_null())
        container->setMouseChildren(ValueUtil::truthy(s["mouseChildren"]));
    auto layer = std::make_shared<Layer>(name, std::move(container), std::move(s));
    r.layers[name] = layer;
    return layer;
}

void Layer::removeLayer(const std::string& name) {
    auto& r = registry();
    auto it = r.layers.find(name);
    if (it == r.layers.end()) return;
    // Moved out before the erase: the map may hold the last reference, and the wrapper is still
    // written to below.
    Ptr layer = std::move(it->second);
    r.layers.erase(it);
    layer->container_.reset();
    layer->settings_ = nullptr;
}

Layer::Ptr Layer::getLayer(const std::string& name, const std::string& fallbackName) {
    auto& r = registry();
    if (auto it = r.layers.find(name); it != r.layers.end()) return it->second;
    if (fallbackName.empty()) return nullptr;
    if (auto it = r.layers.find(fallbackName); it != r.layers.end()) return it->second;
    return nullptr;
}

platform::DisplayObjectPtr Layer::addChild(const platform::DisplayObjectPtr& child) {
    if (!container_ || !child) return child;
    return container_->addChild(child);
}

platform::DisplayObjectPtr Layer::removeChild(const platform::DisplayObjectPtr& child) {
    if (!container_ || !child) return nullptr;
    return container_->removeChild(child);
}

platform::DisplayObjectPtr Layer::getChildByName(const std::string& name) const {
    return container_ ? container_->getChildByName(name) : nullptr;
}

platform::DisplayObjectPtr Layer::getChildAt(int index) const {
    return container_ ? container_->getChildAt(index) : nullptr;
}

int Layer::numChildren() const { return container_ ? container_->numChildren() : 0; }

}  // namespace zolkavra
