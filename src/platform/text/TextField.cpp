/*
 * Holds the text of a box as UTF-8 bytes and answers questions about it in code point indices,
 * through a lazily rebuilt table of offsets. Whatever alters text, format or box ends in
 * changed(), which raises a version number; layout() compares that number and builds again only
 * when a query needs it. Content passes through replaceText(), while typing and deleting go
 * through edited(), which also sets the caret and dispatches CHANGE. Layout coordinates start
 * inside the gutter, so points and boxes are shifted by GUTTER and the layout's origin on their
 * way in and out.
 */
#include "platform/text/TextField.h"

#include <algorithm>
#include <string_view>

#include "platform/core/KeyboardEvent.h"
#include "platform/core/MouseEvent.h"
#include "platform/core/PlatformLog.h"
#include "platform/display/Stage.h"
#include "platform/text/TextLayoutMarkup.h"

namespace zolkavra::platform {

namespace {
// 46, 37 and 39 are also the character codes of '.', '%' and the apostrophe, so handleKey() must
// test charCode before it compares with these.
constexpr unsigned KEY_DELETE = 46, KEY_END = 35, KEY_HOME = 36, KEY_LEFT = 37, KEY_RIGHT = 39;
constexpr std::string_view BULLET = "\u2022";

std::string escapeHtml(const std::string& t) {
    std::string r;
    for (char c : t) {
        if (c == '&') r += "&amp;";
        else if (c == '<') r += "&lt;";
        else if (c == '>') r += "&gt;";
        else r += c;
    }
    return r;
}
}  // namespace

TextField::TextField() {
    defaultFormat_.font = "DejaVu Sans";
    defaultFormat_.size = 12;
    defaultFormat_.color = 0;
}

TextField::~TextField() = default;

void TextField::changed() {
    ++version_;
    touch();
}

// Callers validate the UTF-8 beforehand. With keepHtml, runs_ must already belong to the new text,
// because a cut trims them here.
void TextField::replaceText(std::string t, bool keepHtml) {
    text_ = std::move(t);
    offsetsValid_ = false;
    if (length() > MAX_TEXT_CHARS) {
        platformWarning("[TextField] " + name() + ": a text of " + std::to_string(length()) + " characters is cut to " +
                        std::to_string(MAX_TEXT_CHARS));
        // The offset of the first character too many is the byte length to keep, so the cut cannot
        // split a code point.
        const std::size_t cut = offsets()[MAX_TEXT_CHARS];
        text_.resize(cut);
        offsetsValid_ = false;
        // Ends are clamped first, then runs that began at or after the cut go; no run is left
        // reaching beyond the text.
        for (TextRun& r : runs_) r.end = std::min(r.end, cut);
        std::erase_if(runs_, [cut](const TextRun& r) { return r.start >= cut; });
    }
    if (!keepHtml) {
        html_ = false;
        htmlSource_.clear();
        runs_.clear();
    }
    // The caret goes to the end for any new text; edited() moves it back to the place of the edit
    // afterwards.
    caret_ = length();
    changed();
}

void TextField::setText(const std::string& t) {
    format_ = {};
    replaceText(TextLayoutMarkup::validUtf8(t), false);
}

// Unlike setText(), this keeps format_. In an HTML field the addition is escaped in the source, so
// "<b>" stays three visible characters, and the existing runs keep their byte positions because
// the text grows only at its end.
void TextField::appendText(const std::string& t) {
    std::string add = TextLayoutMarkup::validUtf8(t);
    if (html_) htmlSource_ += escapeHtml(add);
    replaceText(text_ + add, html_);
}

void TextField::setHtmlText(const std::string& html) {
    format_ = {};
    StyledText styled = TextLayoutMarkup::parseHtml(html, defaultFormat_.size.value_or(12));
    runs_ = std::move(styled.runs);
    htmlSource_ = html;
    html_ = true;
    replaceText(std::move(styled.text), true);
}

// Replaces the whole default format. With a default size of 20, a refused 900 leaves 20, but a
// format that names no size leaves the size unset.
void TextField::setDefaultTextFormat(const TextFormat& f) {
    const std::optional<double> size = defaultFormat_.size;
    defaultFormat_ = withSaneSize(f);
    if (f.size && !defaultFormat_.size) defaultFormat_.size = size;
    changed();
}

// Merges over what was applied earlier, so setting a color and then a size keeps both.
void TextField::setTextFormat(const TextFormat& f) {
    format_ = format_.merged(withSaneSize(f));
    changed();
}

TextFormat TextField::withSaneSize(TextFormat f) const {
    if (f.size && !TextFormat::validSize(*f.size)) {
        platformError("[TextField] " + name() + ": font size " + std::to_string(*f.size) + " refused");
        f.size.reset();
    }
    return f;
}

void TextField::setBoxSize(double w, double h) {
    if (w == boxW_ && h == boxH_) return;
    boxW_ = w;
    boxH_ = h;
    changed();
}

void TextField::setMultiline(bool v) {
    // Line ends break lines either way; this only decides what typing may enter.
    multiline_ = v;
}

void TextField::setWordWrap(bool v) {
    if (v == wordWrap_) return;
    wordWrap_ = v;
    changed();
}

void TextField::setDisplayAsPassword(bool v) {
    if (v == password_) return;
    password_ = v;
    changed();
}

void TextField::setInput(bool v) {
    input_ = v;
    touch();
}

// The versions start at 1 and 0, so the first call always builds. The same object is rebuilt in
// place: a reference kept across a change shows the new layout after the next call.
const TextLayout& TextField::layout() const {
    if (!layout_) layout_ = std::make_unique<TextLayout>();
    if (builtVersion_ != version_) {
        const double width = std::max(0.0, boxW_ - 2 * GUTTER);
        // Each code point becomes one bullet, line ends included. The runs are left out because
        // their byte positions refer to the real text.
        if (password_) {
            std::string bullets;
            bullets.reserve(BULLET.size() * static_cast<std::size_t>(length()));
            for (int i = 0; i < length(); ++i) bullets += BULLET;
            layout_->build(bullets, {}, textFormat(), format_, width, wordWrap_);
        } else {
            layout_->build(text_, runs_, textFormat(), format_, width, wordWrap_);
        }
        builtVersion_ = version_;
        ++layoutCount_;
    }
    return *layout_;
}

const std::vector<std::size_t>& TextField::offsets() const {
    if (!offsetsValid_) {
        offsets_ = TextLayoutMarkup::codePointOffsets(text_);
        offsetsValid_ = true;
    }
    return offsets_;
}

// Out-of-range indices are clamped: length() and beyond give the end of the text, which has its
// own entry in the table.
std::size_t TextField::byteOf(int charIndex) const {
    auto& o = offsets();
    return o[static_cast<std::size_t>(std::clamp(charIndex, 0, static_cast<int>(o.size()) - 1))];
}

// Finds the last offset not beyond the byte, so a byte inside a character gives that character:
// with offsets 0, 2, 3, byte 1 is character 0.
int TextField::charOfByte(std::size_t byte) const {
    auto& o = offsets();
    return static_cast<int>(std::upper_bound(o.begin(), o.end(), byte) - o.begin()) - 1;
}

std::size_t TextField::layoutByteOf(int charIndex) const {
    if (!password_) return byteOf(charIndex);
    // A bullet takes three bytes in UTF-8, so character 4 starts at layout byte 12.
    return BULLET.size() * static_cast<std::size_t>(std::clamp(charIndex, 0, length()));
}

int TextField::charOfLayoutByte(std::size_t byte) const {
    if (!password_) return charOfByte(byte);
    return std::min(length(), static_cast<int>(byte / BULLET.size()));
}

double TextField::textWidth() const { return layout().textWidth(); }
double TextField::textHeight() const { return layout().textHeight(); }
int TextField::numLines() const { return std::max(1, layout().numLines()); }

int TextField::bottomScrollV() const {
    const auto& lines = layout().lines();
    // Line positions exclude the gutter, so both gutters come off the box; the 0.01 absorbs
    // rounding. A box 100 high leaves 96.01, which holds six lines of 15 (90) but not a seventh
    // (105).
    double visible = boxH_ - 2 * GUTTER + 0.01;
    int last = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].y + lines[i].height <= visible) last = static_cast<int>(i) + 1;
    return std::max(1, last);
}

