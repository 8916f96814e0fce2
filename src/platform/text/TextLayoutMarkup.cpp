/*
 * Turns a small set of HTML tags into plain UTF-8 text plus format runs over its bytes. parseHtml
 * first repairs the bytes with validUtf8, then looks for '<': tagEnd decides whether a tag starts
 * there, parseTag splits it, and a stack of State carries the format in force. The text between
 * tags goes through emit, which decodes entities and adds or extends a run. Entities are decoded
 * only after the tags are cut out, so "&lt;b&gt;" comes out as the text "<b>" and never acts as a
 * tag.
 */
#include "platform/text/TextLayoutMarkup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace zolkavra::platform {

namespace {

// Decides whether emit may merge two neighbouring runs. A format field left out here would let
// runs that differ only in it merge, and left out of hasAny it would lose its run.
bool sameFormat(const TextFormat& a, const TextFormat& b) {
    return a.font == b.font && a.size == b.size && a.color == b.color && a.bold == b.bold &&
           a.italic == b.italic && a.underline == b.underline && a.align == b.align && a.leading == b.leading;
}

bool hasAny(const TextFormat& f) {
    return f.font || f.size || f.color || f.bold || f.italic || f.underline || f.align || f.leading;
}

std::string lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Takes three or six hex digits, bare or after '#' or "0x"; anything else gives nullopt, and the
// caller keeps the inherited colour.
std::optional<std::uint32_t> parseColor(std::string_view v) {
    v = trim(v);
    if (!v.empty() && v.front() == '#') v.remove_prefix(1);
    else if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v.remove_prefix(2);
    if (v.size() != 6 && v.size() != 3) return std::nullopt;
    std::uint32_t c = 0;
    for (char ch : v) {
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return std::nullopt;
        c = c * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::tolower(ch) - 'a' + 10);
    }
    // Doubles each digit of the short form: "f80" is read as 0xF80 and becomes 0xFF8800.
    if (v.size() == 3) c = ((c >> 8) & 0xF) * 0x110000 + ((c >> 4) & 0xF) * 0x1100 + (c & 0xF) * 0x11;
    return c;
}

// A leading sign makes the size relative to `current`: with 12, "+2" gives 14 and "-3" gives 9,
// while "3" is simply 3 before clamping.
std::optional<double> parseSize(std::string_view v, double current) {
    v = trim(v);
    if (v.empty()) return std::nullopt;
    bool relative = v.front() == '+' || v.front() == '-';
    std::string s(v);
    char* end = nullptr;
    double n = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || (*end && *end != 'p')) return std::nullopt;  // "12" or "12px"
    double size = relative ? current + n : n;
    // strtod also accepts "nan", the one value unequal to itself, and clamp would let it through.
    // An infinity is left to the clamp.
    if (!(size == size)) return std::nullopt;
    return std::clamp(size, TextFormat::MIN_SIZE, TextFormat::MAX_SIZE);
}

struct Attribute {
    std::string name, value;
};

// Tag content between '<' and '>': "/name" or "name attr=... /".
struct Tag {
    bool closing = false;
    std::string name;
    std::vector<Attribute> attributes;
    // The first of duplicate attributes wins. `n` must be lower case, as parseTag stores the
    // names; the pointer lives only as long as the tag's attributes stay unchanged.
    const std::string* attr(const char* n) const {
        for (auto& a : attributes)
            if (a.name == n) return &a.value;
        return nullptr;
    }
};

