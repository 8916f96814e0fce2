// The home page on the whole app, on the manual clock against the local server: the
// arrival with a mode to join, the chain of server messages into the invoke data and the
// map check, the missions badge, the private-game invitation of a deep link, the Play
// button and the back key.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Main.h"
#include "app/classes/PlayerFixture.h"
#include "classes/Navigation.h"
#include "classes/Player.h"
#include "classes/PlayerManager.h"
#include "classes/Popup.h"
#include "classes/SFSManager.h"
#include "classes/SoundLoader.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/Log.h"
#include "foundation/utils/ValueUtil.h"
#include "platform/display/MovieClip.h"
#include "platform/sound/SoundManager.h"
#include "platform/text/TextField.h"
#include "view/HUD/MainHUD.h"
#include "view/game/GameBoard.h"
#include "view/page/HomePage.h"
#include "view/popup/BasePopup.h"

using namespace zolkavra;

namespace {

constexpr const char* MAP_CHECK = "[HomePage::checkMapProgress]";

class Home : public zolkavra::testing::PlayerFixture {
protected:
    // The player's state as "/user/me" answers it from now on, loaded as the login does.
    // The player can pay for a join and has a pseudo long enough for it, so a join passes
    // its checks and asks the server.
    void loadWith(server::Json blocks) {
        if (!blocks.contains("credits")) blocks["credits"] = {{"coins", 100}, {"tokens", 3}, {"maxTokens", 3}};
        cannedAnswer("/user/me", blocks);
        loadPlayer();
        Player::me()->setPseudo("Homer");
    }
    // A player with nothing waiting: no message covers the page.
    void loadQuiet() { loadWith({{"messages", server::Json::array()}}); }
    std::shared_ptr<HomePage> home(const Value& data = nullptr) {
        Navigation::go("/page/home", data);
        auto page = std::dynamic_pointer_cast<HomePage>(Navigation::currentPage());
        EXPECT_NE(page, nullptr);
        stage->advance(33);
        return page;
    }
    std::shared_ptr<BasePopup> popup(const std::string& name) {
        return std::dynamic_pointer_cast<BasePopup>(Popup::getPopup(name));
    }
    std::string message(const std::shared_ptr<BasePopup>& p) {
        auto tf = p ? p->clip()->getChild<platform::TextField>("txtMessage") : nullptr;
        return tf ? tf->text() : "<none>";
    }
    // Taps the popup's OK once it has opened, until it has left the screen.
    void tapOk(const std::shared_ptr<BasePopup>& p) {
        ASSERT_NE(p, nullptr);
        stage->advance(600);
        ASSERT_TRUE(stage->tap(p->clip()->getChildByName("btnOk")));
        ASSERT_TRUE(stage->advanceUntil([&] { return p->stage() == nullptr; }, 100, 33));
        stage->advance(33);
    }
    // The mode of the join asked since the last look; "" for none. Read from what reached
    // the server: with no game server here a join fails, and drops its record, at a time
    // that depends on the machine's load.
    std::string joinedMode() {
        settle();
        auto asked = server->requests("/game/config");
        if (asked.size() == joinsSeen_) return "";
        joinsSeen_ = asked.size();
        lastJoin_ = asked.back();
        return lastJoin_.formField("modeId").value_or("<none>");
    }
    std::string lastJoinField(const std::string& name) const { return lastJoin_.formField(name).value_or("<none>"); }
    std::size_t joinsSeen_ = 0;
    server::ServerRequest lastJoin_;
    static void deepLink() { Main::instance()->invokeData = Value{{"reason", "openUrl"}, {"args", "zolkavra://x"}}; }
    static std::size_t mapChecks() {
        std::size_t n = 0;
        const std::string log = Log::bufferToString();
        for (auto at = log.find(MAP_CHECK); at != std::string::npos; at = log.find(MAP_CHECK, at + 1)) ++n;
        return n;
    }
};

}  // namespace

TEST_F(Home, RouteDataWithAModeJoinsItAtOnceAndStartsNoChain) {
    loadWith({{"messages", {{{"text", "message.dialog.welcome"}}}}});
    deepLink();
    home(Value{{"modeId", 1}});
    EXPECT_EQ(joinedMode(), "1");
    stage->advance(600);
    EXPECT_EQ(Popup::getPopup(HomePage::POPUP_MESSAGE), nullptr);
    EXPECT_EQ(PlayerManager::messages().size(), 1u);
    EXPECT_EQ(sent("/user/setInvokeData"), 0u);
    EXPECT_EQ(mapChecks(), 0u);
}

