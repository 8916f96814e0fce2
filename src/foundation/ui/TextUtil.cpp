#include "TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "TextUtilReplacement.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/text/TextLayoutMarkup.h"

namespace zolkavra {

using platform::TextField;
using platform::TextFormat;

namespace {

// Entries keyed by a field's weak handle: the handle keeps the key from being reused by
// a later field, and entries of fields that are gone are swept whenever the map has
// doubled since the last sweep.
template <class V>
class FieldMap {
public:
    V* find(const TextField* tf) {
        auto it = map_.find(tf->weak_from_this());
        if (it == map_.end()) return nullptr;
        if (it->first.expired()) {
            map_.erase(it);
            return nullptr;
        }
        return &it->second;
    }
    void set(const TextField* tf, V value) {
        map_[tf->weak_from_this()] = std::move(value);
        if (map_.size() >= sweepAt_) {
            std::erase_if(map_, [](const auto& e) { return e.first.expired(); });
            sweepAt_ = std::max<std::size_t>(FIRST_SWEEP, map_.size() * 2);
        }
    }
    void erase(const TextField* tf) { map_.erase(tf->weak_from_this()); }
    // Live fields with their entries.
    std::vector<std::pair<std::shared_ptr<TextField>, V>> live() const {
        std::vector<std::pair<std::shared_ptr<TextField>, V>> out;
        for (const auto& [key, value] : map_)
            if (auto obj = key.lock()) out.emplace_back(std::const_pointer_cast<TextField>(std::static_pointer_cast<const TextField>(obj)), value);
        return out;
    }

private:
    static constexpr std::size_t FIRST_SWEEP = 64;
    std::map<std::weak_ptr<const platform::DisplayObject>, V, std::owner_less<>> map_;
    std::size_t sweepAt_ = FIRST_SWEEP;
};

struct Remembered {
    std::string textId;
    Value params, settings;
    std::uint64_t order = 0;  // applyAllTexts goes in the order the fields were first given a text
};

struct SizeNote {
    double size = 0, y = 0;
};

struct State {
    FieldMap<std::weak_ptr<TextUtilReplacement>> replacements;
    FieldMap<std::string> defaultFonts;
    FieldMap<SizeNote> sizes;
    FieldMap<Remembered> plainTexts, htmlTexts;
    std::uint64_t nextOrder = 0;
};

State& state() {
    static State s;
    return s;
}

bool setting(const Value& settings, const char* name) { return ValueUtil::truthy(ValueUtil::field(settings, name)); }

double fontSize(const TextField& tf) { return tf.textFormat().size.value_or(12); }

void setFontSize(TextField& tf, double size) {
    TextFormat f;
    f.size = size;
    tf.setTextFormat(f);
    TextFormat d = tf.defaultTextFormat();
    d.size = size;
    tf.setDefaultTextFormat(d);
}

// Upper case of one code point: ASCII, Latin-1 and Latin Extended-A, the letters of
// this edition's left-to-right languages; scripts without case stay as they are.
char32_t upper(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        bool oddIsLower = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        bool oddIsUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddIsLower && (c & 1)) return c - 1;
        if (oddIsUpper && !(c & 1)) return c - 1;
    }
    return c;
}

// Decodes one UTF-8 code point at s[i] (the text is valid UTF-8 or passes bytes through).
char32_t decode(const std::string& s, std::size_t i, std::size_t& len) {
    auto b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + static_cast<std::size_t>(n) > s.size()) n = 1;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    len = static_cast<std::size_t>(n);
    return c;
}

// Upper-cases the text; in HTML, tags and entities keep their spelling.
std::string upperCase(const std::string& text, bool html) {
    std::string out;
    out.reserve(text.size());
    bool inTag = false, inEntity = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 1;
        char32_t c = decode(text, i, len);
        if (html) {
            if (c == '<') inTag = true;
            else if (c == '&') inEntity = true;
        }
        if (inTag || inEntity || (len == 1 && c >= 0x80)) out.append(text, i, len);
        else platform::TextLayoutMarkup::appendUtf8(out, upper(c));
        if (html) {
            if (inTag && c == '>') inTag = false;
            else if (inEntity && (c == ';' || c == ' ')) inEntity = false;
        }
        i += len;
    }
    return out;
}

bool isBlank(const std::string& text, std::size_t from, std::size_t to) {
    if (to - from != 1) return false;
    char c = text[from];
    // Line ends count as blanks: a word does not run on across a break of the text itself.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A word is cut when one of its characters after its first stands on a later line than
// the character before it. The lines are walked along with the characters, so the text
// is read once.
bool wordCut(const TextField& tf) {
    const std::string& text = tf.text();
    auto offsets = platform::TextLayoutMarkup::codePointOffsets(text);
    const int lines = tf.numLines();
    int wordLength = 0, line = 0;
    int nextLineStart = lines > 1 ? tf.getLineOffset(1) : std::numeric_limits<int>::max();
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
        if (isBlank(text, offsets[i], offsets[i + 1])) wordLength = 0;
        else ++wordLength;
        bool later = false;
        while (static_cast<int>(i) >= nextLineStart) {
            later = true;
            ++line;
            nextLineStart = line + 1 < lines ? tf.getLineOffset(line + 1) : std::numeric_limits<int>::max();
        }
        if (i > 0 && later && wordLength > 1) return true;
    }
    return false;
}

