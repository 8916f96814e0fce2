// The match page and the top bar: the back button shows from the room's creation and
// quits as the back key does; the interstitial step of the exit takes it away, and a page
// that goes clears only its own handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/view/game/GameBoardFixture.h"
#include "classes/Popup.h"
#include "view/HUD/MainHUD.h"
#include "view/game/MatchExit.h"

using namespace zolkavra;
using namespace zolkavra::test;

namespace {

class MatchBack : public MatchApp {
protected:
    bool backShown() const {
        auto back = MainHUD::instance() ? MainHUD::instance()->part("btnBack") : nullptr;
        return back && back->visible();
    }
};

}  // namespace

TEST_F(MatchBack, TheRoomShowsTheBackButtonWhichAsksToQuit) {
    ASSERT_TRUE(MainHUD::instance());
    EXPECT_FALSE(backShown());
    createGame({1, ME});
    EXPECT_TRUE(backShown());
    ASSERT_TRUE(stage->tap(MainHUD::instance()->part("btnBack")));
    run(300);
    EXPECT_TRUE(Popup::getPopup("quit_game"));
}

TEST_F(MatchBack, TheExitsInterstitialStepHidesIt) {
    createGame({1, ME});
    startGame();
    board->exitGame(false);
    run(MatchExit::REWARD_WAIT_MS + 100);
    const auto& s = board->exitSequence().steps();
    ASSERT_TRUE(waitFor([&] { return std::find(s.begin(), s.end(), "home") != s.end(); }));
    std::string all;
    for (const auto& step : s) all += step + " ";
    EXPECT_NE(std::find(s.begin(), s.end(), "interstitial"), s.end()) << all;
    EXPECT_FALSE(backShown());
    EXPECT_FALSE(MainHUD::backHandler());
}