TEST_F(Home, MessagesShowOneAfterTheOtherThenTheInvokeDataGoesAndTheMapIsCheckedLater) {
    loadWith({{"messages",
               {{{"text", "message.dialog.welcome"}, {"reward", {{"currency", "COIN"}, {"amount", 50}}}},
                42,
                {{"text", "Second one"}}}}});
    deepLink();
    auto page = home();
    auto first = popup(HomePage::POPUP_MESSAGE);
    EXPECT_EQ(message(first), I18N::translate("message.dialog.welcome"));
    EXPECT_EQ(first->clip()->currentLabel(), "COIN");
    EXPECT_EQ(sent("/user/setInvokeData"), 0u);
    tapOk(first);

    // The entry that is no message is logged and skipped.
    auto second = popup(HomePage::POPUP_MESSAGE);
    ASSERT_NE(second, first);
    EXPECT_TRUE(logged("a message without a text is skipped"));
    EXPECT_EQ(message(second), "Second one");
    EXPECT_EQ(sent("/user/setInvokeData"), 0u);
    EXPECT_EQ(mapChecks(), 0u);
    tapOk(second);

    // The invoke data goes at the last close (cleared at once), the map check 500 ms later.
    EXPECT_TRUE(Main::instance()->invokeData.is_null());
    EXPECT_TRUE(PlayerManager::messages().empty());
    stage->advance(400);
    EXPECT_EQ(mapChecks(), 0u);
    stage->advance(100);
    EXPECT_EQ(mapChecks(), 1u);
    ASSERT_TRUE(settle());
    EXPECT_EQ(sent("/user/setInvokeData"), 1u);
    EXPECT_EQ(lastField("/user/setInvokeData", "reason"), "openUrl");
    EXPECT_EQ(lastField("/user/setInvokeData", "args"), "zolkavra://x");
}

TEST_F(Home, TheMissionsBadgeShowsWhileAMissionIsUnviewed) {
    loadWith({{"missions", {{{"missionId", "global_play_3"}, {"modeId", 0}}, {{"missionId", "panic_win_1"}, {"modeId", 1}}}}});
    I18N::setUserLanguage("fa");
    struct Case {
        Value viewed;
        bool badge;
    };
    const std::vector<Case> cases = {
        {Value::array(), true},
        {Value::array({"global_play_3"}), true},
        {Value::array({"panic_win_1", "global_play_3"}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewed.dump());
        PlayerManager::setViewedMissions(c.viewed);
        auto page = home();
        auto badge = page->missionsBadge();
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->visible(), c.badge);
        EXPECT_EQ(badge->getChild<platform::MovieClip>("icon")->currentLabel(), "fa");
    }
}

TEST_F(Home, APrivateGameInvitationAsksFirstWithTheCreatorsNameAsPlainText) {
    struct Case {
        const char* answer;  // "back", "yes" or "no"
        bool joins;
    };
    loadQuiet();
    cannedAnswer("/user/setInvokeData",
                 {{"success", true},
                  {"type", "privateGame"},
                  {"joinData", {{"modeId", 3}, {"isPrivate", true}, {"gameId", 77}, {"creator", "<b>Eve</b> & co"}}}});
    for (const Case& c : {Case{"back", false}, Case{"no", false}, Case{"yes", true}}) {
        SCOPED_TRACE(c.answer);
        auto page = home();
        // The invocation while the page is shown sends it at once.
        deepLink();
        Main::onInvoked.dispatch();
        ASSERT_TRUE(settle());
        stage->advance(33);
        auto ask = popup(HomePage::POPUP_JOIN_CONFIRM);
        ASSERT_NE(ask, nullptr);
        EXPECT_NE(message(ask).find("<b>Eve</b> & co"), std::string::npos) << message(ask);
        if (std::string(c.answer) == "back") {
            stage->advance(600);
            stage->pressBack();
            ASSERT_TRUE(stage->advanceUntil([] { return Popup::numPopups() == 0; }, 100, 33));
        } else {
            answerPopup(HomePage::POPUP_JOIN_CONFIRM, std::string(c.answer) == "yes");
        }
        stage->advance(33);
        EXPECT_EQ(joinedMode(), c.joins ? "3" : "");
        if (c.joins) {
            EXPECT_EQ(lastJoinField("gameId"), "77");
        }
        // Nothing asks to quit: the back key went to the question.
        EXPECT_EQ(Popup::getPopup("popup_exit_app"), nullptr);
    }
}

