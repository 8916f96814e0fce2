/*
 * Holds a text box's content and estimates its measures from character and line counts. Both
 * setters leave plain text in text_, which the measures read, so HTML tags add no width; the HTML
 * source is kept separately.
 */
#include "TextField.h"

#include <algorithm>

namespace zolkavra::platform {

namespace {
// Code points of a UTF-8 text.
std::size_t codePoints(const std::string& s, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
    return n;
}

std::string stripTags(const std::string& html) {
    std::string out;
    bool inTag = false;
    for (std::size_t i = 0; i < html.size(); ++i) {
        char c = html[i];
        if (c == '<') {
            inTag = true;
            // Matching only the start of the tag accepts a break with or without a slash or
            // attributes; each becomes a newline.
            if (html.compare(i, 3, "<br") == 0 || html.compare(i, 3, "<BR") == 0) out += '\n';
        } else if (c == '>') {
            inTag = false;
        } else if (!inTag) {
            out += c;
        }
    }
    return out;
}
}  // namespace

TextField::TextField() {
    defaultFormat_.font = "DejaVu Sans";
    defaultFormat_.size = 12;
    defaultFormat_.color = 0;
}

void TextField::setText(const std::string& t) {
    text_ = t;
    html_ = false;
    htmlSource_.clear();
    touch();
}

void TextField::setHtmlText(const std::string& html) {
    htmlSource_ = html;
    html_ = true;
    text_ = stripTags(html);
    touch();
}

double TextField::textWidth() const {
    double size = textFormat().size.value_or(12);
    std::size_t widest = 0, start = 0;
    // The end position itself is allowed, so empty text or a trailing line break yields one last
    // empty line.
    while (start <= text_.size()) {
        std::size_t end = text_.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text_.size();
        widest = std::max(widest, codePoints(text_, start, end));
        start = end + 1;
    }
    // With lines "ab" and "abcd" at size 12, the widest has 4 characters: 4 * 12 * 0.55 = 26.4.
    return widest * size * 0.55;
}

// Empty text is tested separately because numLines() still reports one line for it.
double TextField::textHeight() const { return text_.empty() ? 0 : numLines() * textFormat().size.value_or(12) * 1.2; }

int TextField::numLines() const {
    if (!multiline_) return 1;
    return 1 + static_cast<int>(std::count_if(text_.begin(), text_.end(), [](char c) { return c == '\n' || c == '\r'; }));
}

}  // namespace zolkavra::platform
