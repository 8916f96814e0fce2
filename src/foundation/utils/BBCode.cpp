#include "BBCode.h"

#include <array>

namespace zolkavra {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != b[i]) return false;
    return true;
}

struct SimpleTag {
    std::string_view name;  // between the brackets, lower case
    std::string_view html;
};

// The tags without a value. A replacement never holds a bracket, so one pass over the
// text gives what replacing each tag in turn would.
constexpr std::array<SimpleTag, 12> SIMPLE_TAGS{{
    {"b", "<b>"}, {"/b", "</b>"}, {"i", "<i>"}, {"/i", "</i>"}, {"u", "<u>"}, {"/u", "</u>"},
    {"s", "<s>"}, {"/s", "</s>"}, {"br", "<br>"}, {"/br", "</br>"}, {"n", "\n"}, {"html", ""},
}};
constexpr std::size_t LONGEST_SIMPLE = 4;  // "html"

struct ValueTag {
    std::string_view open;   // "[color=", lower case
    std::string_view close;  // "[/color]"
    std::string_view htmlOpen;   // up to the value
    std::string_view htmlClose;
};

// In the order they are converted: each works on the text the one before left.
constexpr std::array<ValueTag, 4> VALUE_TAGS{{
    {"[color=", "[/color]", "<font color=\"", "</font>"},
    {"[font=", "[/font]", "<font face=\"", "</font>"},
    {"[size=", "[/size]", "<font size=\"", "</font>"},
    {"[url=", "[/url]", "<a href=\"", "</a>"},
}};

void appendAttribute(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
}

std::string simpleTags(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('[', i);
        if (open == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, open - i));
        // Only the few characters a name can take are looked at, so a text full of
        // brackets that never close costs one pass.
        const std::size_t close = text.substr(0, open + 2 + LONGEST_SIMPLE).find(']', open + 1);
        const std::size_t len = close == std::string_view::npos ? 0 : close - open - 1;
        const SimpleTag* hit = nullptr;
        if (len > 0) {
            const std::string_view name = text.substr(open + 1, len);
            for (const SimpleTag& t : SIMPLE_TAGS)
                if (equalsNoCase(name, t.name)) {
                    hit = &t;
                    break;
                }
        }
        if (hit) {
            out.append(hit->html);
            i = close + 1;
        } else {
            // Not a tag: the bracket stays, and the next one may open a tag ("[[b]").
            out += '[';
            i = open + 1;
        }
    }
    return out;
}

// The position of `tag` (lower case) in `text` at or after `from`, regardless of case.
std::size_t findNoCase(const std::string& text, std::string_view tag, std::size_t from) {
    for (std::size_t i = text.find('[', from); i != std::string::npos; i = text.find('[', i + 1))
        if (text.size() - i >= tag.size() && equalsNoCase(std::string_view(text).substr(i, tag.size()), tag)) return i;
    return std::string::npos;
}

constexpr std::size_t UNSEARCHED = std::string::npos - 1;

// The first position at or after `from` where `find` hits, remembered in `cache`: the
// searches of one pass only move forwards, so the text is read once however many tags
// it opens.
template <class Find>
std::size_t firstFrom(std::size_t& cache, std::size_t from, Find find) {
    if (cache == UNSEARCHED || (cache != std::string::npos && cache < from)) cache = find(from);
    return cache;
}

// A value is one character or more, up to the first "]" after it, on one line.
void valueTag(std::string& text, const ValueTag& tag) {
    std::string out;
    bool opened = false;
    std::size_t i = 0;
    std::size_t nextClose = UNSEARCHED, nextBreak = UNSEARCHED;
    for (std::size_t at = findNoCase(text, tag.open, 0); at != std::string::npos; at = findNoCase(text, tag.open, i)) {
        const std::size_t valueStart = at + tag.open.size();
        const std::size_t end = valueStart < text.size()
                                    ? firstFrom(nextClose, valueStart + 1, [&](std::size_t f) { return text.find(']', f); })
                                    : std::string::npos;
        const std::size_t lineEnd =
            end == std::string::npos
                ? std::string::npos
                : firstFrom(nextBreak, valueStart, [&](std::size_t f) { return text.find_first_of("\r\n", f); });
        if (end == std::string::npos || lineEnd < end) {
            out.append(text, i, valueStart - i);
            i = valueStart;
            continue;
        }
        if (!opened) out.reserve(text.size() + 32);
        opened = true;
        out.append(text, i, at - i);
        out.append(tag.htmlOpen);
        appendAttribute(out, std::string_view(text).substr(valueStart, end - valueStart));
        out += "\">";
        i = end + 1;
    }
    if (!opened) return;
    out.append(text, i);
    text.clear();
    std::size_t j = 0;
    for (std::size_t at = findNoCase(out, tag.close, 0); at != std::string::npos; at = findNoCase(out, tag.close, j)) {
        text.append(out, j, at - j);
        text.append(tag.htmlClose);
        j = at + tag.close.size();
    }
    text.append(out, j);
}

}  // namespace

std::string BBCode::parse(std::string_view text) {
    if (text.empty()) return {};
    if (text.find('[') == std::string_view::npos) return std::string(text);
    std::string out = simpleTags(text);
    if (out.find('[') == std::string::npos) return out;
    for (const ValueTag& tag : VALUE_TAGS) valueTag(out, tag);
    return out;
}

}  // namespace zolkavra
