#include "platform/text/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/text/TextLayoutFonts.h"
#include "platform/text/TextLayoutImpl.h"

namespace zolkavra::platform {

namespace {
constexpr double DEFAULT_SIZE = 12;
// Pango wraps a word too long for a line at a cost of the square of its length in one
// item; such a word is cut into items of about this many bytes.
constexpr std::size_t ITEM_BYTES = 256;
constexpr const char* RLM = "\u200F";
constexpr std::size_t RLM_BYTES = 3;

using Paragraph = TextLayout::Impl::Paragraph;

double units(int v) { return static_cast<double>(v) / PANGO_SCALE; }
int toUnits(double v) { return static_cast<int>(std::lround(std::clamp(v, -1e6, 1e6) * PANGO_SCALE)); }
double fontSize(const std::optional<double>& size) {
    const double s = size.value_or(DEFAULT_SIZE);
    return std::isfinite(s) ? std::clamp(s, TextFormat::MIN_SIZE, TextFormat::MAX_SIZE) : DEFAULT_SIZE;
}

void insert(PangoAttrList* list, PangoAttribute* a, std::size_t start, std::size_t end) {
    a->start_index = static_cast<guint>(start);
    a->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, a);
}

std::uint16_t channel(std::uint32_t rgb, int shift) { return static_cast<std::uint16_t>(((rgb >> shift) & 0xFF) * 257); }

// Direction of the first strong character; pango has no other call for it today.
PangoDirection baseDirection(const char* text, std::size_t length) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return pango_find_base_dir(text, static_cast<int>(length));
#pragma GCC diagnostic pop
}

// The paragraphs of a text, split where pango splits them: "\r\n", "\r", "\n" and U+2029.
void splitParagraphs(const std::string& text, std::vector<std::pair<std::size_t, std::size_t>>& out) {
    out.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t delimiter = 0;
        if (text[i] == '\n') delimiter = 1;
        else if (text[i] == '\r') delimiter = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        else if (text.compare(i, 3, "\u2029") == 0) delimiter = 3;
        if (!delimiter) {
            ++i;
            continue;
        }
        out.emplace_back(start, i - start);
        i += delimiter;
        start = i;
    }
    out.emplace_back(start, text.size() - start);
}

// A character that may begin an item: not inside a code point, and not a mark, joiner or
// selector that shapes with the character before it.
bool startsCluster(const std::string& text, std::size_t i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) return false;
    const gunichar c = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(text.size() - i));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return false;
    return !g_unichar_ismark(c) && c != 0x200C && c != 0x200D && !(c >= 0xFE00 && c <= 0xFE0F) &&
           !(c >= 0xE0100 && c <= 0xE01EF);
}

// Inside a word longer than ITEM_BYTES, every other stretch of that length gets an
// attribute that changes nothing, which is enough for pango to end its items there.
// Shorter words and the blanks between them are left alone.
void cutLongWords(PangoAttrList* list, const std::string& text, const Paragraph& p) {
    const std::size_t end = p.start + p.length;
    std::size_t from = p.start;  // the word's start or the last cut in it
    std::size_t lastCut = 0;
    bool marked = false;
    for (std::size_t i = p.start; i < end; ++i) {
        if (text[i] == ' ' || text[i] == '\t') {
            from = i + 1;
            continue;
        }
        if (i - from < ITEM_BYTES || !startsCluster(text, i)) continue;
        if (marked) insert(list, pango_attr_rise_new(0), lastCut - p.start + p.mark, i - p.start + p.mark);
        marked = !marked;
        lastCut = from = i;
    }
    if (marked) insert(list, pango_attr_rise_new(0), lastCut - p.start + p.mark, end - p.start + p.mark);
}

void addRun(PangoAttrList* list, const TextRun& r, const TextFormat& fixed, std::size_t s, std::size_t e, bool& colored) {
    const TextFormat& f = r.format;
    if (f.font && !fixed.font && !f.font->empty()) insert(list, pango_attr_family_new(f.font->c_str()), s, e);
    if (f.size && !fixed.size) insert(list, pango_attr_size_new_absolute(toUnits(fontSize(f.size))), s, e);
    if (f.bold && !fixed.bold) insert(list, pango_attr_weight_new(*f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL), s, e);
    if (f.italic && !fixed.italic) insert(list, pango_attr_style_new(*f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL), s, e);
    if (f.underline && !fixed.underline)
        insert(list, pango_attr_underline_new(*f.underline ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE), s, e);
    if (f.color && !fixed.color) {
        insert(list, pango_attr_foreground_new(channel(*f.color, 16), channel(*f.color, 8), channel(*f.color, 0)), s, e);
        colored = true;
    }
}
}  // namespace

void TextLayout::Impl::show(cairo_t* cr) const {
    double left = 0, top = 0, right = 0, bottom = 0;
    cairo_clip_extents(cr, &left, &top, &right, &bottom);
    for (std::size_t i = 0; i < count; ++i) {
        const Paragraph& p = paragraphs[i];
        // A line's ink may pass its box a little (accents, italics).
        if (p.y - p.height > bottom || p.y + 2 * p.height < top) continue;
        cairo_move_to(cr, 0, p.y);
        pango_cairo_show_layout(cr, p.layout);
    }
    cairo_new_path(cr);
}

