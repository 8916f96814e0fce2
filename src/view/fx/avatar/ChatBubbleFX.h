#pragma once
// A chat bubble that follows its target (an avatar) every frame at an offset in screen
// pixels, with the translation of a text key (a text that is no key shows unchanged). It
// grows in, stays 1500 ms (or until hideAll), shrinks away and goes. It stands on "fx"
// over a ranking panel, else on "game_fx": bubbles are shown in a match only. A bubble
// whose target ends or is gone goes with it.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Geometry.h"
#include "view/fx/avatar/AvatarFX.h"

namespace zolkavra {

class ChatBubbleFX : public AvatarFX {
public:
    static constexpr double START_SCALE = 0.3;
    static constexpr double SHOWN_SCALE = 1.5;
    static constexpr double GROW_SECONDS = 0.2;
    static constexpr double SHRINK_SECONDS = 0.1;
    static constexpr double SHOW_MS = 1500;

    static std::shared_ptr<ChatBubbleFX> create(const platform::DisplayObjectPtr& target, const std::string& textKey,
                                                platform::Point offset = {}, bool bRanking = false);
    // Hides every bubble still shown.
    static void hideAll();
    // The bubbles shown now.
    static std::vector<std::shared_ptr<ChatBubbleFX>> shown();

    // Shrinks it away, then disposes it; nothing when it is already going.
    void hide();
    void dispose() override;
    const std::string& textKey() const { return textKey_; }
    const char* kind() const override { return "ChatBubbleFX"; }

private:
    void follow();
    void onTargetGone(platform::Event& e);

    std::weak_ptr<platform::DisplayObject> target_;
    platform::Point offset_;
    std::string textKey_;
    bool hiding_ = false;
};

}  // namespace zolkavra
