#include "platform/text/TextLayoutFonts.h"

#include <pango/pangocairo.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/PlatformLog.h"
#include "platform/runtime/Runtime.h"

namespace zolkavra::platform {

namespace {
PangoContext* makeContext() {
    // Before fontconfig's first use: it reads the variable once.
    std::string conf = Runtime::get().packagedDir;
    conf += "/fonts.conf";
    std::error_code ec;
    if (std::filesystem::is_regular_file(conf, ec)) {
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    } else {
        std::string msg = "[TextLayout] no font configuration at ";
        msg += conf;
        msg += ": texts use the system's fonts";
        platformError(msg);
    }

    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* ctx = pango_font_map_create_context(map);
    g_object_unref(map);  // the context holds it

    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(ctx, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(ctx, FALSE);
    // Fixed rather than from the locale, which would pick fonts and forms per machine.
    pango_context_set_language(ctx, pango_language_from_string("en"));
    pango_context_set_base_dir(ctx, PANGO_DIRECTION_LTR);

    PangoFontDescription* want = pango_font_description_from_string(TextLayoutFonts::DEFAULT_FAMILY);
    PangoFont* font = pango_context_load_font(ctx, want);
    std::string got;
    if (font) {
        PangoFontDescription* d = pango_font_describe(font);
        if (const char* f = pango_font_description_get_family(d)) got = f;
        pango_font_description_free(d);
        g_object_unref(font);
    }
    pango_font_description_free(want);
    if (got != TextLayoutFonts::DEFAULT_FAMILY) {
        std::string msg = "[TextLayout] the font ";
        msg += TextLayoutFonts::DEFAULT_FAMILY;
        msg += " is missing (install fonts-dejavu-core); texts fall back to ";
        msg += got.empty() ? std::string("nothing") : got;
        platformError(msg);
    }
    return ctx;
}
}  // namespace

}  // namespace zolkavra::platform

#if defined(__SANITIZE_ADDRESS__)
// The font libraries keep their caches for the whole run, partly in forms the leak
// checker cannot follow (fontconfig's encoded pointers, pango's loader thread).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpangoft2-1.0.so\n";
}
#endif

namespace zolkavra::platform {

PangoContext* TextLayoutFonts::context() {
    static PangoContext* ctx = makeContext();
    return ctx;
}

}  // namespace zolkavra::platform
