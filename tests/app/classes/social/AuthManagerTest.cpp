#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SocialFixture.h"
#include "classes/social/PlayerLink.h"
#include "foundation/network/CallManager.h"
#include "foundation/utils/LocalStorage.h"
#include "foundation/utils/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/runtime/StoreAccountService.h"

using namespace zolkavra;
using namespace zolkavra::testing;
using platform::StoreAccountService;

namespace {

using Login = SocialFixture;

Value jsonField(const server::ServerRequest& request, const char* name) {
    return JSONUtil::decode(request.formField(name).value_or("null"));
}

}  // namespace

// Only "guest" and "radova" are registered: a login without a type is the device's own
// account, with the device id and nothing of an outside account.
TEST_F(Login, WithoutATypeLogsInAsGuestWithTheDeviceId) {
    platform::Runtime::get().setParameter("referrer", "utm_source=cafe");
    main->invokeData = {{"reason", "openUrl"}, {"args", "zk://news,0"}};

    Outcome out = login();
    ASSERT_TRUE(out.success) << out.code;
    EXPECT_EQ(out.calls, 1);

    auto requests = loginRequests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.formField("mode"), "guest");
    EXPECT_EQ(r.formField("id"), Device::id());
    for (const char* absent : {"token", "userData", "userFriends", "associateDeviceId"}) {
        SCOPED_TRACE(absent);
        EXPECT_FALSE(r.formField(absent).has_value());
    }
    EXPECT_EQ(jsonField(r, "deviceData")["provider"], "Radova");
    EXPECT_EQ(jsonField(r, "identifiers")["deviceId"], Device::id());
    EXPECT_EQ(r.formField("installReferrer"), "utm_source=cafe");
    // The invoke data goes as it is and stays for the player state to send again.
    EXPECT_EQ(jsonField(r, "invokeData"), main->invokeData);
    EXPECT_EQ(main->invokeData["reason"], "openUrl");

    ASSERT_TRUE(AuthManager::isLoggedIn());
    EXPECT_GT(AuthManager::userId(), 0);
    EXPECT_EQ(LocalStorage::currentUserId(), AuthManager::userId());
    ASSERT_EQ(countHeaders("authKey"), 1);
    EXPECT_EQ(CallManager::headers.back().second, *AuthManager::authKey());
}

// A failure code for each way a login can end short; none sets an auth key or a user.
TEST_F(Login, FailuresGiveTheirCodeAndLeaveTheUserLoggedOut) {
    auto refusing = std::make_shared<ScriptedAPI>("facebook");
    refusing->loginSucceeds = false;
    SocialAPI::addSocialAPI(refusing);
    struct Case {
        const char* type;
        const char* code;
        bool posted;
    };
    const Case cases[] = {
        {"google", "API_NOT_FOUND", false},
        {"facebook", "SOCIAL_LOGIN_FAILED", false},
        // The store's account has no id of its own: nothing is sent that the server
        // would have to take on trust.
        {"radova", "LOGIN_ERROR", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Outcome out;
        startLogin(out, c.type);
        EXPECT_TRUE(out.done);  // at once: nothing went to the server
        EXPECT_FALSE(out.success);
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.type, c.type);
        EXPECT_EQ(out.calls, 1);
    }
    EXPECT_EQ(refusing->logins, 1);
    EXPECT_EQ(StoreAccountService::calls(), std::vector<std::string>{"login"});
    EXPECT_TRUE(loginRequests().empty());
    EXPECT_FALSE(AuthManager::isLoggedIn());
    EXPECT_EQ(countHeaders("authKey"), 0);
    EXPECT_EQ(LocalStorage::currentUserId(), 0);
}

// An answer without a user, or a refused request, is LOGIN_ERROR: no header, no user.
TEST_F(Login, AnAnswerWithoutAUserIsALoginError) {
    const server::Json answers[] = {
        {{"userId", 0}, {"authKey", "k-zero"}},
        {{"authKey", "k-none"}},
        {{"userId", 12}},
        {{"userId", 12}, {"authKey", ""}},
        {{"userId", 1.5}, {"authKey", "k-half"}},
        {{"userId", 1e12}, {"authKey", "k-big"}},
        "not a record",
        {{"error", "BAD_PARAMS"}, {"errorCode", 40003}},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.dump());
        server->routes().post("/user/login", [answer](const server::ServerRequest&) {
            return server::ServerAnswer::json(answer);
        });
        Outcome out = login();
        EXPECT_FALSE(out.success);
        EXPECT_EQ(out.code, "LOGIN_ERROR");
        EXPECT_EQ(out.type, "guest");
        EXPECT_FALSE(AuthManager::isLoggedIn());
        EXPECT_EQ(AuthManager::userId(), 0);
        EXPECT_EQ(countHeaders("authKey"), 0);
        EXPECT_EQ(LocalStorage::currentUserId(), 0);
    }
}