// Whether the text measured in `tf` exceeds its box, at the font size `size` of the field
// being fitted.
bool exceeds(const TextField& tf, double size) {
    if (size <= TextUtil::MIN_AUTO_SIZE) return false;
    const double width = tf.boxWidth();
    const double margin = std::min(10.0, width * 0.05);
    if (tf.textWidth() > width - margin) return true;
    if (tf.textHeight() >= tf.boxHeight()) return true;
    return tf.multiline() && tf.bottomScrollV() < tf.numLines();
}

}  // namespace

std::string TextUtil::translate(std::string_view textId, const Value& textParams) {
    if (textId.empty()) return {};
    return I18N::translate(textId, textParams);
}

void TextUtil::setText(const TextFieldPtr& tf, std::string_view textId, const Value& textParams,
                       const Value& settings) {
    apply(tf, textId, textParams, settings, false);
}

void TextUtil::setHtmlText(const TextFieldPtr& tf, std::string_view textId, const Value& textParams,
                           const Value& settings) {
    apply(tf, textId, textParams, settings, true);
}

void TextUtil::apply(const TextFieldPtr& tf, std::string_view textId, const Value& textParams, const Value& settings,
                     bool html) {
    if (!tf) return;
    const Value s = settings.is_null() ? Value::object() : settings;
    State& st = state();
    if (!st.defaultFonts.find(tf.get())) st.defaultFonts.set(tf.get(), tf->defaultTextFormat().font.value_or(""));

    FieldMap<Remembered>& texts = html ? st.htmlTexts : st.plainTexts;
    const Remembered* before = texts.find(tf.get());
    texts.set(tf.get(), Remembered{std::string(textId), textParams, s, before ? before->order : st.nextOrder++});

    // The parameters of rich text are escaped, so a player's name never becomes markup.
    std::string text;
    if (!textId.empty()) text = html ? I18N::translateHtml(textId, textParams) : I18N::translate(textId, textParams);
    if (setting(s, "upperCase")) text = upperCase(text, html);
    putText(tf, text, html);
    autoSizeText(tf, setting(s, "verticalCenter"), true, false);
}

void TextUtil::putText(const TextFieldPtr& tf, const std::string& text, bool html) {
    State& st = state();
    TextFormat format = tf->textFormat();
    std::shared_ptr<TextUtilReplacement> replacement = replacementOf(tf.get());

    if (I18N::leftToRight()) {
        if (const std::string* font = st.defaultFonts.find(tf.get()); font && !font->empty()) format.font = *font;
        // Back from a right-to-left language: the field draws its own text again.
        dropReplacement(*tf);
        replacement.reset();
    } else if (!tf->isInput()) {
        format.font = RTL_FONT;
        if (!format.align || *format.align == "left") format.align = "right";
        if (!replacement) {
            if (auto parent = tf->parent()) {
                replacement = TextUtilReplacement::create();
                parent->addChild(replacement);
                st.replacements.set(tf.get(), replacement);
                // The field stays as its owner set it (shown or hidden, placed, faded), and
                // the replacement follows it; only its own text is no longer drawn.
                tf->setTextDrawnElsewhere(true);
                tf->addEventListener(platform::Event::REMOVED, fn(&TextUtil::onFieldRemoved));
                tf->addEventListener(platform::Event::REMOVED_FROM_STAGE, fn(&TextUtil::onFieldRemoved));
                tf->addEventListener(platform::Event::CHANGE, fn(&TextUtil::onFieldChanged));
            }
        }
    }

    tf->setDefaultTextFormat(format);
    // HTML stays HTML in both directions: its formatting shows, its tags and entities never do.
    if (html) tf->setHtmlText(text);
    else tf->setText(text);
    if (replacement) {
        replacement->setContent(text, html);
        replacement->layOut(*tf, replacement->verticallyCentered());
    }
}

void TextUtil::onFieldRemoved(platform::Event& e) {
    auto* tf = dynamic_cast<TextField*>(e.currentTarget());
    if (!tf || e.target() != tf) return;
    tf->removeEventListener(platform::Event::REMOVED, fn(&TextUtil::onFieldRemoved));
    tf->removeEventListener(platform::Event::REMOVED_FROM_STAGE, fn(&TextUtil::onFieldRemoved));
    tf->removeEventListener(platform::Event::CHANGE, fn(&TextUtil::onFieldChanged));
    dropReplacement(*tf);
}

void TextUtil::dropReplacement(TextField& tf) {
    State& st = state();
    auto* r = st.replacements.find(&tf);
    if (!r) return;
    if (auto replacement = r->lock()) {
        replacement->setVisible(false);
        if (auto parent = replacement->parent()) parent->removeChild(replacement.get());
    }
    st.replacements.erase(&tf);
    // With its replacement gone the field shows its own text, should it come back.
    tf.setTextDrawnElsewhere(false);
}