Tag parseTag(std::string_view body) {
    Tag t;
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
    };
    skipSpace();
    if (i < body.size() && body[i] == '/') {
        t.closing = true;
        ++i;
    }
    std::size_t n0 = i;
    while (i < body.size() && std::isalnum(static_cast<unsigned char>(body[i]))) ++i;
    // A declaration such as "!DOCTYPE html" stops here at once with an empty name, which is no
    // known tag, so it is dropped.
    t.name = lower(body.substr(n0, i - n0));
    while (i < body.size()) {
        skipSpace();
        std::size_t a0 = i;
        while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i])) && body[i] != '=' && body[i] != '/') ++i;
        // No name was read, so i has to move by hand or the loop would never end. This also covers
        // trailing spaces, where i already stands at the end.
        if (i == a0) {
            ++i;  // a stray '/' or '='
            continue;
        }
        Attribute a{lower(body.substr(a0, i - a0)), {}};
        skipSpace();
        if (i < body.size() && body[i] == '=') {
            ++i;
            skipSpace();
            if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
                char q = body[i++];
                std::size_t v0 = i;
                while (i < body.size() && body[i] != q) ++i;
                a.value = TextLayoutMarkup::decodeEntities(body.substr(v0, i - v0));
                if (i < body.size()) ++i;
            } else {
                // An unquoted value ends only at a space, so the slashes of an unquoted path stay
                // in it.
                std::size_t v0 = i;
                while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i]))) ++i;
                a.value = TextLayoutMarkup::decodeEntities(body.substr(v0, i - v0));
            }
        }
        t.attributes.push_back(std::move(a));
    }
    return t;
}

// End of the tag that starts at html[i] == '<' (the index of its '>'), or npos when the
// '<' is plain text: not followed by a name, '/' or '!', or never closed.
std::size_t tagEnd(std::string_view html, std::size_t i) {
    if (i + 1 >= html.size()) return std::string_view::npos;
    char c = html[i + 1];
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '/' && c != '!') return std::string_view::npos;
    char quote = 0;
    for (std::size_t j = i + 1; j < html.size(); ++j) {
        char ch = html[j];
        // Inside quotes '>' and '<' belong to the attribute's value and do not end the tag.
        if (quote) {
            if (ch == quote) quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '>') {
            // A second '<' outside quotes makes the first one plain text: in "<b c <i>" the piece
            // "<b c " is kept and the scan then finds <i>.
            return j;
        } else if (ch == '<') {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// The tags that format text; any other tag is dropped.
constexpr std::array<std::string_view, 6> KNOWN_TAGS{"b", "i", "u", "font", "a", "p"};

// Index of a known tag, or KNOWN_TAGS.size() for any other name.
std::size_t knownIndex(std::string_view name) {
    return static_cast<std::size_t>(std::find(KNOWN_TAGS.begin(), KNOWN_TAGS.end(), name) - KNOWN_TAGS.begin());
}

// One open tag with the whole format inside it, inherited parts included, so closing it only needs
// a pop.
struct State {
    std::string tag;
    TextFormat format;
    std::string href;
};

}  // namespace

// Does not check cp: callers must pass neither a surrogate nor a value above 0x10FFFF. For example
// U+00A0 gives the two bytes C2 A0.
void TextLayoutMarkup::appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Works in a single pass, and decoded output is not read again: "&amp;lt;" gives "&lt;", not "<".
std::string TextLayoutMarkup::decodeEntities(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        // A name is short: looking further would read the rest of the text per "&".
        std::size_t semi = s.substr(0, i + 11).find(';', i + 1);
        // The ';' may stand at most ten bytes after the '&', which leaves nine for the name;
        // "#x10FFFF" needs eight.
        if (semi == std::string_view::npos) {
            out += '&';
            continue;
        }
        std::string_view name = s.substr(i + 1, semi - i - 1);
        std::optional<char32_t> cp;
        if (name == "amp") cp = U'&';
        else if (name == "lt") cp = U'<';
        else if (name == "gt") cp = U'>';
        else if (name == "quot") cp = U'"';
        else if (name == "apos") cp = U'\'';
        else if (name == "nbsp") cp = U'\u00A0';
        else if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string digits(name.substr(hex ? 2 : 1));
            bool ok = !digits.empty() && std::all_of(digits.begin(), digits.end(), [&](char ch) {
                return hex ? std::isxdigit(static_cast<unsigned char>(ch)) : std::isdigit(static_cast<unsigned char>(ch));
            });
            if (ok) {
                unsigned long v = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
                // Zero, surrogates and values past the last code point become U+FFFD. The short
                // name leaves at most eight digits.
                bool valid = v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
                cp = valid ? static_cast<char32_t>(v) : U'\uFFFD';
            }
        }
        // Only the '&' is copied, and the scan goes on right behind it, so an entity inside the
        // failed name still counts: "&x&lt;" gives "&x<".
        if (!cp) {
            out += '&';
            continue;
        }
        appendUtf8(out, *cp);
        i = semi;
    }
    return out;
}

