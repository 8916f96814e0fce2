#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SocialFixture.h"
#include "classes/Navigation.h"
#include "classes/social/CafeRadovaAPI.h"
#include "classes/social/GuestAPI.h"
#include "classes/social/PlayerLink.h"
#include "foundation/utils/LocalStorage.h"
#include "platform/runtime/StoreAccountService.h"
#include "support/TempDataDir.h"
#include "view/fx/LoaderFX.h"

using namespace zolkavra;
using namespace zolkavra::testing;
using platform::StoreAccountService;

namespace {

using Associate = SocialFixture;
using Registry = SocialFixture;
using Radova = SocialFixture;
using SocialRoutes = SocialFixture;

}  // namespace

TEST_F(Registry, TheAppRegistersGuestThenRadovaAndANameIsReplacedInPlace) {
    auto names = [] {
        std::vector<std::string> out;
        for (const auto& api : SocialAPI::socialAPIs()) out.push_back(api->name());
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"guest", "radova"}));
    EXPECT_EQ(AuthManager::chooseType(), "guest");

    auto guest = std::make_shared<ScriptedAPI>("guest");
    SocialAPI::addSocialAPI(guest);
    SocialAPI::addSocialAPI(std::make_shared<ScriptedAPI>("facebook"));
    EXPECT_EQ(names(), (std::vector<std::string>{"guest", "radova", "facebook"}));
    EXPECT_EQ(SocialAPI::getSocialAPI("guest"), guest);
    EXPECT_EQ(SocialAPI::getSocialAPI("google"), nullptr);
}

