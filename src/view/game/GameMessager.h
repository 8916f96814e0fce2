#pragma once
// The banner at the top of the match: announcements and the question, in the looks
// "NORMAL" and "BLIND" of the designed clip mcGameMessager (text child `tf`). In a
// left-to-right language the lines of a text are wiped in one after the other, each for its
// share of the duration by its width; right to left, a text shows at once.
//
//   auto messager = GameMessager::create(board->container_messager);
//   messager->display("game.messages.question_announce", Value::array({3, 10}), 500);
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/display/Sprite.h"
#include "view/game/BoardWidget.h"

namespace zolkavra {

class GameMessager : public BoardWidget {
public:
    static constexpr const char* NORMAL = "NORMAL";
    static constexpr const char* BLIND = "BLIND";

    // Made and put into its container: "NORMAL", no text.
    static std::shared_ptr<GameMessager> create(const platform::ContainerPtr& container);
    explicit GameMessager(const platform::ContainerPtr& container);

    void updateLayout();  // docked at the top centre, 90 units down

    // Shows the translation of textId with its "$" parameters; "" empties the banner, which
    // then draws nothing.
    // Left to right, the lines wipe in over `duration` ms (0: at once).
    void display(const std::string& textId, const Value& textParams = nullptr, double duration = 0);
    // The blind look on or off, showing the text already shown again at once.
    void startBlindMode();
    void endBlindMode();
    bool blind() const { return blind_; }
    // Empties the text (the banner then draws nothing); the look and the wipe stay.
    void hideText();
    void dispose();

    // The text shown, as translated.
    const std::string& shownText() const { return shownText_; }
    // The wipe mask over the text (one rectangle per line), or null.
    const std::shared_ptr<platform::Sprite>& wipeMask() const { return mask_; }

    // How long each line's wipe lasts, in order: its width + 4 as a share of all of them,
    // times the duration; each line starts when the one before has finished.
    static std::vector<double> wipeTimes(const std::vector<double>& lineWidths, double duration);

    const char* kind() const override { return "GameMessager"; }

private:
    void removeMask();
    void wipeIn(double duration);

    bool blind_ = false;
    std::string shownText_;
    std::shared_ptr<platform::Sprite> mask_;
};

}  // namespace zolkavra