TEST_F(Home, EachInvokeAnswerDoesItsOwnThing) {
    loadQuiet();
    home();
    struct Case {
        const char* name;
        server::Json answer;
    };
    const std::vector<Case> cases = {
        {"sponsor", {{"success", true}, {"type", "sponsor"}, {"sponsorUserId", 42}}},
        {"reward", {{"success", true}, {"type", "reward"}}},
        {"message", {{"success", true}, {"type", "message"}, {"message", "Hello $0"}, {"params", {"<i>Eve</i>"}},
                     {"title", "From $0"}, {"titleParams", {"Nima"}}}},
        {"refused", {{"success", false}, {"type", "message"}, {"message", "Hello"}}},
        {"failed", {{"error", "SERVER_ERROR"}, {"errorCode", 500}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        const std::size_t refreshes = sent("/user/me");
        cannedAnswer("/user/setInvokeData", c.answer);
        deepLink();
        Main::onInvoked.dispatch();
        ASSERT_TRUE(settle());
        stage->advance(600);
        EXPECT_EQ(Player::me()->sponsorUserId(), 42);  // from the first case on
        EXPECT_EQ(sent("/user/me") - refreshes, name == "reward" ? 1u : 0u);
        if (name == "reward") {
            EXPECT_EQ(lastField("/user/me", "filters"), "user,messages,credits");
        }
        auto shown = popup(HomePage::POPUP_INVOKE_MESSAGE);
        EXPECT_EQ(shown != nullptr, name == "message");
        if (shown) {
            EXPECT_EQ(message(shown), "Hello <i>Eve</i>");
            EXPECT_EQ(shown->clip()->getChild<platform::TextField>("txtTitle")->text(), "From Nima");
        }
        Popup::closeAll();
        stage->advance(600);
    }
}

TEST_F(Home, TheMusicStartsOnceAndRisesToHalfVolume) {
    SoundLoader::loadSounds();
    loadQuiet();
    home();
    home();
    EXPECT_EQ(platform::SoundManager::playingCount("music", "main_music"), 1);
    stage->advance(3100);
    EXPECT_EQ(platform::SoundManager::volumeOf("music", "main_music"), HomePage::MUSIC_VOLUME);
}

TEST_F(Home, AMatchsExitEndsOnTheHomePage) {
    loadQuiet();
    Navigation::go("/page/game");
    auto* board = GameBoard::instance();
    ASSERT_NE(board, nullptr);
    const Value me = {{"userId", Player::me()->userId()}, {"pseudo", "me"}};
    SFSManager::onEvent.dispatch("createGame", Value{{"gameId", 99}, {"modeId", 1}, {"players", Value::array({me})}});
    stage->advance(33);
    // Left from the waiting room: no rewards to wait for, the refresh, then home.
    board->exitGame(false);
    ASSERT_TRUE(waitFor([] { return Navigation::currentPage()->pageName() == HomePage::NAME; }));
    EXPECT_EQ(GameBoard::instance(), nullptr);
    auto page = std::dynamic_pointer_cast<HomePage>(Navigation::currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->btnPlay()->visible());
}

TEST_F(Home, PlayWithoutAModeChooserJoinsTheFirstPublicMode) {
    loadQuiet();
    auto page = home();
    ASSERT_TRUE(page->btnPlay()->visible());
    stage->advance(600);
    ASSERT_TRUE(stage->tap(page->btnPlay()));
    stage->advance(33);
    EXPECT_EQ(joinedMode(), "1");
}

TEST_F(Home, WhileTheMapAnimatesPlayIsFadedAndTakesNoTaps) {
    loadQuiet();
    auto page = home();
    stage->advance(600);
    page->onMapAnimation(true);
    EXPECT_DOUBLE_EQ(page->btnPlay()->alpha(), 0.5);
    stage->tap(page->btnPlay());
    stage->advance(33);
    EXPECT_EQ(joinedMode(), "");
    page->onMapAnimation(false);
    EXPECT_DOUBLE_EQ(page->btnPlay()->alpha(), 1);
    ASSERT_TRUE(stage->tap(page->btnPlay()));
    stage->advance(33);
    EXPECT_EQ(joinedMode(), "1");
}

TEST_F(Home, TheBackKeyWithNoPopupOffersToQuit) {
    loadQuiet();
    MainHUD::setupBackButton([] {});
    auto page = home();
    EXPECT_FALSE(MainHUD::instance()->part("btnBack")->visible());
    EXPECT_FALSE(MainHUD::backHandler());
    stage->pressBack();
    stage->advance(33);
    EXPECT_NE(Popup::getPopup("popup_exit_app"), nullptr);
}

TEST_F(Home, MissionsGoesToItsRoute) {
    loadQuiet();
    auto page = home();
    stage->advance(600);
    ASSERT_TRUE(stage->tap(page->btnMissions()));
    stage->advance(33);
    EXPECT_TRUE(logged("uri not found : /missions"));
}

TEST_F(Home, ALeftPageShowsNothingMoreAndChecksNoMap) {
    loadQuiet();
    auto page = home();
    Navigation::go("/page/tuto");
    EXPECT_EQ(page->parent(), nullptr);
    // A refresh with a message, and an invocation, after the page has gone.
    cannedAnswer("/user/me", {{"messages", {{{"text", "Late"}}}}});
    deepLink();
    PlayerManager::update();
    ASSERT_TRUE(settle());
    Main::onInvoked.dispatch();
    stage->advance(600);
    EXPECT_EQ(Popup::getPopup(HomePage::POPUP_MESSAGE), nullptr);
    EXPECT_EQ(sent("/user/setInvokeData"), 0u);
    EXPECT_EQ(mapChecks(), 0u);
}