void TextUtil::onFieldChanged(platform::Event& e) {
    auto* tf = dynamic_cast<TextField*>(e.currentTarget());
    if (!tf || e.target() != tf) return;
    if (auto replacement = replacementOf(tf)) {
        replacement->setContent(tf->text(), false);
        replacement->layOut();
    }
}

std::shared_ptr<TextUtilReplacement> TextUtil::replacementOf(const TextField* tf) {
    if (!tf) return nullptr;
    auto* r = state().replacements.find(tf);
    return r ? r->lock() : nullptr;
}

void TextUtil::applyAllTexts() {
    State& st = state();
    for (FieldMap<Remembered>* texts : {&st.plainTexts, &st.htmlTexts}) {
        auto entries = texts->live();
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
        bool html = texts == &st.htmlTexts;
        for (const auto& [tf, r] : entries) apply(tf, r.textId, r.params, r.settings, html);
    }
}

void TextUtil::resetTfProps(const TextFieldPtr& tf) {
    if (!tf) return;
    State& st = state();
    if (const SizeNote* note = st.sizes.find(tf.get())) {
        setFontSize(*tf, note->size);
        tf->setY(note->y);
    } else {
        st.sizes.set(tf.get(), SizeNote{fontSize(*tf), tf->y()});
    }
}

void TextUtil::autoSizeText(const TextFieldPtr& tf, bool verticalCenter, bool resetBefore, bool avoidCuts) {
    if (!tf) return;
    if (resetBefore) resetTfProps(tf);
    // What is measured is what is drawn: with a replacement, its text in its face and
    // weight (bold), which the field's own format does not have.
    const auto replacement = replacementOf(tf.get());
    auto drawn = [&]() -> const TextField& {
        if (!replacement) return *tf;
        replacement->layOut(*tf, verticalCenter);
        return *replacement->field();
    };
    while (exceeds(drawn(), fontSize(*tf))) setFontSize(*tf, fontSize(*tf) - 1);
    if (avoidCuts)
        while (fontSize(*tf) > 3 && wordCut(drawn())) setFontSize(*tf, fontSize(*tf) - 1);

    if (replacement) replacement->layOut(*tf, verticalCenter);
    else if (verticalCenter) verticalCenterText(tf, false);
}

void TextUtil::verticalCenterText(const TextFieldPtr& tf, bool resetBefore) {
    if (!tf || tf->text().empty()) return;
    if (resetBefore) resetTfProps(tf);
    tf->setY(tf->y() + (tf->boxHeight() - tf->textHeight() - 4) / 2 * tf->scaleY());
}

std::string TextUtil::trim(const std::string& str) {
    // One pass each way rather than a regular expression, whose matcher recurses once per
    // character and overflows the stack on long texts.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    std::size_t from = 0;
    if (from < str.size() && str[from] == '$') ++from;
    while (from < str.size() && blank(str[from])) ++from;
    if (from < str.size() && str[from] == '"') ++from;
    std::size_t to = str.size();
    if (to > 0 && str[to - 1] == ';') --to;
    if (to > 0 && str[to - 1] == '"') --to;
    while (to > 0 && blank(str[to - 1])) --to;
    if (to <= from) return {};
    // The content cannot span a line break: such a text comes back as it was.
    if (str.find_first_of("\r\n", from) < to) return str;
    return str.substr(from, to - from);
}

int TextUtil::countChars(std::string_view text) {
    int n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string TextUtil::firstChars(const std::string& text, int n) {
    int seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == n) return text.substr(0, i);
        ++seen;
    }
    return text;
}

std::string TextUtil::fillText(const std::string& text, int maxChars, const std::string& motif, bool motifBeforeText) {
    if (text.empty()) return {};
    const int length = static_cast<int>(platform::TextLayoutMarkup::codePointOffsets(text).size()) - 1;
    if (length >= maxChars) return text;
    std::string padding;
    for (int i = length; i < maxChars; ++i) padding += motif;
    return motifBeforeText ? padding + text : text + padding;
}

std::string TextUtil::getPrettyDuration(double time) {
    // A duration that has run out shows as zero seconds, not as a negative count.
    if (!std::isfinite(time) || time < 0) time = 0;
    const char* unit = "seconds";
    if (time > 60) {
        time /= 60;
        unit = "minutes";
        if (time > 60) {
            time /= 60;
            unit = "hours";
            if (time > 24) {
                time /= 24;
                unit = "days";
            }
        }
    }
    // Clamped: a value from outside too large for an integer would overflow the conversion.
    const auto value = static_cast<long long>(std::min(std::ceil(time), 9e15));
    return I18N::translate(std::string("duration.") + unit, Value::array({value}));
}

std::string TextUtil::unbreakExclamationMark(const std::string& text) {
    for (const char* mark : {" !", " ?"}) {
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, mark) == 0)
            return text.substr(0, text.size() - 2) + "&nbsp;" + mark[1];
    }
    return text;
}

}  // namespace zolkavra
