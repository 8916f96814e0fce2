#pragma once
// What a TextLayout holds of pango, for the platform's renderer: one pango layout per
// paragraph, stacked from the top. Pango counts each paragraph's place from the start of
// its whole text, which made a text of many lines cost the square of its length; apart,
// each paragraph costs its own length.
#include <cairo.h>
#include <pango/pango.h>

#include <cstddef>
#include <vector>

#include "platform/text/TextLayout.h"

namespace zolkavra::platform {

struct TextLayout::Impl {
    struct Paragraph {
        PangoLayout* layout = nullptr;
        std::size_t start = 0;   // first byte in the whole text
        std::size_t length = 0;  // bytes, without the line end
        std::size_t mark = 0;    // bytes of a direction mark put in front (not in the text)
        double y = 0, height = 0;
    };

    // The first `count` are in use; the rest are kept for the next build.
    std::vector<Paragraph> paragraphs;
    std::size_t count = 0;
    double leading = 0;  // between two lines, also of two paragraphs

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        for (auto& p : paragraphs)
            if (p.layout) g_object_unref(p.layout);
    }

    bool empty() const { return count == 0; }
    // Draws the paragraphs that meet the clip, the text's top-left at cr's origin.
    void show(cairo_t* cr) const;
};

}  // namespace zolkavra::platform
