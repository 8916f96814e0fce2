#include "platform/text/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/text/TextLayoutFonts.h"
#include "platform/text/TextLayoutImpl.h"

namespace zolkavra::platform {

namespace {
constexpr double DEFAULT_SIZE = 12;

double units(int v) { return static_cast<double>(v) / PANGO_SCALE; }
int toUnits(double v) { return static_cast<int>(std::lround(std::clamp(v, -1e6, 1e6) * PANGO_SCALE)); }

void insert(PangoAttrList* list, PangoAttribute* a, std::size_t start, std::size_t end) {
    a->start_index = static_cast<guint>(start);
    a->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, a);
}

std::uint16_t channel(std::uint32_t rgb, int shift) { return static_cast<std::uint16_t>(((rgb >> shift) & 0xFF) * 257); }

// Direction of the first strong character; pango has no other call for it today.
PangoDirection baseDirection(const std::string& text) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return pango_find_base_dir(text.data(), static_cast<int>(text.size()));
#pragma GCC diagnostic pop
}
}  // namespace

TextLayout::TextLayout() : impl_(std::make_unique<Impl>()) {}
TextLayout::~TextLayout() = default;

void TextLayout::build(const std::string& text, const std::vector<TextRun>& runs, const TextFormat& format,
                       const TextFormat& fixed, double width, bool wrap) {
    if (!impl_->layout) impl_->layout = pango_layout_new(TextLayoutFonts::context());
    PangoLayout* layout = impl_->layout;
    bytes_ = text.size();
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));

    PangoFontDescription* desc = pango_font_description_new();
    std::string family = format.font.value_or(TextLayoutFonts::DEFAULT_FAMILY);
    pango_font_description_set_family(desc, family.empty() ? TextLayoutFonts::DEFAULT_FAMILY : family.c_str());
    pango_font_description_set_absolute_size(desc, std::clamp(format.size.value_or(DEFAULT_SIZE), 1.0, 1000.0) * PANGO_SCALE);
    pango_font_description_set_weight(desc, format.bold.value_or(false) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, format.italic.value_or(false) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    PangoAttrList* attrs = pango_attr_list_new();
    if (format.underline.value_or(false)) insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), 0, text.size());
    coloredRuns_ = false;
    for (const TextRun& r : runs) {
        std::size_t s = std::min(r.start, text.size()), e = std::min(r.end, text.size());
        if (s >= e) continue;
        const TextFormat& f = r.format;
        if (f.font && !fixed.font && !f.font->empty()) insert(attrs, pango_attr_family_new(f.font->c_str()), s, e);
        if (f.size && !fixed.size) insert(attrs, pango_attr_size_new_absolute(toUnits(std::clamp(*f.size, 1.0, 1000.0))), s, e);
        if (f.bold && !fixed.bold) insert(attrs, pango_attr_weight_new(*f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL), s, e);
        if (f.italic && !fixed.italic) insert(attrs, pango_attr_style_new(*f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL), s, e);
        if (f.underline && !fixed.underline)
            insert(attrs, pango_attr_underline_new(*f.underline ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE), s, e);
        if (f.color && !fixed.color) {
            insert(attrs, pango_attr_foreground_new(channel(*f.color, 16), channel(*f.color, 8), channel(*f.color, 0)), s, e);
            coloredRuns_ = true;
        }
    }
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);

    // Pango swaps left and right for a paragraph against the base direction, so "left"
    // reads as "from the start" and a right-to-left text stands at the right. "right"
    // stays right for a text that starts right to left too.
    rightToLeft_ = baseDirection(text) == PANGO_DIRECTION_RTL;
    const std::string align = format.align.value_or("left");
    pango_layout_set_alignment(layout, align == "center"                  ? PANGO_ALIGN_CENTER
                                       : align == "right" && !rightToLeft_ ? PANGO_ALIGN_RIGHT
                                                                           : PANGO_ALIGN_LEFT);
    pango_layout_set_justify(layout, align == "justify");
    pango_layout_set_spacing(layout, toUnits(format.leading.value_or(0)));
    pango_layout_set_auto_dir(layout, TRUE);

    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    originX_ = 0;
    if (wrap && width > 0) {
        pango_layout_set_width(layout, std::max(1, toUnits(width)));
    } else {
        // Unbroken lines, aligned within the box (or within the widest line when wider).
        pango_layout_set_width(layout, -1);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        int boxUnits = toUnits(std::max(width, 1.0));
        pango_layout_set_width(layout, std::max(boxUnits, logical.width + 1));
        if (rightToLeft_ && logical.width + 1 > boxUnits)
            originX_ = width - units(logical.width + 1);
    }

    lines_.clear();
    textWidth_ = 0;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        Line l;
        l.start = static_cast<std::size_t>(line->start_index);
        l.length = static_cast<std::size_t>(line->length);
        l.x = units(logical.x);
        l.y = units(logical.y);
        l.width = units(logical.width);
        l.height = units(logical.height);
        l.ascent = units(pango_layout_iter_get_baseline(it)) - l.y;
        textWidth_ = std::max(textWidth_, l.width);
        lines_.push_back(l);
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);

    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    textHeight_ = text.empty() ? 0 : units(logical.height);
    if (text.empty()) textWidth_ = 0;
}

int TextLayout::lineOfByte(std::size_t byte) const {
    if (!impl_->layout || byte >= bytes_) return -1;
    int line = 0, x = 0;
    pango_layout_index_to_line_x(impl_->layout, static_cast<int>(byte), FALSE, &line, &x);
    return line;
}

std::optional<Rect> TextLayout::byteBounds(std::size_t byte) const {
    if (!impl_->layout || byte >= bytes_) return std::nullopt;
    PangoRectangle r;
    pango_layout_index_to_pos(impl_->layout, static_cast<int>(byte), &r);
    // Right to left characters advance leftwards: a negative width.
    double x = units(std::min(r.x, r.x + r.width)), w = units(std::abs(r.width));
    return Rect{x, units(r.y), w, units(r.height)};
}

std::size_t TextLayout::byteAtPoint(double x, double y) const {
    if (!impl_->layout) return 0;
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(impl_->layout, toUnits(x), toUnits(y), &index, &trailing);
    const char* text = pango_layout_get_text(impl_->layout);
    const char* p = text + index;
    for (; trailing > 0 && *p; --trailing) p = g_utf8_next_char(p);
    return static_cast<std::size_t>(p - text);
}

Rect TextLayout::caret(std::size_t byte) const {
    if (!impl_->layout) return {};
    PangoRectangle strong;
    pango_layout_get_cursor_pos(impl_->layout, static_cast<int>(std::min(byte, bytes_)), &strong, nullptr);
    return {units(strong.x), units(strong.y), 0, units(strong.height)};
}

}  // namespace zolkavra::platform
