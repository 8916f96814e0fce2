// The top bar against the local server on the manual clock: which buttons each page
// shows, the counters redrawn from each player update, the token refill countdown, and
// the back button and key with and without a page's handler.
#include <gtest/gtest.h>

#include <string>

#include "app/classes/PlayerFixture.h"
#include "classes/BackKey.h"
#include "classes/Navigation.h"
#include "classes/PlayerManager.h"
#include "classes/Popup.h"
#include "foundation/utils/Config.h"
#include "foundation/utils/I18N.h"
#include "foundation/utils/Log.h"
#include "platform/display/MovieClip.h"
#include "platform/text/TextField.h"
#include "view/HUD/MainHUD.h"

using namespace zolkavra;
using namespace zolkavra::platform;

namespace {

class TopBar : public zolkavra::testing::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        if (HasFatalFailure()) return;
        I18N::setUserLanguage("en");
        hud = MainHUD::instance();
        ASSERT_NE(hud, nullptr);
        login();
    }
    DisplayObjectPtr part(const char* name) const { return hud->part(name); }
    bool shown(const char* name) const { return part(name) && part(name)->visible(); }
    std::string field(const char* button, const char* name) const {
        auto clip = hud->part<MovieClip>(button);
        auto tf = clip ? clip->getChild<TextField>(name) : nullptr;
        return tf ? tf->text() : "<none>";
    }
    // The server's credits block, through a real refresh.
    void credits(const server::Json& block) {
        cannedAnswer("/user/me", {{"credits", block}});
        PlayerManager::update(blocks({"credits"}));
        ASSERT_TRUE(settle());
    }
    // Each route is logged once as it goes.
    static int routed(const std::string& uri) {
        int n = 0;
        for (const auto& line : Log::buffer()) n += line.find("[Navigation::go]|" + uri + "|") != std::string::npos;
        return n;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) stage->advance(33);
    }
    MainHUD* hud = nullptr;
};

}  // namespace

TEST_F(TopBar, EachPageShowsItsButtonsAndPopupRoutesChangeNothing) {
    struct Case {
        const char* uri;
        bool invites;
        bool tokens, coins, invite;
    };
    const Case cases[] = {
        {"/page/home", true, true, true, true},
        {"/noToken", true, true, true, true},  // a popup route: as before
        {"/page/editor", true, true, true, false},
        {"/page/game", true, false, false, false},
        {"/settings", true, false, false, false},
        {"/page/home", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        Config::setValue("invites.enabled", c.invites ? "true" : "false");
        Navigation::onChange.dispatch(c.uri);
        EXPECT_EQ(shown("btnTokens"), c.tokens);
        EXPECT_EQ(shown("btnCoins"), c.coins);
        EXPECT_EQ(shown("btnInvite"), c.invite);
        EXPECT_TRUE(shown("btnMenu"));
        EXPECT_FALSE(shown("btnBack"));
    }
}

TEST_F(TopBar, CountersFollowEachUpdateAndTheTimerCountsDownToFull) {
    Navigation::onChange.dispatch("/page/home");
    credits({{"coins", 340}, {"tokens", 2}, {"maxTokens", 5}, {"dtNextToken", 125}});
    EXPECT_EQ(field("btnCoins", "tf"), "340");
    EXPECT_EQ(field("btnTokens", "tf"), "2");
    // The answer took a few real milliseconds: 2:05 or just under it.
    const std::string first = field("btnTokens", "txtTimer");
    EXPECT_TRUE(first == "02:05" || first == "02:04") << first;
    // Each tick redraws it; hours never show.
    stage->advance(60'000);
    frames(2);
    const std::string later = field("btnTokens", "txtTimer");
    EXPECT_TRUE(later == "01:05" || later == "01:04") << later;

    credits({{"coins", 12}, {"tokens", 5}, {"maxTokens", 5}, {"dtNextToken", 0}});
    EXPECT_EQ(field("btnCoins", "tf"), "12");
    EXPECT_EQ(field("btnTokens", "txtTimer"), "Full!");
    credits({{"coins", 12}, {"tokens", 1}, {"maxTokens", 5}, {"dtNextToken", 4000}});
    EXPECT_EQ(field("btnTokens", "txtTimer").size(), 5u);  // 66 min 40 s reads 06:40 or 06:39
    EXPECT_EQ(field("btnTokens", "txtTimer").substr(0, 3), "06:");
}

TEST_F(TopBar, UnlimitedTokensShowTheEndlessFrameAndTakeNoTap) {
    Navigation::onChange.dispatch("/page/home");
    credits({{"coins", 1}, {"tokens", 2}, {"maxTokens", 5}, {"dtNextToken", 60}});
    ASSERT_TRUE(stage->tap(part("btnTokens")));
    frames(2);
    EXPECT_EQ(routed("/noToken"), 1);

    credits({{"coins", 1}, {"tokens", 2}, {"maxTokens", 0}, {"dtNextToken", 60}});
    auto tokens = hud->part<MovieClip>("btnTokens");
    EXPECT_EQ(tokens->currentLabel(), MainHUD::FRAME_INFINITE);
    EXPECT_EQ(field("btnTokens", "txtTimer"), "<none>");
    stage->tap(tokens);
    frames(30);
    EXPECT_EQ(routed("/noToken"), 1);
    // Back to a limit: the count and its tap return.
    credits({{"coins", 1}, {"tokens", 3}, {"maxTokens", 5}, {"dtNextToken", 60}});
    EXPECT_EQ(field("btnTokens", "tf"), "3");
    ASSERT_TRUE(stage->tap(part("btnTokens")));
    frames(2);
    EXPECT_EQ(routed("/noToken"), 2);
}

TEST_F(TopBar, TheBackButtonAndKeyRunThePageHandlerElseAskToQuit) {
    int backs = 0;
    struct Owner : Alive {
        int* count;
        void onBack() { ++*count; }
    } owner;
    owner.count = &backs;

    MainHUD::setupBackButton(fn(&owner, &Owner::onBack));
    EXPECT_TRUE(shown("btnBack"));
    ASSERT_TRUE(stage->tap(part("btnBack")));
    frames(2);
    EXPECT_EQ(backs, 1);
    stage->pressBack();
    EXPECT_EQ(backs, 2);
    EXPECT_EQ(Popup::numPopups(), 0);

    // A handler of none: the button shows, does nothing, and the key asks to quit.
    MainHUD::setupBackButton(nullptr);
    EXPECT_TRUE(shown("btnBack"));
    stage->tap(part("btnBack"));
    frames(2);
    EXPECT_EQ(backs, 2);

    MainHUD::hideBackButton();
    EXPECT_FALSE(shown("btnBack"));
    EXPECT_FALSE(BackKey::backHandler());
    stage->pressBack();
    EXPECT_TRUE(Popup::getPopup("popup_exit_app"));
    EXPECT_EQ(backs, 2);
}
