#pragma once
// Builds display trees from asset descriptions. References to other assets are looked
// up by name as each tree is built; an asset met again inside itself is cut off, and so
// is what lies beyond the bounds on a tree's objects and depth.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/assets/AssetNode.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Graphics.h"

namespace zolkavra::platform {

class MovieClip;

class AssetBuilder {
public:
    // What one build may make: a few kilobytes of references could otherwise ask for
    // millions of objects, or nest deeper than the stack goes. Past either bound the
    // children are left empty clips, and the cut is reported once.
    static constexpr std::size_t MAX_OBJECTS = 20000;
    static constexpr int MAX_DEPTH = 64;

    // A fresh object for a description, with its children and frame 1 of its timeline.
    static DisplayObjectPtr build(const AssetNode& node);
    // A fresh child of `owner`, the asset whose description holds it, for the clip `in`
    // when a frame of it is entered (null while the tree is being built).
    static DisplayObjectPtr buildChild(const AssetChild& child, const std::string& owner, const MovieClip* in = nullptr);
    static void draw(Graphics& g, const std::vector<AssetDraw>& items);
    static void apply(DisplayObject& obj, const AssetProps& props);

    // The assets being built right now, outermost first.
    static const std::vector<std::string>& building();
    static bool isBuilding(const std::string& asset);

    // Marks an asset as being built for its lifetime; the outermost one starts a build.
    class Scope {
    public:
        explicit Scope(const std::string& asset);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};

}  // namespace zolkavra::platform
