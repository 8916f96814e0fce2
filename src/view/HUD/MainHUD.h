#pragma once
// The top bar over every page for the whole run: the menu button, the back button that
// pages switch on and off, the token counter with its refill countdown, the coin counter
// and the invite button. The back key itself is BackKey's; the bar gives it the page's
// handler, so the button and the key always do the same thing.
#include <memory>

#include "platform/core/Fn.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"

namespace zolkavra {

class MainHUD : public platform::Sprite {
public:
    static constexpr const char* FRAME_INFINITE = "INFINITE";
    static constexpr unsigned KEY_CONTROL = 17;

    // The bar, built and listening; Main puts it on the "hud" layer once.
    static std::shared_ptr<MainHUD> create();
    MainHUD() = default;
    ~MainHUD() override;

    static MainHUD* instance() { return instance_; }
    // Keeps the handler (none is allowed) and shows the back button.
    static void setupBackButton(Fn<void()> callback);
    // Clears the handler and hides the back button.
    static void hideBackButton();
    static const Fn<void()>& backHandler();

    const platform::MovieClipPtr& clip() const { return clip_; }
    template <class T = platform::DisplayObject>
    std::shared_ptr<T> part(const char* name) const {
        return clip_ ? clip_->getChild<T>(name) : nullptr;
    }
    // Redraws the counters from the player state (Player::updated), then ticks.
    void onPlayerUpdated();
    // The refill countdown, about once a second (Updater::onTick).
    void onTick();
    void dispose();

private:
    void build();
    void layout();
    void onNavigation(const std::string& uri);
    void onMenu();
    void onBack();
    void onTokens();
    void onInvite();
    void onKeyDown(platform::Event& e);
    void onKeyUp(platform::Event& e);
    void onAddedToStage(platform::Event& e);

    static inline MainHUD* instance_ = nullptr;
    platform::MovieClipPtr clip_;
    bool controlHeld_ = false;
};

}  // namespace zolkavra
