#pragma once
// What a TextLayout holds of pango, for the platform's renderer.
#include <pango/pango.h>

#include "platform/text/TextLayout.h"

namespace zolkavra::platform {

struct TextLayout::Impl {
    PangoLayout* layout = nullptr;
    ~Impl() {
        if (layout) g_object_unref(layout);
    }
};

}  // namespace zolkavra::platform
