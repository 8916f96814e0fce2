#pragma once
// Builds display trees from asset descriptions. References to other assets are looked
// up by name as each tree is built; an asset met again inside itself is cut off.
#include <string>
#include <vector>

#include "platform/assets/AssetNode.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Graphics.h"

namespace zolkavra::platform {

class AssetBuilder {
public:
    // A fresh object for a description, with its children and frame 1 of its timeline.
    static DisplayObjectPtr build(const AssetNode& node);
    // A fresh child of `owner`, the asset whose description holds it.
    static DisplayObjectPtr buildChild(const AssetChild& child, const std::string& owner);
    static void draw(Graphics& g, const std::vector<AssetDraw>& items);
    static void apply(DisplayObject& obj, const AssetProps& props);

    // The assets being built right now, outermost first.
    static const std::vector<std::string>& building();
    static bool isBuilding(const std::string& asset);

    // Marks an asset as being built for its lifetime.
    class Scope {
    public:
        explicit Scope(const std::string& asset);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};

}  // namespace zolkavra::platform