TextLayout::TextLayout() : impl_(std::make_unique<Impl>()) {}
TextLayout::~TextLayout() = default;

void TextLayout::build(const std::string& text, const std::vector<TextRun>& runs, const TextFormat& format,
                       const TextFormat& fixed, double width, bool wrap) {
    Impl& impl = *impl_;
    bytes_ = text.size();
    rightToLeft_ = baseDirection(text.data(), text.size()) == PANGO_DIRECTION_RTL;

    std::vector<std::pair<std::size_t, std::size_t>> spans;
    splitParagraphs(text, spans);
    for (std::size_t i = spans.size(); i < impl.paragraphs.size(); ++i) g_object_unref(impl.paragraphs[i].layout);
    impl.paragraphs.resize(spans.size());
    impl.count = spans.size();

    PangoFontDescription* desc = pango_font_description_new();
    std::string family = format.font.value_or(TextLayoutFonts::DEFAULT_FAMILY);
    pango_font_description_set_family(desc, family.empty() ? TextLayoutFonts::DEFAULT_FAMILY : family.c_str());
    pango_font_description_set_absolute_size(desc, fontSize(format.size) * PANGO_SCALE);
    pango_font_description_set_weight(desc, format.bold.value_or(false) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, format.italic.value_or(false) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);

    // Pango swaps left and right for a paragraph against the base direction, so "left"
    // reads as "from the start" and a right-to-left text stands at the right. "right"
    // stays right for a text that starts right to left too.
    const std::string align = format.align.value_or("left");
    const PangoAlignment alignment = align == "center"                  ? PANGO_ALIGN_CENTER
                                     : align == "right" && !rightToLeft_ ? PANGO_ALIGN_RIGHT
                                                                         : PANGO_ALIGN_LEFT;
    const int spacing = toUnits(format.leading.value_or(0));
    impl.leading = units(spacing);
    const bool wrapped = wrap && width > 0;

    // The runs of each paragraph, found by walking both lists in order.
    std::vector<std::vector<std::size_t>> runsOf(spans.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t s = std::min(runs[r].start, text.size()), e = std::min(runs[r].end, text.size());
        if (s >= e) continue;
        auto first = std::upper_bound(spans.begin(), spans.end(), s, [](std::size_t v, const auto& span) { return v < span.first; });
        for (auto it = first == spans.begin() ? first : first - 1; it != spans.end() && it->first < e; ++it)
            runsOf[static_cast<std::size_t>(it - spans.begin())].push_back(r);
    }

    coloredRuns_ = false;
    // Pango gives a paragraph without a strong character the direction of the one before.
    bool previousRightToLeft = false;
    int widest = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        Paragraph& p = impl.paragraphs[i];
        if (!p.layout) p.layout = pango_layout_new(TextLayoutFonts::context());
        p.start = spans[i].first;
        p.length = spans[i].second;
        const PangoDirection dir = baseDirection(text.data() + p.start, p.length);
        p.mark = dir == PANGO_DIRECTION_NEUTRAL && previousRightToLeft ? RLM_BYTES : 0;
        if (dir != PANGO_DIRECTION_NEUTRAL) previousRightToLeft = dir == PANGO_DIRECTION_RTL;
        if (p.mark) {
            std::string marked = RLM + text.substr(p.start, p.length);
            pango_layout_set_text(p.layout, marked.data(), static_cast<int>(marked.size()));
        } else {
            pango_layout_set_text(p.layout, text.data() + p.start, static_cast<int>(p.length));
        }
        pango_layout_set_font_description(p.layout, desc);

        // Runs reach over the paragraph's line end, so an empty line takes their size.
        const std::size_t next = i + 1 < spans.size() ? spans[i + 1].first : text.size();
        PangoAttrList* attrs = pango_attr_list_new();
        if (format.underline.value_or(false)) insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), 0, p.mark + p.length);
        for (std::size_t r : runsOf[i]) {
            // A run from the paragraph's start covers its direction mark too.
            const std::size_t s = runs[r].start <= p.start ? 0 : runs[r].start - p.start + p.mark;
            const std::size_t e = std::min({runs[r].end, next, text.size()}) - p.start + p.mark;
            addRun(attrs, runs[r], fixed, s, e, coloredRuns_);
        }
        if (wrapped) cutLongWords(attrs, text, p);
        pango_layout_set_attributes(p.layout, attrs);
        pango_attr_list_unref(attrs);

        pango_layout_set_alignment(p.layout, alignment);
        pango_layout_set_justify(p.layout, align == "justify");
        pango_layout_set_spacing(p.layout, spacing);
        pango_layout_set_auto_dir(p.layout, TRUE);
        pango_layout_set_wrap(p.layout, PANGO_WRAP_WORD_CHAR);
        if (wrapped) {
            pango_layout_set_width(p.layout, std::max(1, toUnits(width)));
        } else {
            pango_layout_set_width(p.layout, -1);
            PangoRectangle logical;
            pango_layout_get_extents(p.layout, nullptr, &logical);
            widest = std::max(widest, logical.width);
        }
    }
    pango_font_description_free(desc);

    originX_ = 0;
    if (!wrapped) {
        // Unbroken lines, aligned within the box (or within the widest line when wider).
        const int boxUnits = toUnits(std::max(width, 1.0));
        for (std::size_t i = 0; i < impl.count; ++i)
            pango_layout_set_width(impl.paragraphs[i].layout, std::max(boxUnits, widest + 1));
        if (rightToLeft_ && widest + 1 > boxUnits) originX_ = width - units(widest + 1);
    }

    lines_.clear();
    textWidth_ = 0;
    double y = 0;
    for (std::size_t i = 0; i < impl.count; ++i) {
        Paragraph& p = impl.paragraphs[i];
        p.y = y;
        PangoLayoutIter* it = pango_layout_get_iter(p.layout);
        do {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            const auto lineStart = static_cast<std::size_t>(line->start_index);
            const auto lineEnd = lineStart + static_cast<std::size_t>(line->length);
            Line l;
            l.start = p.start + (lineStart > p.mark ? lineStart - p.mark : 0);
            l.length = p.start + (lineEnd > p.mark ? lineEnd - p.mark : 0) - l.start;
            l.x = units(logical.x);
            l.y = p.y + units(logical.y);
            l.width = units(logical.width);
            l.height = units(logical.height);
            l.ascent = units(pango_layout_iter_get_baseline(it)) - units(logical.y);
            textWidth_ = std::max(textWidth_, l.width);
            lines_.push_back(l);
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        PangoRectangle logical;
        pango_layout_get_extents(p.layout, nullptr, &logical);
        p.height = units(logical.height);
        y += p.height + (i + 1 < impl.count ? units(spacing) : 0);
    }
    textHeight_ = text.empty() ? 0 : y;
    if (text.empty()) textWidth_ = 0;
}

