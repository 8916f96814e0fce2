#pragma once
// The phrase picker of a match: up to eight canned phrases on buttons, docked at the bottom
// of the screen, four to a row from the right. One set of phrases serves the waiting room
// and another the match; each set is its permanent phrases in order, then random ones up to
// the cap. A phrase is an id whose text is the translation of "chat." + id, and only the
// phrases translated in the user language itself are offered. A tapped phrase goes out
// through onChat as its key ("chat." + id), so every receiver reads it in their language.
//
// The phrase lists are shared by every picker of the run; a configuration value (ids joined
// by ",") replaces a list when a picker is built, and stays until the app ends.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/Button.h"
#include "platform/core/Signal.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"

namespace zolkavra {

class ChatBox : public platform::Sprite {
    struct Key {};

public:
    static constexpr int MAX_ITEMS = 8;
    static constexpr int ITEMS_PER_ROW = 4;
    static constexpr double ITEM_WIDTH = 150;   // the designed width of a phrase button
    static constexpr double FIRST_ROW_Y = -120;  // above the docking point, rows going up
    static constexpr double ROW_HEIGHT = 50;
    // The columns share the screen's width less this on each side, so the outer buttons keep
    // off the edges; the backdrop keeps half of it.
    static constexpr double SCREEN_MARGIN = 16;
    static constexpr const char* KEY_PREFIX = "chat.";
    static constexpr const char* ITEM_PREFIX = "btnChat_";

    static constexpr const char* CONFIG_BEFORE_PERMANENT = "chat.texts.before_permanent";
    static constexpr const char* CONFIG_BEFORE_RANDOM = "chat.texts.before_random";
    static constexpr const char* CONFIG_GAME_PERMANENT = "chat.texts.game_permanent";
    static constexpr const char* CONFIG_GAME_RANDOM = "chat.texts.game_random";

    struct Lists {
        std::vector<std::string> beforePermanent, beforeRandom, gamePermanent, gameRandom;
    };

    // Adds the picker to the container, docks it at the bottom centre, applies the
    // configuration's lists, fills it with the waiting room's phrases and hides it.
    static std::shared_ptr<ChatBox> create(const platform::ContainerPtr& container);
    explicit ChatBox(Key);

    // Refill with the phrases before, or during, the match.
    void initBeforeGame();
    void initDuringGame();
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    // Releases the phrase buttons and takes them off.
    void clearItems();
    // Clears the buttons, drops every listener of onChat and leaves the container.
    void dispose();

    // A tapped phrase's key; the picker hides itself after.
    Signal<const std::string&> onChat;

    // The phrase buttons shown, in the order they were added.
    const std::vector<platform::MovieClipPtr>& items() const { return items_; }
    const platform::MovieClipPtr& clip() const { return clip_; }

    // The lists of the run (the defaults until a configuration value replaces one).
    static const Lists& lists();
    // The draws of the random phrases: uniform in [0, 1). Null restores the default.
    using RandomSource = std::function<double()>;
    static void setRandomSource(RandomSource source);

    const char* kind() const override { return "ChatBox"; }

private:
    void fill(const std::vector<std::string>& permanent, const std::vector<std::string>& random);
    void addItem(const std::string& id);
    void layOut();
    static double columnWidth();
    void onItemClick(const ButtonClick& click);
    static void applyConfig();

    platform::MovieClipPtr clip_;
    std::vector<platform::MovieClipPtr> items_;
};

}  // namespace zolkavra
