#include "TextUtilReplacement.h"

#include <cctype>

#include "TextUtil.h"
#include "platform/display/Stage.h"

namespace zolkavra {

namespace {

// The right-to-left mark: put at the start of each paragraph, it makes the layout
// engine write the paragraph right to left even when it opens with a Latin word.
constexpr const char* RLM = "\u200F";
constexpr const char* RLM_ENTITY = "&#8207;";

std::string markPlain(const std::string& text) {
    std::string out = RLM;
    for (char c : text) {
        out += c;
        if (c == '\n') out += RLM;
    }
    return out;
}

// Marks the start of the text and what follows each tag that begins a line (br, p, /p)
// and each line feed of the source.
std::string markHtml(const std::string& html) {
    std::string out = RLM_ENTITY;
    std::size_t i = 0;
    while (i < html.size()) {
        char c = html[i];
        if (c == '\n') {
            out += c;
            out += RLM_ENTITY;
            ++i;
            continue;
        }
        if (c != '<') {
            out += c;
            ++i;
            continue;
        }
        std::size_t close = html.find('>', i);
        if (close == std::string::npos) {
            out.append(html, i, std::string::npos);
            break;
        }
        std::size_t n = i + 1;
        std::string name;
        if (n < close && html[n] == '/') name += html[n++];
        while (n < close && std::isalpha(static_cast<unsigned char>(html[n])))
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[n++])));
        out.append(html, i, close + 1 - i);
        if (name == "br" || name == "p" || name == "/p") out += RLM_ENTITY;
        i = close + 1;
    }
    return out;
}

bool sameTransform(const platform::ColorTransform& a, const platform::ColorTransform& b) {
    return a.redMultiplier == b.redMultiplier && a.greenMultiplier == b.greenMultiplier &&
           a.blueMultiplier == b.blueMultiplier && a.alphaMultiplier == b.alphaMultiplier && a.redOffset == b.redOffset &&
           a.greenOffset == b.greenOffset && a.blueOffset == b.blueOffset && a.alphaOffset == b.alphaOffset;
}

}  // namespace

TextUtilReplacement::TextUtilReplacement() : field_(std::make_shared<platform::TextField>()) {
    setName("rtlText");
    field_->setName("tf");
    field_->setSelectable(false);
    field_->setInput(false);
    field_->setMouseEnabled(false);
    setMouseEnabled(false);
    setMouseChildren(false);
    addEventListener(platform::Event::ADDED_TO_STAGE, fn(this, &TextUtilReplacement::onAddedToStage));
    addEventListener(platform::Event::REMOVED_FROM_STAGE, fn(this, &TextUtilReplacement::onRemovedFromStage));
}

void TextUtilReplacement::onAddedToStage(platform::Event& e) {
    if (e.target() != this) return;
    if (auto* s = stage()) s->addEventListener(platform::Event::ENTER_FRAME, fn(this, &TextUtilReplacement::onFrame));
}

void TextUtilReplacement::onRemovedFromStage(platform::Event& e) {
    if (e.target() != this) return;
    if (auto* s = stage()) s->removeEventListener(platform::Event::ENTER_FRAME, fn(this, &TextUtilReplacement::onFrame));
}

// Tweens and pages move, fade and hide the field itself; the frame hook comes after
// theirs, so what is drawn is where the field stands.
void TextUtilReplacement::onFrame(platform::Event&) { follow(); }

void TextUtilReplacement::follow(const platform::TextField& source) {
    source_ = source.weak_from_this();
    // Only what changed is set: every setter marks the screen for drawing again.
    if (x() != source.x()) setX(source.x());
    if (y() != source.y()) setY(source.y());
    if (rotation() != source.rotation()) setRotation(source.rotation());
    if (scaleX() != source.scaleX()) setScaleX(source.scaleX());
    if (scaleY() != source.scaleY()) setScaleY(source.scaleY());
    if (visible() != source.visible()) setVisible(source.visible());
    if (alpha() != source.alpha()) setAlpha(source.alpha());
    if (!sameTransform(colorTransform(), source.colorTransform())) setColorTransform(source.colorTransform());
}

void TextUtilReplacement::follow() {
    if (auto source = source_.lock()) follow(static_cast<const platform::TextField&>(*source));
}

std::shared_ptr<TextUtilReplacement> TextUtilReplacement::create() {
    auto r = std::make_shared<TextUtilReplacement>();
    r->addChild(r->field_);
    return r;
}

void TextUtilReplacement::setContent(const std::string& text, bool html) {
    content_ = text;
    html_ = html;
    if (html) field_->setHtmlText(markHtml(text));
    else field_->setText(markPlain(text));
    fixFont();
}

void TextUtilReplacement::fixFont() {
    // Over the faces an HTML text may name; its sizes, colours and styles stay.
    platform::TextFormat font;
    font.font = TextUtil::RTL_FONT;
    field_->setTextFormat(font);
}

void TextUtilReplacement::layOut(const platform::TextField& source, bool verticalCenter) {
    verticalCenter_ = verticalCenter;
    follow(source);

    const platform::TextFormat from = source.textFormat();
    platform::TextFormat f = field_->defaultTextFormat();
    f.font = TextUtil::RTL_FONT;
    f.size = from.size;
    f.bold = true;
    f.align = from.align.value_or("left");
    f.color = from.color.value_or(0);
    field_->setDefaultTextFormat(f);
    fixFont();
    field_->setMultiline(source.multiline());
    field_->setWordWrap(source.wordWrap());
    field_->setBoxSize(source.boxWidth(), source.boxHeight());
    field_->setX(0);
    field_->setY(0);
    if (verticalCenter && !content_.empty())
        field_->setY((source.boxHeight() - field_->textHeight() - 2 * platform::TextField::GUTTER) / 2);
}

void TextUtilReplacement::layOut() {
    auto source = source_.lock();
    if (source) layOut(static_cast<const platform::TextField&>(*source), verticalCenter_);
}

}  // namespace zolkavra