// The loading page logs in again as "guest" from the failure of another type: that new
// login keeps its own callbacks and succeeds.
TEST_F(Login, ALoginStartedFromAFailureKeepsItsCallbacks) {
    Outcome retry;
    Outcome first;
    AuthManager::login("google", false, [&] { first.success = true; },
                       [&](const std::string& code, const std::string& type) {
                           first.done = true;
                           first.code = code;
                           first.type = type;
                           startLogin(retry, AuthManager::AUTHTYPE_GUEST);
                       });
    EXPECT_EQ(first.code, "API_NOT_FOUND");
    EXPECT_EQ(first.type, "google");
    ASSERT_TRUE(waitFor([&] { return retry.done; }));
    EXPECT_TRUE(retry.success) << retry.code;
    EXPECT_EQ(retry.calls, 1);
    EXPECT_FALSE(first.success);
}

// A second login of the run: its key takes the place of the first one's (the next
// request carries one "authKey", the new one), and the user it logs in starts its map
// at level 0; the first login of the run leaves "myLevel" alone.
TEST_F(Login, ASecondLoginReplacesTheKeyAndResetsTheMapLevel) {
    auto facebook = outsideAccount("facebook", "fb-1001", "tok-3c9e1a77");
    facebook->userData = {{"first_name", "Shirin"}};
    facebook->friends = {"fb-2002", "fb-3003"};
    // Both players exist already, as after earlier runs, each with a level on its map.
    const int guestId = server->players().login({"guest", "", Device::id(), "", "", "fa_IR"}).answer["userId"];
    const int facebookId = server->players().login({"facebook", "fb-1001", "", "tok-3c9e1a77", "", ""}).answer["userId"];
    ASSERT_NE(guestId, facebookId);
    for (auto [user, level] : {std::pair{guestId, 4}, std::pair{facebookId, 7}}) {
        LocalStorage::setCurrentUserId(user);
        LocalStorage::setUserOption("myLevel", level);
    }
    LocalStorage::setCurrentUserId(0);

    ASSERT_TRUE(login().success);
    ASSERT_EQ(AuthManager::userId(), guestId);
    EXPECT_EQ(LocalStorage::getUserOption("myLevel"), 4);
    const std::string firstKey = *AuthManager::authKey();

    ASSERT_TRUE(login("facebook", true).success);
    ASSERT_EQ(AuthManager::userId(), facebookId);
    EXPECT_EQ(LocalStorage::currentUserId(), facebookId);
    EXPECT_EQ(LocalStorage::getUserOption("myLevel"), 0);
    const std::string secondKey = *AuthManager::authKey();
    EXPECT_NE(firstKey, secondKey);

    const auto sent = loginRequests().back();
    EXPECT_EQ(sent.formField("mode"), "facebook");
    EXPECT_EQ(sent.formField("id"), "fb-1001");
    EXPECT_EQ(sent.formField("token"), "tok-3c9e1a77");
    EXPECT_EQ(jsonField(sent, "userData"), facebook->userData);
    EXPECT_EQ(jsonField(sent, "userFriends"), facebook->friends);
    EXPECT_EQ(sent.formField("associateDeviceId"), Device::id());

    bool answered = false;
    CallManager::httpPost("test/echo", nullptr, [&](const Value&) { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    const auto next = server->requests("/test/echo").back();
    EXPECT_EQ(countHeaders(next, "authKey"), 1);
    EXPECT_EQ(next.header("authKey"), secondKey);

    LocalStorage::setCurrentUserId(guestId);
    EXPECT_EQ(LocalStorage::getUserOption("myLevel"), 4);

    // Nothing of the requests or their answers reached the log.
    const std::string log = Log::bufferToString();
    for (const std::string& secret : {firstKey, secondKey, std::string("tok-3c9e1a77"), Device::id(),
                                      std::string("Shirin"), std::string("fb-2002")}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(log.find(secret), std::string::npos);
    }
}

// The player load's failure code reaches the caller; the key is set by then.
TEST_F(Login, APlayerLoadFailureGivesItsCode) {
    PlayerLink::load = [](int, Fn<void()>, Fn<void(const std::string&)> onError) { onError("99"); };
    Outcome out = login();
    EXPECT_EQ(out.code, "99");
    EXPECT_EQ(out.type, "guest");
    EXPECT_TRUE(AuthManager::isLoggedIn());
}