int TextField::maxScrollV() const { return std::max(1, numLines() - bottomScrollV() + 1); }

int TextField::getLineIndexOfChar(int charIndex) const {
    if (charIndex < 0 || charIndex >= length()) return -1;
    return layout().lineOfByte(layoutByteOf(charIndex));
}

std::optional<Rect> TextField::getCharBoundaries(int charIndex) const {
    if (charIndex < 0 || charIndex >= length()) return std::nullopt;
    auto r = layout().byteBounds(layoutByteOf(charIndex));
    if (r) r->x += GUTTER + layout().originX(), r->y += GUTTER;
    return r;
}

int TextField::getCharIndexAtPoint(double x, double y) const {
    if (text_.empty()) return 0;
    return charOfLayoutByte(layout().byteAtPoint(x - GUTTER - layout().originX(), y - GUTTER));
}

int TextField::getLineOffset(int lineIndex) const {
    const auto& lines = layout().lines();
    if (lineIndex < 0 || lineIndex >= static_cast<int>(lines.size())) return -1;
    return charOfLayoutByte(lines[static_cast<std::size_t>(lineIndex)].start);
}

// Measured to the start of the next line, which is how the line end gets counted: "ab\ncd" gives 3
// and then 2.
int TextField::getLineLength(int lineIndex) const {
    int start = getLineOffset(lineIndex);
    if (start < 0) return 0;
    int next = getLineOffset(lineIndex + 1);
    return (next < 0 ? length() : next) - start;
}

