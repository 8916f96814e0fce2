/*
 * Feeds game results to the end popup and checks the coins shown, the video reward worked out, the
 * title and which buttons are offered. The mode and the rewards record decide these together.
 * Closing the popup reports true for replay, false for home and nothing for the back key.
 */
#include <gtest/gtest.h>

#include "app/view/popup/DialogFixture.h"
#include "foundation/utils/I18N.h"
#include "view/popup/PopupEndGame.h"

using namespace zolkavra;
using namespace zolkavra::test;

namespace {

struct EndPopup : DialogApp {
    std::string coins() const {
        auto clip = dialog->clip()->getChild<platform::DisplayObjectContainer>("clipRewards");
        auto tf = clip ? clip->getChild<platform::TextField>("tf") : nullptr;
        return tf ? tf->text() : "<none>";
    }
    // Given to the popup as an lvalue: the popup writes its videoReward into this same value,
    // where the test reads it after opening.
    Value gameData;
};

}  // namespace

TEST_F(EndPopup, CoinsAndTheVideoRewardOfEachMode) {
    struct Case {
        Value gameData;
        std::string coins;
        int videoReward;
    };
    // Mode 1 offers its own videoReward when it has one (50), else the coins won (20); mode 2
    // offers 0. Tokens and an unreadable amount count as no coins and show "0" without a plus
    // sign.
    const std::vector<Case> cases = {
        // Panic without a video reward: the coins won are offered again.
        {{{"modeId", 1}, {"rewards", {{"mode", "COIN"}, {"amount", 20}}}}, "+20", 20},
        {{{"modeId", 1}, {"rewards", {{"mode", "COIN"}, {"amount", 20}, {"videoReward", 50}}}}, "+20", 50},
        {{{"modeId", 2}, {"rewards", {{"mode", "COIN"}, {"amount", 20}}}}, "+20", 0},
        {{{"modeId", 2}, {"rewards", {{"mode", "TOKEN"}, {"amount", 3}}}}, "0", 0},
        // No reward came: nothing is offered.
        {{{"modeId", 1}}, "0", 0},
        {{{"modeId", 2}, {"rewards", {{"mode", "COIN"}, {"amount", "lots"}}}}, "0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gameData.dump());
        gameData = c.gameData;
        open<PopupEndGame>(gameData);
        EXPECT_EQ(coins(), c.coins);
        EXPECT_EQ(gameData["videoReward"], c.videoReward);
        // Without the ads facade no video is available.
        EXPECT_FALSE(part("btnVideo")->visible());
        answerBy("back");
    }
}

TEST_F(EndPopup, TitleAndAnswers) {
    I18N::setUserLanguage("en");
    gameData = {{"modeId", 2}, {"win", true}};
    open<PopupEndGame>(gameData);
    EXPECT_EQ(text("txtTitle"), "You won!");
    EXPECT_EQ(answerBy("btnReplay"), std::vector<Value>{true});
    gameData = {{"modeId", 2}, {"win", false}};
    open<PopupEndGame>(gameData);
    EXPECT_EQ(text("txtTitle"), "Game over");
    EXPECT_EQ(answerBy("btnHome"), std::vector<Value>{false});
    open<PopupEndGame>(gameData);
    EXPECT_TRUE(answerBy("back").empty());
}

TEST_F(EndPopup, APrivateRoomHasNoReplay) {
    gameData = {{"modeId", 3}};
    open<PopupEndGame>(gameData);
    EXPECT_FALSE(part("btnReplay")->visible());
    EXPECT_TRUE(part("btnHome")->visible());
}

TEST_F(EndPopup, AWatchedVideoAddsItsBonusAFailedOneNothing) {
    gameData = {{"modeId", 1}, {"rewards", {{"mode", "COIN"}, {"amount", 20}}}};
    auto popup = open<PopupEndGame>(gameData);
    // Called directly, as no video can be watched here. The bonus joins the coins shown, 20 + 20 =
    // 40, and the failed call after it leaves 40 in place.
    popup->onVideoReward(true, {{"bonus", {{"coin", 20}}}});
    EXPECT_EQ(coins(), "+40");
    EXPECT_TRUE(part("clipX2")->visible());
    popup->onVideoReward(false, nullptr);
    EXPECT_EQ(coins(), "+40");
}
