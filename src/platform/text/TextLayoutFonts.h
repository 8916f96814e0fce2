#pragma once
// The one pango context of the app (inside the platform only). Made on first use, after
// pointing fontconfig at the packaged font set, with hinting off and unrounded glyph
// positions, so a text measures the same at every scale and on every machine.
#include <pango/pango.h>

namespace zolkavra::platform {

class TextLayoutFonts {
public:
    static constexpr const char* DEFAULT_FAMILY = "DejaVu Sans";
    static PangoContext* context();
};

}  // namespace zolkavra::platform