std::string TextLayoutMarkup::validUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // The bounds check makes a sequence cut off by the end of the text count as invalid.
    auto cont = [&](std::size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            // Control characters other than tab and line ends have no place in a text.
            if (b >= 0x20 || b == '\t' || b == '\n' || b == '\r') out += static_cast<char>(b);
            ++i;
            continue;
        }
        // Length from the lead byte. 0 marks bytes that cannot start a sequence: continuation
        // bytes, C0 and C1 (overlong forms only), and F5 upwards.
        int len = b >= 0xF5 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        char32_t cp = 0;
        bool ok = len > 0;
        for (int k = 1; ok && k < len; ++k) ok = cont(i + k);
        if (ok) {
            // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three,
            // 0x07 for four.
            cp = b & (0x7F >> len);
            for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            // Rejects overlong forms, surrogates and values above 0x10FFFF, which the lead byte
            // alone does not rule out.
            ok = !(len == 3 && cp < 0x800) && !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) &&
                 !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (!ok) {
            appendUtf8(out, U'\uFFFD');
            // Moves on by one byte only, so a valid character after a broken sequence is not
            // swallowed: E2 82 'a' gives two U+FFFD and then 'a'.
            ++i;
            continue;
        }
        out.append(s.substr(i, static_cast<std::size_t>(len)));
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// Expects valid UTF-8, since a stray continuation byte gets no entry. "aé" gives 0, 1, 3: the
// difference of two neighbours is a character's length in bytes.
std::vector<std::size_t> TextLayoutMarkup::codePointOffsets(std::string_view s) {
    std::vector<std::size_t> r;
    r.reserve(s.size() + 1);
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) r.push_back(i);
    r.push_back(s.size());
    return r;
}

