#pragma once
// Drawing into a bitmap: the work behind BitmapData::draw.
#include <optional>

#include "platform/render/BitmapData.h"
#include "platform/display/ColorTransform.h"
#include "platform/display/DisplayObject.h"
#include "platform/core/Geometry.h"

namespace zolkavra::platform {

class BitmapDraw {
public:
    // Draws `source` (its content and shown children, in its own coordinates: its own
    // placement, alpha, colour transform and blend mode are left out; its glows and colour
    // matrix are drawn, blurred in the target's pixels) over `target` through `matrix`.
    static void draw(BitmapData& target, const DisplayObject& source, const Matrix& matrix,
                     const ColorTransform* colorTransform, bool smoothing, const std::optional<Rect>& clipRect);
    static void draw(BitmapData& target, const BitmapData& source, const Matrix& matrix,
                     const ColorTransform* colorTransform, bool smoothing, const std::optional<Rect>& clipRect);
};

}  // namespace zolkavra::platform
