/*
 * Centres a text, brings it in as a row of separately tweened blocks and later fades the whole.
 * The clip's own field gets colour and text first, then either serves as the single block or is
 * replaced by one holder per visible letter. The order of blocks_ sets the entrance delays, and
 * stop uses the same list to end their tweens.
 */
#include "view/fx/match/TextFX.h"

#include <algorithm>

#include "foundation/timer/EventTimer.h"
#include "foundation/timer/Updater.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/ui/TextUtilReplacement.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"

namespace zolkavra {

using namespace platform;

namespace {

bool isBlank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// Where each letter (code point) of a UTF-8 text starts, and its end.
std::vector<std::size_t> letterStarts(const std::string& text) {
    // Continuation bytes in UTF-8 have the form 10xxxxxx, so a byte failing that test opens a
    // letter. The three bytes of "aé" give 0, 1, 3; the closing end lets letter i span starts[i]
    // to starts[i + 1].
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) starts.push_back(at);
    starts.push_back(text.size());
    return starts;
}

}  // namespace

TextFX::TextFX(Key) {}

std::shared_ptr<TextFX> TextFX::show(const std::string& text, double offsetY, std::uint32_t color, double duration) {
    auto fx = std::make_shared<TextFX>(Key{});
    fx->start(text, offsetY, color, duration);
    return fx;
}

void TextFX::start(const std::string& text, double offsetY, std::uint32_t color, double duration) {
    setClip("mcTextFX");
    setName("textFX");
    if (!putOnLayer(FX)) return;
    Screen::attach(this, Screen::MIDDLE_CENTER, 0, offsetY);
    auto tf = clip()->getChild<TextField>("tf");
    if (!tf) return;
    auto format = tf->defaultTextFormat();
    format.color = color;
    tf->setDefaultTextFormat(format);
    TextUtil::setText(tf, text);
    if (TextUtil::replacementOf(tf.get()) || tf->isRightToLeft())
        blocks_.push_back(tf);
    else
        splitIntoLetters(tf);

    const std::size_t n = blocks_.size();
    for (std::size_t k = 0; k < n; ++k) {
        const auto& block = blocks_[k];
        // The spread is divided among the gaps: of 6 blocks, the one with k = 2 waits 0.2 s. A
        // single block has no gap, and the test keeps it from dividing by zero.
        const double delay = n > 1 ? SPREAD_SECONDS * static_cast<double>(k) / static_cast<double>(n - 1) : 0;
        // Read before the tween moves the block, so that it lands where it was laid out.
        const double x = block->x(), s = block->scaleX();
        Tween::fromTo(block, BLOCK_SECONDS, TweenVars{.x = x - BLOCK_SHIFT, .alpha = 0}.scale(BLOCK_SCALE * s),
                      TweenVars{.x = x, .alpha = 1, .delay = delay}.scale(s));
    }
    // The duration is in ms and includes the entrance: with the default 4000 the fade ends at 4.5
    // s.
    Updater::timer().addEventFromNow(duration, fn(this, &TextFX::fadeOut));
}

// One field per letter, each in a holder at the letter's middle so that it scales there.
void TextFX::splitIntoLetters(const TextFieldPtr& tf) {
    TextFormat format = tf->textFormat();
    format.align = "left";
    const std::string& text = tf->text();
    const auto starts = letterStarts(text);
    // The field's count and the string's may differ; the smaller one keeps both lookups below in
    // range.
    const int letters = std::min(tf->length(), static_cast<int>(starts.size()) - 1);
    for (int i = 0; i < letters; ++i) {
        const auto box = tf->getCharBoundaries(i);
        if (!box) continue;
        const auto at = starts[static_cast<std::size_t>(i)];
        const std::string letter = text.substr(at, starts[static_cast<std::size_t>(i) + 1] - at);
        if (isBlank(letter)) continue;
        auto holder = std::make_shared<Sprite>();
        holder->setMouseEnabled(false);
        holder->setX(tf->x() + box->x + box->width / 2);
        holder->setY(tf->y() + box->y + box->height / 2);
        auto field = std::make_shared<TextField>();
        field->setDefaultTextFormat(format);
        field->setSelectable(false);
        // The gutter is added on both sides here and taken off in the offsets below, so the letter
        // itself, not its box, is centred on the holder.
        field->setBoxSize(box->width + 2 * TextField::GUTTER + 2, box->height + 2 * TextField::GUTTER);
        field->setX(-box->width / 2 - TextField::GUTTER);
        field->setY(-box->height / 2 - TextField::GUTTER);
        field->setText(letter);
        holder->addChild(field);
        clip()->addChild(holder);
        blocks_.push_back(holder);
    }
    // The letters stand in for the field.
    if (!blocks_.empty()) tf->setVisible(false);
}

void TextFX::fadeOut() {
    Tween::to(shared_from_this(), FADE_OUT_SECONDS, {.alpha = 0, .onComplete = fn(this, &TextFX::dispose)});
}

void TextFX::stop() {
    Updater::timer().clearEvents(fn(this, &TextFX::fadeOut));
    for (const auto& block : blocks_) Tween::killTweensOf(block);
}

}  // namespace zolkavra