StyledText TextLayoutMarkup::parseHtml(std::string_view source, double baseSize) {
    const std::string html = validUtf8(source);
    StyledText out;
    // The bottom state has no tag and is never popped, so stack.back() is valid throughout.
    std::vector<State> stack{State{}};
    // Set by </p> and written only once something follows, so the last paragraph leaves no empty
    // line: "<p>a</p><p>b</p>" gives "a\nb".
    bool pendingBreak = false;

    auto newline = [&] {
        if (!out.text.empty() && out.text.back() != '\n') out.text += '\n';
    };
    auto emit = [&](std::string_view raw) {
        std::string t = decodeEntities(raw);
        // Must come before the pending break is used up: adjacent tags emit empty pieces, which
        // would otherwise write the break too early.
        if (t.empty()) return;
        if (pendingBreak) newline();
        pendingBreak = false;
        std::size_t start = out.text.size();
        out.text += t;
        const State& s = stack.back();
        // Text without any format of its own gets no run and so keeps the field's format.
        if (!hasAny(s.format) && s.href.empty()) return;
        // Extends the last run when it touches this piece and looks the same: "<b>a</b><b>b</b>"
        // gives one run over bytes 0 to 2.
        if (!out.runs.empty() && out.runs.back().end == start && out.runs.back().href == s.href &&
            sameFormat(out.runs.back().format, s.format)) {
            out.runs.back().end = out.text.size();
            return;
        }
        out.runs.push_back({start, out.text.size(), s.format, s.href});
    };
    auto currentSize = [&] { return stack.back().format.size.value_or(baseSize); };
    // How many of each known tag stand open, so a closing tag that closes nothing costs
    // no walk down the stack.
    std::array<std::size_t, KNOWN_TAGS.size()> open{};
    // Keeps `open` in step with the stack. k must be at least 1: the bottom state's empty tag
    // would index past the array.
    auto popTo = [&](std::size_t k) {
        for (std::size_t j = k; j < stack.size(); ++j) --open[knownIndex(stack[j].tag)];
        stack.resize(k);
    };
    // Once no "-->" follows a comment's start, none follows any later one either.
    bool commentsClose = true;

    // Start of the text not yet emitted. A '<' that turns out to be plain text moves only i, so it
    // stays in the piece.
    std::size_t textStart = 0;
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] != '<') {
            ++i;
            continue;
        }
        if (html.compare(i, 4, "<!--") == 0) {
            std::size_t close = commentsClose ? html.find("-->", i + 4) : std::string::npos;
            if (close == std::string::npos) {
                commentsClose = false;
                ++i;  // an unclosed comment is text
                continue;
            }
            emit(std::string_view(html).substr(textStart, i - textStart));
            i = textStart = close + 3;
            continue;
        }
        std::size_t end = tagEnd(html, i);
        if (end == std::string::npos) {
            ++i;
            continue;
        }
        // Before the tag is applied, so that the text in front of it still gets the old format.
        emit(std::string_view(html).substr(textStart, i - textStart));
        std::string_view body = std::string_view(html).substr(i + 1, end - i - 1);
        bool selfClosing = !body.empty() && body.back() == '/';
        Tag tag = parseTag(body);
        i = textStart = end + 1;

        const std::string& n = tag.name;
        if (n == "br") {
            if (pendingBreak) newline();
            pendingBreak = false;
            // Added even after another line end, unlike newline(), so two <br> leave an empty
            // line. The byte lies outside the runs: "<b>a<br>b</b>" gives runs 0 to 1 and 2 to 3.
            out.text += '\n';
            continue;
        }
        const std::size_t known = knownIndex(n);
        if (known == KNOWN_TAGS.size()) continue;
        if (tag.closing) {
            // Closes the innermost match and whatever was opened inside it: after "<b><i>x</b>"
            // neither bold nor italic is left, and a later </i> finds nothing open. The bottom
            // state at index 0 is not visited.
            for (std::size_t k = stack.size(); open[known] > 0 && k-- > 1;) {
                if (stack[k].tag != n) continue;
                popTo(k);
                break;
            }
            if (n == "p") pendingBreak = true;
            continue;
        }
        if (n == "p") {
            newline();
            pendingBreak = false;
        }
        // Has no content, so nothing is pushed; a <p/> has already broken the line above.
        if (selfClosing) continue;
        // Starting from a copy of the parent is what makes formats nest; an absent or unreadable
        // attribute keeps the parent's value.
        State s = stack.back();
        s.tag = n;
        if (n == "b") s.format.bold = true;
        else if (n == "i") s.format.italic = true;
        else if (n == "u") s.format.underline = true;
        else if (n == "a") {
            if (auto* h = tag.attr("href")) s.href = *h;
        } else if (n == "font") {
            if (auto* c = tag.attr("color"))
                if (auto v = parseColor(*c)) s.format.color = *v;
            if (auto* f = tag.attr("face")) {
                auto face = trim(*f);
                if (!face.empty()) s.format.font = std::string(face);
            }
            // The new state is not on the stack yet, so a relative size builds on the parent's:
            // "+2" inside "+2" with a base of 12 gives 16.
            if (auto* z = tag.attr("size"))
                if (auto v = parseSize(*z, currentSize())) s.format.size = *v;
        }
        stack.push_back(std::move(s));
        ++open[known];
    }
    // The text after the last tag, including a '<' that never closed.
    emit(std::string_view(html).substr(textStart));
    return out;
}

}  // namespace zolkavra::platform