std::string TextField::getLineText(int lineIndex) const {
    int start = getLineOffset(lineIndex);
    if (start < 0) return {};
    // Line offsets are character indices by now, so byteOf() is right for passwords too: the
    // result is cut from the real text, not the bullets.
    std::size_t from = byteOf(start), to = byteOf(start + getLineLength(lineIndex));
    return text_.substr(from, to - from);
}

bool TextField::isRightToLeft() const { return layout().rightToLeft(); }

// The version is not raised, since moving the caret needs no new layout.
void TextField::setSelection(int, int endIndex) {
    caret_ = std::clamp(endIndex, 0, length());
    touch();
}

bool TextField::hasFocus() const {
    auto* s = stage();
    return s && s->focus().get() == this;
}

Rect TextField::caretBounds() const {
    Rect r = layout().caret(layoutByteOf(caret_));
    r.x += GUTTER + layout().originX();
    r.y += GUTTER;
    return r;
}

void TextField::edited(std::string t, int caret) {
    // What the user types is plain text.
    replaceText(std::move(t), false);
    // Set before CHANGE goes out, so listeners see the new text and caret together. format_
    // survives an edit, but HTML runs do not.
    caret_ = std::clamp(caret, 0, length());
    Event e(Event::CHANGE, true);
    dispatchEvent(e);
}

bool TextField::typeText(const std::string& typed) {
    if (!input_) return false;
    std::string clean = TextLayoutMarkup::validUtf8(typed), add;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        char c = clean[i];
        if (c == '\r' || c == '\n') {
            // Skips the first half of "\r\n", so the pair enters one line feed; a lone "\r"
            // becomes "\n".
            if (c == '\r' && i + 1 < clean.size() && clean[i + 1] == '\n') continue;
            if (multiline_) add += '\n';
            continue;
        }
        add += c;
    }
    auto addOffsets = TextLayoutMarkup::codePointOffsets(add);
    int count = static_cast<int>(addOffsets.size()) - 1;
    // With maxChars_ 10 and 8 characters present, room is 2: typing "abcd" inserts "ab" and moves
    // the caret by 2. Room is negative when the text is already over the limit, and nothing is
    // entered.
    int room = (maxChars_ > 0 ? std::min(maxChars_, MAX_TEXT_CHARS) : MAX_TEXT_CHARS) - length();
    if (count == 0 || room <= 0) return false;
    if (count > room) {
        add.resize(addOffsets[static_cast<std::size_t>(room)]);
        count = room;
    }
    std::string t = text_;
    t.insert(byteOf(caret_), add);
    edited(std::move(t), caret_ + count);
    return true;
}

bool TextField::handleKey(unsigned keyCode, unsigned charCode) {
    if (!input_) return false;
    if (charCode >= 32 && charCode != 127) {
        // Surrogates and values above U+10FFFF are not characters that UTF-8 can encode.
        if (charCode > 0x10FFFF || (charCode >= 0xD800 && charCode <= 0xDFFF)) return false;
        std::string s;
        TextLayoutMarkup::appendUtf8(s, static_cast<char32_t>(charCode));
        return typeText(s);
    }
    if (keyCode == KeyboardEvent::ENTER || charCode == 13) return multiline_ && typeText("\n");
    if (keyCode == KeyboardEvent::BACKSPACE || charCode == 8) {
        if (caret_ <= 0) return false;
        std::string t = text_;
        std::size_t from = byteOf(caret_ - 1);
        t.erase(from, byteOf(caret_) - from);
        edited(std::move(t), caret_ - 1);
        return true;
    }
    if (keyCode == KEY_DELETE || charCode == 127) {
        if (caret_ >= length()) return false;
        std::string t = text_;
        std::size_t from = byteOf(caret_);
        t.erase(from, byteOf(caret_ + 1) - from);
        edited(std::move(t), caret_);
        return true;
    }
    // -2 means no caret key. Left at the start gives -1, which setSelection() clamps to 0, and the
    // key still counts as used.
    int to = keyCode == KEY_LEFT ? caret_ - 1 : keyCode == KEY_RIGHT ? caret_ + 1 : keyCode == KEY_HOME ? 0 : keyCode == KEY_END ? length() : -2;
    if (to == -2) return false;
    setSelection(to, to);
    return true;
}

bool TextField::dispatchEvent(Event& event) {
    // Listeners run first, so they can prevent a key's default action or move the focus before the
    // field acts on it.
    bool result = DisplayObject::dispatchEvent(event);
    // Only events aimed at this field count. The CHANGE sent by edited() also comes through here
    // and matches neither branch below.
    if (!input_ || event.target() != this) return result;
    if (event.type() == MouseEvent::MOUSE_DOWN) {
        if (auto* s = stage()) {
            s->setFocus(weak_from_this().lock());
            auto* m = event.as<MouseEvent>();
            if (m) setSelection(0, getCharIndexAtPoint(m->localX, m->localY));
        }
    } else if (event.type() == KeyboardEvent::KEY_DOWN && !event.isDefaultPrevented() && hasFocus()) {
        if (auto* k = event.as<KeyboardEvent>()) handleKey(k->keyCode, k->charCode);
    }
    return result;
}

}  // namespace zolkavra::platform
