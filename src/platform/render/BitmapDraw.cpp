#include "platform/render/BitmapDraw.h"

#include <cairo.h>

#include "platform/display/Bitmap.h"
#include "platform/render/RendererPainter.h"

namespace zolkavra::platform {

void BitmapDraw::draw(BitmapData& target, const DisplayObject& source, const Matrix& matrix,
                      const ColorTransform* colorTransform, bool smoothing, const std::optional<Rect>& clipRect) {
    if (target.empty()) return;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(target.data()),
                                                                   CAIRO_FORMAT_ARGB32, target.width(), target.height(),
                                                                   target.width() * 4);
    cairo_t* cr = cairo_create(surface);
    if (clipRect) {
        cairo_rectangle(cr, clipRect->x, clipRect->y, clipRect->width, clipRect->height);
        cairo_clip(cr);
    }
    RendererPainter::Options options;
    options.smoothAllBitmaps = smoothing;
    options.drawCaret = false;
    RendererPainter painter(cr, target.width(), target.height(), options);
    // The source's glows and colour matrix are part of its look and stay; its blend mode,
    // like its alpha, is how it meets what lies below it, and is left out.
    painter.paint(source, matrix, colorTransform ? *colorTransform : ColorTransform{}, false);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!target.transparent()) {
        // An opaque bitmap stays opaque whatever was drawn over it.
        std::uint32_t* p = target.data();
        for (std::size_t i = 0, n = static_cast<std::size_t>(target.width()) * target.height(); i < n; ++i) p[i] |= 0xFF000000u;
    }
    target.touch();
}

void BitmapDraw::draw(BitmapData& target, const BitmapData& source, const Matrix& matrix,
                      const ColorTransform* colorTransform, bool smoothing, const std::optional<Rect>& clipRect) {
    if (source.empty()) return;
    // A bitmap drawn into itself is read from a copy.
    auto copy = std::make_shared<BitmapData>(source.width(), source.height(), true);
    std::copy(source.data(), source.data() + static_cast<std::size_t>(source.width()) * source.height(), copy->data());
    Bitmap b(copy, smoothing);
    draw(target, b, matrix, colorTransform, smoothing, clipRect);
}

}  // namespace zolkavra::platform
