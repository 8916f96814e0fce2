#pragma once
// One checked description of a designed asset, ready to be built many times.
// Made once when its file is read; the display trees are built from it by AssetBuilder.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Geometry.h"
#include "platform/display/MovieClip.h"
#include "platform/text/TextFormat.h"

namespace zolkavra::platform {

struct AssetNode;

// One shape of a look, in the object's own coordinates.
struct AssetDraw {
    enum class Shape { Rect, RoundRect, Ellipse, Polygon };
    Shape shape = Shape::Rect;
    double x = 0, y = 0, width = 0, height = 0, radius = 0;
    std::vector<Point> points;  // polygons
    bool closed = true;
    std::optional<std::uint32_t> fill;
    double fillAlpha = 1;
    std::optional<std::uint32_t> stroke;
    double strokeWidth = 1, strokeAlpha = 1;
};

// Display properties set on a built object; an unset one keeps the object's default.
struct AssetProps {
    std::optional<double> x, y, scaleX, scaleY, rotation, alpha, width, height;
    std::optional<bool> visible, mouseEnabled, mouseChildren;
    std::optional<int> frame;  // clips: the frame to stand on
};

// A named child: a nested description or a reference to another asset by name,
// resolved each time the parent is built.
struct AssetChild {
    std::string name;
    std::shared_ptr<const AssetNode> node;
    std::string ref;
    AssetProps overrides;  // references only
};

struct AssetNode {
    enum class Kind { Clip, Sprite, Shape, Text, Button };
    Kind kind = Kind::Clip;
    // The top-level asset this description belongs to.
    std::string asset;
    double width = 0, height = 0;
    std::vector<AssetDraw> draw;  // the look, bottom first
    AssetProps props;
    bool buttonMode = false;
    bool play = false;  // clips: start playing when built

    // Text fields.
    TextFormat format;
    std::string text;
    bool html = false, multiline = false, wordWrap = false, input = false, selectable = true;
    int maxChars = 0;

    // Sprites: the children, bottom first. Clips and buttons keep theirs in the timeline.
    std::vector<AssetChild> children;
    std::shared_ptr<const Timeline> timeline;
};

}  // namespace zolkavra::platform
