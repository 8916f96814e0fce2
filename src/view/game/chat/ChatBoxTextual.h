#pragma once
// The text chat of the waiting room and the end of the match: five lines, the newest at the
// bottom (line0), each with its sender's picture, and an input with a send button and an
// on/off switch that the user's option "chattext_enabled" keeps across runs. What the player
// types goes out through onChat; lines come in through addMessage once the game server has
// relayed them.
//
// A line is another player's own text: it is shown as plain text (never markup, never a
// translation key), on one paragraph, and cut at the chat's limit of MAX_CHARS characters.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/core/Event.h"
#include "platform/core/Signal.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/render/BitmapData.h"
#include "platform/text/TextField.h"

namespace zolkavra {

class Player;

class ChatBoxTextual : public platform::Sprite {
    struct Key {};

public:
    static constexpr int NUM_LINES = 5;
    // The most characters of a free text the game server relays; the input takes no more.
    static constexpr int MAX_CHARS = 120;
    static constexpr int PICTURE_SIZE = 50;
    static constexpr std::uint32_t COLOR_ME = 0xFFFF00;
    static constexpr std::uint32_t COLOR_OTHER = 0xFFFFFF;
    static constexpr double DISABLED_INPUT_ALPHA = 0.3;
    static constexpr const char* OPTION_ENABLED = "chattext_enabled";
    static constexpr const char* HINT_KEY = "chat.text.hint";

    // Adds the panel to the container, docks it at the bottom centre across the screen's
    // width, sets up its buttons and input, hides every line and restores the switch.
    static std::shared_ptr<ChatBoxTextual> create(const platform::ContainerPtr& container);
    explicit ChatBoxTextual(Key);

    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    // A new line for the player (nothing without a player, a pseudo or a message).
    void addMessage(const std::shared_ptr<Player>& player, const std::string& message);
    // Hides every line.
    void reset();
    // Releases the buttons, the listeners, the line bitmaps and every cached picture, and
    // leaves the container.
    void dispose();

    // The typed text, when sent.
    Signal<const std::string&> onChat;

    bool enabled() const { return enabled_; }
    const platform::MovieClipPtr& clip() const { return clip_; }
    // line0 (the newest) to line4.
    platform::MovieClipPtr line(int index) const;
    // The picture kept for a user, or null.
    platform::BitmapDataPtr pictureOf(std::int64_t userId) const;
    std::size_t numPictures() const { return pictures_.size(); }

    // The first maxChars characters of a player's text as one line of plain text: broken
    // UTF-8 becomes U+FFFD, line breaks and tabs become blanks.
    static std::string oneLine(const std::string& text, std::size_t maxChars);

    const char* kind() const override { return "ChatBoxTextual"; }

private:
    struct Line {
        platform::MovieClipPtr clip;
        platform::TextFieldPtr tf;
        platform::BitmapPtr picture;
    };

    void setUp();
    void mirrorForRightToLeft();
    void listen(bool on);
    void onKeyDown(platform::Event& e);
    void onFocusIn(platform::Event& e);
    void onFocusOut(platform::Event& e);
    void showIdleInput();
    void send();
    void toggle();
    // keep: the user's option takes the new state.
    void setEnabled(bool on, bool keep = true);
    void showLine(Line& line, const std::string& text, std::uint32_t color, const platform::BitmapDataPtr& picture);
    platform::BitmapDataPtr pictureFor(const Player& player);

    platform::MovieClipPtr clip_, input_, inputBg_, btnSend_, btnEnable_;
    platform::TextFieldPtr txtInput_, txtHint_;
    std::array<Line, NUM_LINES> lines_;
    std::unordered_map<std::int64_t, platform::BitmapDataPtr> pictures_;
    bool enabled_ = true;
};

}  // namespace zolkavra
