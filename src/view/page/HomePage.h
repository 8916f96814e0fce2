#pragma once
// The hub of a returning player, on the designed clip mcHomePage: the Play button, the
// missions list (with a badge while a mission is unseen), the leaderboard and a rewarded
// video. On arrival it walks the player through what waits: server news, then the player
// view, then server messages one dialog after the other, then the pending invoke data of
// a deep link, then the progression map's own checks 500 ms later. Every Player::updated
// runs the chain again from the player view, every Main::onInvoked from the invoke data.
//
// Route data with a modeId goes straight on to that match and starts no chain.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Value.h"
#include "platform/display/MovieClip.h"
#include "view/page/BasePage.h"

namespace zolkavra {

class HomePage : public BasePage {
public:
    static constexpr const char* NAME = "home";
    static constexpr double MAP_CHECK_DELAY_MS = 500;
    static constexpr double MUSIC_VOLUME = 0.5;
    static constexpr double MUSIC_FADE_MS = 3000;
    // The rewarded video of this page: its placement and the coins it announces.
    static constexpr const char* VIDEO_PLACEMENT = "HomePage";
    static constexpr const char* VIDEO_REWARD_KEY = "ad.video.home.reward";
    static constexpr int VIDEO_REWARD_DEFAULT = 5;
    static constexpr const char* POPUP_JOIN_CONFIRM = "popup_join_confirm";
    static constexpr const char* POPUP_INVOKE_MESSAGE = "popup_invoke_message";
    static constexpr const char* POPUP_MESSAGE = "popup_server_message";

    // Keeps the route's data; nothing else happens before enter().
    explicit HomePage(Value data = nullptr);

    std::string pageName() const override { return NAME; }
    void enter() override;
    void exit() override;
    // Once the page is on the stage: Play takes taps, the back key offers to quit, and
    // either the match of data.modeId or the chain starts.
    void init();
    // The chain from the invoke data on; also Main::onInvoked's listener.
    void checkInvokeData();
    // The progression map's animations: while one runs, Play is faded and takes no taps.
    void onMapAnimation(bool on);

    platform::MovieClipPtr btnPlay() const { return part<platform::MovieClip>("btnPlay"); }
    // Read by the progression map, to point at it and to hear its click.
    platform::MovieClipPtr btnMissions() const { return part<platform::MovieClip>("btnMissions"); }
    platform::MovieClipPtr btnLeaderboard() const { return part<platform::MovieClip>("btnLeaderboard"); }
    platform::MovieClipPtr btnVideo() const { return part<platform::MovieClip>("btnVideo"); }
    platform::MovieClipPtr missionsBadge() const;

    // Whether a mission of the list is missing from the viewed ones (false without a list).
    static bool hasUnviewedMission();

    const char* kind() const override { return "HomePage"; }

private:
    void layout();
    bool shown() const;
    void onAddedToStage(platform::Event& e);
    // The links of the chain, in order.
    void checkNews();
    void onPlayerUpdated();
    void checkMessages();
    void checkMapProgress();
    void runMapCheck();
    void onMessageClosed(const std::vector<Value>&) { checkMessages(); }
    void onInvokeAnswer(const Value& answer);

    void onPlay();
    void onMissions();
    void onLeaderboard();
    void onVideo();

    Value data_;
    bool entered_ = false;
    bool initialised_ = false;
    bool exited_ = false;
};

}  // namespace zolkavra