namespace {
// The paragraph holding a byte (a byte of a line end belongs to the paragraph it ends).
const Paragraph* paragraphOf(const TextLayout::Impl& impl, std::size_t byte) {
    if (impl.empty()) return nullptr;
    const auto begin = impl.paragraphs.begin(), end = begin + static_cast<std::ptrdiff_t>(impl.count);
    auto it = std::upper_bound(begin, end, byte, [](std::size_t b, const Paragraph& p) { return b < p.start; });
    return &*(it == begin ? it : it - 1);
}

// A byte of the whole text in a paragraph's own text; a byte of its line end is its end.
int local(const Paragraph& p, std::size_t byte) {
    return static_cast<int>(p.mark + std::min(byte - std::min(byte, p.start), p.length));
}

std::size_t global(const Paragraph& p, int index) {
    const auto i = static_cast<std::size_t>(std::max(index, 0));
    return p.start + (i > p.mark ? i - p.mark : 0);
}
}  // namespace

int TextLayout::lineOfByte(std::size_t byte) const {
    if (byte >= bytes_ || lines_.empty()) return -1;
    auto it = std::upper_bound(lines_.begin(), lines_.end(), byte, [](std::size_t b, const Line& l) { return b < l.start; });
    return static_cast<int>(it - lines_.begin()) - 1;
}

std::optional<Rect> TextLayout::byteBounds(std::size_t byte) const {
    if (byte >= bytes_) return std::nullopt;
    const Paragraph* p = paragraphOf(*impl_, byte);
    if (!p) return std::nullopt;
    PangoRectangle r;
    pango_layout_index_to_pos(p->layout, local(*p, byte), &r);
    // Right to left characters advance leftwards: a negative width.
    double x = units(std::min(r.x, r.x + r.width)), w = units(std::abs(r.width));
    return Rect{x, p->y + units(r.y), w, units(r.height)};
}

std::size_t TextLayout::byteAtPoint(double x, double y) const {
    const Impl& impl = *impl_;
    if (impl.empty()) return 0;
    const auto begin = impl.paragraphs.begin(), end = begin + static_cast<std::ptrdiff_t>(impl.count);
    // As within one paragraph, the leading between two lines is split between them.
    const double half = impl.leading / 2;
    auto it = std::upper_bound(begin, end, y, [half](double v, const Paragraph& p) { return v < p.y - half; });
    const Paragraph& p = *(it == begin ? it : it - 1);
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(p.layout, toUnits(x), toUnits(y - p.y), &index, &trailing);
    const char* text = pango_layout_get_text(p.layout);
    const char* at = text + index;
    for (; trailing > 0 && *at; --trailing) at = g_utf8_next_char(at);
    return global(p, static_cast<int>(at - text));
}

Rect TextLayout::caret(std::size_t byte) const {
    const Paragraph* p = paragraphOf(*impl_, std::min(byte, bytes_));
    if (!p) return {};
    PangoRectangle strong;
    pango_layout_get_cursor_pos(p->layout, local(*p, std::min(byte, bytes_)), &strong, nullptr);
    return {units(strong.x), p->y + units(strong.y), 0, units(strong.height)};
}

}  // namespace zolkavra::platform
