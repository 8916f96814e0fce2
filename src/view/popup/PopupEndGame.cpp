/*
 * Turns the board's match data into the end-of-match screen and reports the player's choice. The
 * constructor works out the coins won and the video reward, writes the latter back, then fills the
 * clip and sets up the buttons. nbCoins_ is the running total: onVideoReward raises it and
 * showCoins paints it again. Clicks, opening and closing are also sent to the tracker.
 */
#include "view/popup/PopupEndGame.h"

#include <algorithm>
#include <cmath>

#include "classes/tracker/TrackerAPI.h"
#include "foundation/ui/TextUtil.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/display/MovieClip.h"
#include "platform/text/TextField.h"
#include "platform/tween/Tween.h"

namespace zolkavra {

using namespace platform;

namespace {

int wholeCoins(const Value& v) {
    auto n = ValueUtil::number(v);
    if (!n || !std::isfinite(*n)) return 0;
    // Clamping comes before the cast because converting a double outside int's range is undefined.
    // The cast drops the fraction, so 12.9 counts as 12.
    return static_cast<int>(std::clamp(*n, -1e9, 1e9));
}

}  // namespace

PopupEndGame::PopupEndGame(Value& gameData) : BasePopup("mcPopupEndGame") {
    // The caller's value itself is replaced when it is not an object, since videoReward is written
    // into it by key below.
    if (!gameData.is_object()) gameData = Value::object();
    gameId_ = ValueUtil::field(gameData, "gameId");
    const Value& rewards = ValueUtil::field(gameData, "rewards");
    const int modeId = wholeCoins(ValueUtil::field(gameData, "modeId"));
    // Only a reward in "COIN" counts here: an amount of 50 gives 50 coins, while the same amount
    // in another currency gives 0.
    nbCoins_ = ValueUtil::text(ValueUtil::field(rewards, "mode")) == "COIN" ? wholeCoins(ValueUtil::field(rewards, "amount")) : 0;
    const Value& videoReward = ValueUtil::field(rewards, "videoReward");
    int video = wholeCoins(videoReward);
    // A null video reward in mode 1 falls back to the coins won, so 50 coins offer 50 more. An
    // explicit 0 stays 0, as does a null in other modes.
    if (videoReward.is_null() && modeId == 1) video = nbCoins_;
    videoReward_ = video;
    gameData["videoReward"] = video;

    setHtml("txtTitle", ValueUtil::truthy(ValueUtil::field(gameData, "win")) ? "popup.endgame.win.title"
                                                                              : "popup.endgame.lost.title");
    showCoins();
    // Stays hidden until onVideoReward reports a success.
    if (auto x2 = part("clipX2")) x2->setVisible(false);

    // MARKED CALL (ads facade): the offer shows when the video reward is not 0,
    // PlayerManager::canWatchVideo() and AdsAPI::isVideoAvailable(PLACEMENT); then
    // videoPlacement_ = PLACEMENT, btnVideo shows, txtVideo reads
    // "popup.endgame.button.video" (video == nbCoins_) or "popup.endgame.button.video.more"
    // with the video reward, and the view ("video", "offer", PLACEMENT) is tracked.
    // Without the facade no video is ever available.
    if (auto btn = part("btnVideo")) btn->setVisible(false);
    TextUtil::setText(part<TextField>("txtVideo"), "");
    if (auto rewardsClip = part("clipRewards")) rewardsClip->setX(0);

    setupButton(part("btnHome"), fn(this, &PopupEndGame::onHome), {{"textId", "popup.endgame.button.home"}});
    setupButton(part("btnReplay"), fn(this, &PopupEndGame::onReplay), {{"textId", "popup.endgame.button.replay"}});
    setupButton(part("btnVideo"), fn(this, &PopupEndGame::onVideo));
    // With Replay hidden, Home moves to minus half its width: 200 wide, it goes to x = -100.
    if (modeId == 3) {
        if (auto replay = part("btnReplay")) replay->setVisible(false);
        if (auto home = part("btnHome")) home->setX(-home->width() / 2);
    }
}

void PopupEndGame::showCoins() {
    // A total of 50 reads "+50"; zero or less reads "0" with no sign.
    if (auto rewardsClip = part<MovieClip>("clipRewards"))
        if (auto tf = rewardsClip->getChild<TextField>("tf"))
            TextUtil::setText(tf, nbCoins_ > 0 ? "+" + std::to_string(nbCoins_) : std::string("0"));
}

void PopupEndGame::onVideo() {
    // An empty placement means no offer was made, so the click is neither tracked nor acted on.
    if (!videoPlacement_) return;
    if (auto btn = part("btnVideo")) btn->setVisible(false);
    TrackerAPI::trackView("video", "watch", *videoPlacement_);
    TrackerAPI::trackEvent("popupEndGame", "click", "video");
    // MARKED CALL (ads facade): AdsAPI::onAdReward.addOnce(onVideoReward) and
    // AdsAPI::watchVideoForReward(placement, {gameId: gameId_, reward: videoReward_}).
}

void PopupEndGame::onVideoReward(bool success, const Value& params) {
    if (!success) {
        // MARKED CALL (ads facade): btnVideo shows again when AdsAPI::isVideoAvailable(placement).
        return;
    }
    if (auto x2 = part("clipX2")) x2->setVisible(true);
    // A bonus whose coin is not a finite number adds 0. With 50 coins won and a bonus of 50, the
    // total becomes 100.
    nbCoins_ += wholeCoins(ValueUtil::field(ValueUtil::field(params, "bonus"), "coin"));
    showCoins();
    TextUtil::setText(part<TextField>("txtVideo"), "");
    if (auto rewardsClip = part("clipRewards")) Tween::to(rewardsClip, 0.5, {.x = 0});
}

void PopupEndGame::onHome() {
    TrackerAPI::trackEvent("popupEndGame", "click", "home");
    close({false});
}

void PopupEndGame::onReplay() {
    TrackerAPI::trackEvent("popupEndGame", "click", "replay");
    close({true});
}

void PopupEndGame::onOpened() { TrackerAPI::trackView("popup", "open", "endGame"); }

void PopupEndGame::onClosed() {
    // This override replaces the base version, so the base must be called for the buttons to be
    // released.
    BasePopup::onClosed();
    TrackerAPI::trackView("popup", "close", "endGame");
}

}  // namespace zolkavra
