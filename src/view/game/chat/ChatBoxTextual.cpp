/*
 * Runs a text chat panel: typed text leaves through a signal, and incoming messages climb a small
 * stack of lines. create() builds the panel and setUp() binds the clips, so the other methods can
 * use the members without null tests. addMessage() moves the visible lines up by one and writes
 * the new one into lines_[0], with a sender's picture that pictureFor() draws once per user id and
 * keeps in pictures_. The lines share those bitmaps with the cache, which is why dispose() empties
 * the lines before it frees the pictures.
 */
#include "view/game/chat/ChatBoxTextual.h"

#include <algorithm>
#include <utility>

#include "classes/Player.h"
#include "foundation/ui/Button.h"
#include "foundation/ui/Screen.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/MemoryTracker.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/assets/Assets.h"
#include "platform/core/FocusEvent.h"
#include "platform/core/KeyboardEvent.h"
#include "platform/display/Stage.h"
#include "platform/text/TextLayoutMarkup.h"
#include "view/game/PlayerAvatar.h"

namespace zolkavra {

using namespace platform;

namespace {

// A line's text shrinks through these sizes until it fits its box (the longest text the
// server relays takes three rows at the smallest).
constexpr double LINE_SIZES[] = {15, 13, 11, 10};
// How much of its picture a figure fills, and where its feet stand, from the top.
constexpr double FILL_HEIGHT = 0.84, FILL_WIDTH = 0.92, FEET_AT = 0.94;

// A child that is missing from the artwork is replaced by a new, detached clip, so callers can set
// it up as usual; what they set just shows nowhere.
MovieClipPtr part(const MovieClipPtr& parent, const char* name) {
    auto child = parent ? parent->getChild<MovieClip>(name) : nullptr;
    return child ? child : std::make_shared<MovieClip>();
}

TextFieldPtr field(const MovieClipPtr& parent, const char* name) {
    auto child = parent ? parent->getChild<TextField>(name) : nullptr;
    return child ? child : std::make_shared<TextField>();
}

}  // namespace

// Counts in code points, not bytes, so the cut at maxChars can't split a character. The text is
// made valid first, because the offsets are taken from the valid copy and slice that same copy.
std::string ChatBoxTextual::oneLine(const std::string& text, std::size_t maxChars) {
    const std::string valid = TextLayoutMarkup::validUtf8(text);
    const auto offsets = TextLayoutMarkup::codePointOffsets(valid);
    std::string out;
    // A character runs from its offset to the next one, so the last offset only closes the
    // character before it.
    for (std::size_t i = 0; i + 1 < offsets.size() && i < maxChars; ++i) {
        const std::string_view c(valid.data() + offsets[i], offsets[i + 1] - offsets[i]);
        // ASCII control characters, DEL and the Unicode next-line, line and paragraph separators
        // break a line. Each becomes one blank, so the count stays the same: CR LF turns into two
        // blanks.
        const bool breaks = (c.size() == 1 && (static_cast<unsigned char>(c[0]) < 0x20 || c[0] == 0x7f)) ||
                            c == "\u0085" || c == "\u2028" || c == "\u2029";
        out += breaks ? std::string_view(" ") : c;
    }
    return out;
}

std::shared_ptr<ChatBoxTextual> ChatBoxTextual::create(const ContainerPtr& container) {
    auto panel = std::make_shared<ChatBoxTextual>(Key{});
    // A child can join only a container already held by a shared pointer.
    panel->addChild(panel->clip_);
    if (container) {
        container->addChild(panel);
        // The container and the panel take no taps themselves; their buttons and input do.
        container->setMouseEnabled(false);
    }
    panel->setUp();
    return panel;
}

ChatBoxTextual::ChatBoxTextual(Key) {
    setName("chatBoxTextual");
    MemoryTracker::track(*this, "ChatBoxTextual");
    clip_ = Assets::create<MovieClip>("mcChatBoxTextual");
    if (!clip_) clip_ = std::make_shared<MovieClip>();
}

void ChatBoxTextual::setUp() {
    setMouseEnabled(false);
    clip_->setMouseEnabled(false);
    Screen::attach(this, Screen::BOTTOM_CENTER);
    Screen::fillWidth(this);

    input_ = part(clip_, "input");
    inputBg_ = part(input_, "bg");
    txtInput_ = field(input_, "txtInput");
    txtHint_ = field(input_, "txtHint");
    btnSend_ = part(clip_, "btnSend");
    btnEnable_ = part(clip_, "btnEnable");
    txtInput_->setInput(true);
    txtInput_->setMaxChars(MAX_CHARS);
    txtInput_->setText("");
    // The hint lies under the input field and must not take its taps.
    txtHint_->setMouseEnabled(false);
    TextUtil::setText(txtHint_, HINT_KEY);
    inputBg_->gotoAndStop(1);

    for (int i = 0; i < NUM_LINES; ++i) {
        Line& l = lines_[i];
        l.clip = part(clip_, ("line" + std::to_string(i)).c_str());
        l.tf = field(l.clip, "tf");
        l.tf->setText("");
        l.picture = std::make_shared<Bitmap>(nullptr, true);
        l.picture->setScaleX(0.5);
        l.picture->setScaleY(0.5);
        // At half scale the 50-pixel picture covers 25 units; starting at -12.5 centres it on the
        // container's origin. The spare pixels keep it sharp on dense screens.
        l.picture->setX(-PICTURE_SIZE / 4.0);
        l.picture->setY(-PICTURE_SIZE / 4.0);
        part(l.clip, "container_avatar")->addChild(l.picture);
        l.clip->setVisible(false);
    }
    // Must follow the loop above, since mirroring moves the clips and fields bound there.
    if (!I18N::leftToRight()) mirrorForRightToLeft();

    Button::setup(btnSend_, fn(this, &ChatBoxTextual::send));
    Button::setup(btnEnable_, fn(this, &ChatBoxTextual::toggle));
    listen(true);
    // Restores the stored switch, on when nothing is stored; keep is false so that reading the
    // option doesn't write it back.
    setEnabled(ValueUtil::truthy(LocalStorage::getUserOption(OPTION_ENABLED, true)), false);
}

// Pictures on the right, texts from the right, the send button on the left.
void ChatBoxTextual::mirrorForRightToLeft() {
    const double sendX = btnSend_->x();
    btnSend_->setX(btnEnable_->x());
    btnEnable_->setX(sendX);
    for (Line& l : lines_) {
        auto avatar = part(l.clip, "container_avatar");
        avatar->setX(-avatar->x());
        if (auto bg = l.clip->getChildByName("bg")) bg->setScaleX(-bg->scaleX());
        // Mirrors the whole box about the line's origin: a field at x 20 and 200 wide covers 20 to
        // 220, and must then start at -220 to cover -220 to -20.
        l.tf->setX(-(l.tf->x() + l.tf->boxWidth()));
        TextFormat right = l.tf->defaultTextFormat();
        right.align = "right";
        l.tf->setDefaultTextFormat(right);
    }
}

// One table serves both adding and removing, so what setUp() hooks up is what dispose() takes off.
void ChatBoxTextual::listen(bool on) {
    const std::pair<const char*, EventListener> listeners[] = {
        {KeyboardEvent::KEY_DOWN, fn(this, &ChatBoxTextual::onKeyDown)},
        {FocusEvent::FOCUS_IN, fn(this, &ChatBoxTextual::onFocusIn)},
        {FocusEvent::FOCUS_OUT, fn(this, &ChatBoxTextual::onFocusOut)},
    };
    for (const auto& [type, listener] : listeners) {
        if (on) txtInput_->addEventListener(type, listener);
        else txtInput_->removeEventListener(type, listener);
    }
}

void ChatBoxTextual::onKeyDown(Event& e) {
    auto* key = e.as<KeyboardEvent>();
    if (key && key->keyCode == KeyboardEvent::ENTER) send();
}

void ChatBoxTextual::onFocusIn(Event&) {
    inputBg_->gotoAndStop(2);
    TextUtil::setText(txtHint_, "");
}

void ChatBoxTextual::onFocusOut(Event&) { showIdleInput(); }

// The hint shows only while the field is both empty and without focus; text left in the field
// keeps it hidden.
void ChatBoxTextual::showIdleInput() {
    inputBg_->gotoAndStop(1);
    TextUtil::setText(txtHint_, txtInput_->text().empty() ? HINT_KEY : "");
}

// Shared by the button and the Enter key. It adds no line itself: the sender's own words appear
// only when addMessage() is called with them.
void ChatBoxTextual::send() {
    const std::string text = txtInput_->text();
    if (text.empty()) return;
    auto self = shared_from_this();  // a listener may let the panel go
    onChat.dispatch(text);
    txtInput_->setText("");
    // The field is emptied before it loses focus, because the focus-out handler reads its text to
    // decide whether the hint returns. Without focus no such event comes, so the idle look is set
    // directly.
    if (txtInput_->hasFocus()) txtInput_->stage()->setFocus(nullptr);
    else showIdleInput();
}

void ChatBoxTextual::toggle() { setEnabled(!enabled_); }

// Lines are hidden here by alpha, not by visibility, since visibility tells addMessage() which
// lines are in use. Messages that arrive while the chat is off are therefore still stacked and
// appear once it is switched on.
void ChatBoxTextual::setEnabled(bool on, bool keep) {
    enabled_ = on;
    for (Line& l : lines_) l.clip->setAlpha(on ? 1 : 0);
    if (on) Button::enable(btnSend_);
    else Button::disable(btnSend_);
    input_->setAlpha(on ? 1 : DISABLED_INPUT_ALPHA);
    input_->setMouseEnabled(on);
    input_->setMouseChildren(on);
    // Switched off while typing: the keys stop going to the field.
    if (!on && txtInput_->hasFocus()) txtInput_->stage()->setFocus(nullptr);
    // The frame label is the opposite of the state: "off" while the chat is on.
    btnEnable_->gotoAndStop(on ? "off" : "on");
    if (keep) LocalStorage::setUserOption(OPTION_ENABLED, on);
}

void ChatBoxTextual::addMessage(const std::shared_ptr<Player>& player, const std::string& message) {
    if (!player || player->pseudo().empty() || message.empty()) return;
    for (int i = NUM_LINES - 1; i > 0; --i) {
        const Line& before = lines_[i - 1];
        if (!before.clip->visible()) continue;
        showLine(lines_[i], before.tf->text(), before.tf->textColor(), before.picture->bitmapData());
    }
    const auto me = Player::me();
    // An id of 0 never counts as a match, so two players without an id aren't taken for the same
    // one.
    const bool mine = player->isMe() || (player->userId() != 0 && me && player->userId() == me->userId());
    // Name and message are cut separately, so a line holds at most 120 + 2 + 120 = 242 characters.
    const std::string text = oneLine(player->pseudo(), MAX_CHARS) + ": " + oneLine(message, MAX_CHARS);
    showLine(lines_[0], text, mine ? COLOR_ME : COLOR_OTHER, pictureFor(*player));
}

void ChatBoxTextual::showLine(Line& line, const std::string& text, std::uint32_t color, const BitmapDataPtr& picture) {
    line.tf->setText(text);
    TextFormat format;
    format.color = color;
    // Stops at the first size whose rows fit the box, gutters included. If none fits, the text
    // stays at the smallest size.
    for (double size : LINE_SIZES) {
        format.size = size;
        line.tf->setTextFormat(format);
        if (line.tf->textHeight() + 2 * TextField::GUTTER <= line.tf->boxHeight()) break;
    }
    // The rows stand in the middle of the line.
    const double free = line.tf->boxHeight() - line.tf->textHeight() - 2 * TextField::GUTTER;
    // The box is centred on the line's origin, then lowered by half the room left. A box 40 high
    // with 20 of text and 4 of gutters leaves 16, so y is -20 + 8 = -12. Text that is too tall
    // starts at the top of the box.
    line.tf->setY(-line.tf->boxHeight() / 2 + (free > 0 ? free / 2 : 0));
    line.picture->setBitmapData(picture);
    line.clip->setVisible(true);
}

BitmapDataPtr ChatBoxTextual::pictureFor(const Player& player) {
    if (auto kept = pictures_.find(player.userId()); kept != pictures_.end()) return kept->second;
    // The figure is drawn from a separate player that carries just the avatar and evol, so the
    // sender's own object isn't handed to the view.
    auto look = std::make_shared<Player>();
    look->setAvatar(player.avatar());
    look->setEvol(player.evol());
    auto avatar = std::make_shared<PlayerAvatar>(look, 1.0);
    avatar->animate("wait");
    // The figures stand on their origin, which a selfie puts in its middle, and range from 31
    // to 79 units tall: each is scaled to fill the picture, and a selfie large enough to hold
    // it whole is drawn into the picture with the figure centred and its feet near the bottom.
    const Rect figure = avatar->containerAnim() ? avatar->containerAnim()->getBounds(avatar.get()) : Rect{};
    double fit = 1;
    // The tighter of the two limits wins. With height deciding, the target is 50 * 0.84 = 42
    // units, so a figure 31 tall is scaled by about 1.35 and one 79 tall by about 0.53.
    if (figure.width > 0 && figure.height > 0)
        fit = std::min(PICTURE_SIZE * FILL_HEIGHT / figure.height, PICTURE_SIZE * FILL_WIDTH / figure.width);
    avatar->setScale(fit);
    constexpr int W = 2 * PICTURE_SIZE, H = 4 * PICTURE_SIZE;
    BitmapDataPtr selfie = avatar->getSelfie(W, H);
    avatar->dispose();
    auto picture = std::make_shared<BitmapData>(PICTURE_SIZE, PICTURE_SIZE, true);
    if (selfie) {
        // Both points are in selfie pixels, measured from its middle at (50, 100). A figure
        // centred on its origin with its feet at 0 gives centreX 50 and feetY 100, so the drawing
        // moves by 25 - 50 = -25 and 47 - 100 = -53.
        const double centreX = W / 2.0 + (figure.x + figure.width / 2) * fit;
        const double feetY = H / 2.0 + (figure.y + figure.height) * fit;
        picture->draw(*selfie, Matrix{1, 0, 0, 1, PICTURE_SIZE / 2.0 - centreX, PICTURE_SIZE * FEET_AT - feetY}, nullptr,
                      true);
        selfie->dispose();
    }
    // Kept even when no selfie came, so the drawing isn't tried again for this user.
    pictures_[player.userId()] = picture;
    return picture;
}

void ChatBoxTextual::reset() {
    // Hiding is enough to empty the stack: addMessage() skips hidden lines, so old texts can't
    // climb back. The picture cache stays.
    for (Line& l : lines_) l.clip->setVisible(false);
}

MovieClipPtr ChatBoxTextual::line(int index) const {
    return index >= 0 && index < NUM_LINES ? lines_[index].clip : nullptr;
}

BitmapDataPtr ChatBoxTextual::pictureOf(std::int64_t userId) const {
    auto kept = pictures_.find(userId);
    return kept == pictures_.end() ? nullptr : kept->second;
}

void ChatBoxTextual::dispose() {
    Button::release(btnSend_);
    Button::release(btnEnable_);
    // The field gives up the keys while its looks still follow.
    if (txtInput_->hasFocus()) txtInput_->stage()->setFocus(nullptr);
    listen(false);
    onChat.removeAll();
    for (Line& l : lines_) {
        if (auto p = l.picture->parent()) p->removeChild(l.picture);
        // Lets go of the shared bitmap before the loop below disposes it.
        l.picture->setBitmapData(nullptr);
    }
    for (auto& [id, picture] : pictures_)
        if (picture) picture->dispose();
    pictures_.clear();
    if (auto p = parent()) p->removeChild(this);
}

}  // namespace zolkavra