// The type of a login that names none: the first rule that holds. Each case starts
// from a registry of its own.
struct ChoiceCase {
    const char* name;
    std::vector<std::pair<std::string, bool>> apis;  // registered, with their connected flag
    Value googleConnect;                             // null: the option is not stored
    Value appleConnect;
    const char* type;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class LoginChoice : public ::testing::TestWithParam<ChoiceCase> {
protected:
    test::TempDataDir dir;
};

TEST_P(LoginChoice, TakesTheFirstRuleThatHolds) {
    const auto& c = GetParam();
    LocalStorage::setup("ZolKavra");
    if (!c.googleConnect.is_null()) LocalStorage::setGlobalOption("google_connect", c.googleConnect);
    if (!c.appleConnect.is_null()) LocalStorage::setGlobalOption("apple_connect", c.appleConnect);
    for (const auto& [name, connected] : c.apis) {
        auto api = std::make_shared<ScriptedAPI>(name);
        api->connected = connected;
        SocialAPI::addSocialAPI(api);
    }
    EXPECT_EQ(AuthManager::chooseType(), c.type);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, LoginChoice,
    ::testing::Values(ChoiceCase{"googleOnAPhone", {{"guest", true}, {"google", false}}, nullptr, nullptr, "google"},
                      ChoiceCase{"googleSwitchedOff", {{"guest", true}, {"google", false}}, false, nullptr, "guest"},
                      ChoiceCase{"googleConnectedThoughOff", {{"guest", true}, {"google", true}}, false, nullptr, "google"},
                      ChoiceCase{"appleSwitchedOn", {{"guest", true}, {"apple", false}}, nullptr, true, "apple"},
                      ChoiceCase{"appleOffByDefault", {{"guest", true}, {"apple", false}}, nullptr, nullptr, "guest"},
                      ChoiceCase{"facebookConnected", {{"guest", true}, {"facebook", true}}, nullptr, nullptr, "facebook"},
                      ChoiceCase{"facebookBesideGuest", {{"guest", true}, {"facebook", false}}, nullptr, nullptr, "guest"},
                      ChoiceCase{"facebookWithoutGuest", {{"facebook", false}}, nullptr, nullptr, "facebook"},
                      ChoiceCase{"googleBeforeFacebook", {{"facebook", true}, {"google", true}}, false, nullptr, "google"},
                      ChoiceCase{"nothingRegistered", {}, nullptr, nullptr, "guest"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// --- account link

TEST_F(Associate, WithoutTheAPIOrItsLoginItFailsAndStopsTheOverlay) {
    auto refusing = std::make_shared<ScriptedAPI>("google");
    refusing->loginSucceeds = false;
    SocialAPI::addSocialAPI(refusing);
    LoaderFX::start("ui.loading");  // whoever started it, the link's stop ends it
    for (auto [name, code] : {std::pair{"facebook", "API_NOT_FOUND"}, std::pair{"google", "SOCIAL_LOGIN_FAILED"}}) {
        SCOPED_TRACE(name);
        Outcome out;
        startAssociate(out, name);
        EXPECT_TRUE(out.done);
        EXPECT_EQ(out.code, code);
        EXPECT_EQ(out.calls, 1);
        EXPECT_EQ(LoaderFX::current(), nullptr);
    }
    EXPECT_TRUE(server->requests("/user/associate").empty());
}

// The link posts the account; the server's answer decides. A success is reported once
// the player state has been refreshed.
TEST_F(Associate, TheServersAnswerDecidesAndASuccessWaitsForThePlayerUpdate) {
    ASSERT_TRUE(login().success);
    std::vector<Value> updates;
    PlayerLink::update = [&](const Value& filters, Fn<void()>) { updates.push_back(filters); };

    auto facebook = outsideAccount("facebook", "fb-77", "tok-associate");
    facebook->userData = {{"first_name", "Dara"}};
    facebook->friends = {"fb-78", "fb-79"};
    Outcome out;
    startAssociate(out, "facebook");
    ASSERT_NE(LoaderFX::current(), nullptr);
    EXPECT_EQ(LoaderFX::current()->textId(), "ui.connecting");
    ASSERT_TRUE(waitFor([&] { return !updates.empty(); }));
    EXPECT_EQ(LoaderFX::current(), nullptr);
    EXPECT_EQ(updates[0], Value::array({"user"}));
    EXPECT_FALSE(out.done);
    PlayerLink::updated.dispatch();
    EXPECT_TRUE(out.success);
    PlayerLink::updated.dispatch();
    EXPECT_EQ(out.calls, 1);

    const auto sent = server->requests("/user/associate").back();
    EXPECT_EQ(sent.formField("mode"), "facebook");
    EXPECT_EQ(sent.formField("id"), "fb-77");
    EXPECT_EQ(sent.formField("token"), "tok-associate");
    EXPECT_EQ(JSONUtil::decode(sent.formField("userData").value_or("")), facebook->userData);
    EXPECT_EQ(sent.formField("userFriends"), "fb-78,fb-79");  // a plain form value

    // The same account again is this player's already; another player's account, or one
    // nothing vouches for, is refused with the server's message.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* code;
    };
    const Case refusals[] = {
        {"another player's", [&] { server->players().login({"facebook", "fb-90", "", "tok-90", "", ""}); }, "USER_ASSOC_EXISTING_ACCOUNT"},
        {"unvouched", [&] { facebook->token = "tok-wrong"; }, "SOCIAL_ASSOCIATE_FAILED"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        facebook->id = "fb-90";
        facebook->token = "tok-90";
        server->players().setAccountCheck([](std::string_view m, std::string_view i, std::string_view t) {
            return m == "facebook" && ((i == "fb-90" && t == "tok-90") || (i == "fb-77" && t == "tok-associate"));
        });
        c.arrange();
        Outcome refused;
        startAssociate(refused, "facebook");
        ASSERT_TRUE(waitFor([&] { return refused.done; }));
        EXPECT_EQ(refused.code, c.code);
        EXPECT_EQ(LoaderFX::current(), nullptr);
    }
    EXPECT_EQ(updates.size(), 1u);
}

// A failed request gives the call layer's message; no answer at all gives the link's own code.
TEST_F(Associate, AFailedRequestGivesItsMessage) {
    ASSERT_TRUE(login().success);
    outsideAccount("facebook", "fb-5", "tok-5");
    const std::pair<server::ServerAnswer, const char*> answers[] = {
        {server::ServerAnswer::apiError("NOT_LOGGED_IN", 40001), "NOT_LOGGED_IN"},
        {server::ServerAnswer::json({{"success", false}}), "SOCIAL_ASSOCIATE_FAILED"},
        {server::ServerAnswer::text(""), "SOCIAL_ASSOCIATE_FAILED"},
    };
    for (const auto& [answer, code] : answers) {
        SCOPED_TRACE(code);
        server->routes().post("/user/associate", [answer](const server::ServerRequest&) { return answer; });
        Outcome out;
        startAssociate(out, "facebook");
        ASSERT_TRUE(waitFor([&] { return out.done; }));
        EXPECT_EQ(out.code, code);
        EXPECT_EQ(LoaderFX::current(), nullptr);
    }
}

// --- logging every account out

TEST_F(Registry, LogoutAllLogsEachConnectedAPIOutOnceThenCallsBack) {
    auto guest = SocialAPI::getSocialAPI("guest");
    ASSERT_TRUE(guest->isConnected());
    int callbacks = 0;
    SocialAPI::logoutAll([&] { ++callbacks; });
    EXPECT_EQ(callbacks, 1);
    EXPECT_FALSE(guest->isConnected());
    // The store's account stays connected, and is logged out once all the same.
    EXPECT_EQ(StoreAccountService::calls(), std::vector<std::string>{"logout"});
    ASSERT_NE(LoaderFX::current(), nullptr);  // the caller ends the app: the overlay stays
    EXPECT_EQ(LoaderFX::current()->textId(), "ui.radova.logout");

    // Guest is logged out now: only the store's account goes, and it takes its time.
    StoreAccountService::setLogoutAnswer({false, 300});
    SocialAPI::logoutAll([&] { ++callbacks; });
    EXPECT_EQ(callbacks, 1);
    stage->advance(299);
    EXPECT_EQ(callbacks, 1);
    stage->advance(1);
    EXPECT_EQ(callbacks, 2);  // whatever the success
    EXPECT_EQ(StoreAccountService::calls(), (std::vector<std::string>{"logout", "logout"}));

    StoreAccountService::setConnected(false);
    SocialAPI::logoutAll([&] { ++callbacks; });
    EXPECT_EQ(callbacks, 3);  // at once: nothing was connected
    EXPECT_EQ(StoreAccountService::calls().size(), 2u);
}

// --- the store's account

TEST_F(Radova, IsConnectedAndLogsInAtOnceWithNoIdOfItsOwn) {
    auto radova = SocialAPI::getSocialAPI("radova");
    ASSERT_NE(radova, nullptr);
    EXPECT_TRUE(radova->isConnected());
    EXPECT_EQ(radova->getId(), "");
    EXPECT_EQ(radova->getAccessToken(), "");
    EXPECT_TRUE(radova->getUserData().is_null());
    EXPECT_TRUE(radova->getUserFriends().is_null());

    std::vector<bool> results;
    radova->onLogin.add([&](SocialAPI* api, bool success) {
        EXPECT_EQ(api, radova.get());
        results.push_back(success);
    });
    radova->login();
    EXPECT_EQ(results, std::vector<bool>{true});

    // A store that refuses, late: the answer comes after its delay.
    StoreAccountService::setLoginAnswer({false, 200});
    radova->login();
    stage->advance(199);
    EXPECT_EQ(results.size(), 1u);
    stage->advance(1);
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
}

// The leaderboard registration waits for the first player update after start-up, once.
TEST_F(Radova, InitRegistersTheLeaderboardAtTheFirstPlayerUpdate) {
    auto radova = std::static_pointer_cast<CafeRadovaAPI>(SocialAPI::getSocialAPI("radova"));
    const auto others = PlayerLink::updated.numListeners();  // the top bar's
    PlayerLink::updated.dispatch();  // before init: not the one it waits for
    SocialAPI::init();
    SocialAPI::init();
    EXPECT_FALSE(radova->leaderboardRegistered());
    PlayerLink::updated.dispatch();
    EXPECT_TRUE(radova->leaderboardRegistered());
    EXPECT_EQ(PlayerLink::updated.numListeners(), others);
}

// --- routes

TEST_F(SocialRoutes, LeaderboardAchievementsAndInviteReachTheirAPI) {
    auto radova = std::make_shared<ScriptedAPI>("radova");
    SocialAPI::addSocialAPI(radova);
    Navigation::go("/leaderboard");
    EXPECT_EQ(radova->leaderboards, 1);

    Navigation::go("/achievements");  // no "google": nothing happens
    auto google = std::make_shared<ScriptedAPI>("google");
    SocialAPI::addSocialAPI(google);
    Navigation::go("/achievements");
    EXPECT_EQ(google->achievements, 1);

    const Value invite = {{"api", "google"}, {"method", "sms"}, {"url", "https://zk.example/i"}, {"message", "m"}};
    Navigation::go("/invite", invite);
    ASSERT_EQ(google->invites.size(), 1u);
    EXPECT_EQ(google->invites[0], invite);
    // Route data from the server: an unknown API or one that is no text does nothing.
    for (const Value& api : {Value("twitter"), Value(42), Value(""), Value(nullptr)})
        Navigation::go("/invite", {{"api", api}});
    Navigation::go("/invite");
    EXPECT_EQ(google->invites.size(), 1u);
    EXPECT_EQ(radova->invites.size(), 0u);
}
